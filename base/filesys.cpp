#include "base/filesys.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/exchandler.h"
#include "base/filestat.h"
#include "base/msgids.h"
#include "base/tempname.h"
#include "platform/files.h"
#include "platform/path.h"

namespace {

// The last system error, then the numbered message with its texts.
void reported(int number, char const *first, char const *second = nullptr) {
    ExceptionHandler *handler = ExceptionHandler::instance();
    handler->add(Message::systemError());
    Message &message = handler->raise(ERROR, number);
    message << first;
    if (second) message << second;
}

// The numbered message alone.
void raised(int number, char const *first, char const *second = nullptr) {
    Message &message = ExceptionHandler::instance()->raise(ERROR, number);
    message << first;
    if (second) message << second;
}

bool missing(int error) { return error == ENOENT || error == ENOTDIR; }

bool isLink(char const *path) {
    win::FileInfo info;
    return win::_lstat(path, &info) == 0 && (info.mode & win::STAT_IFMT) == win::STAT_IFLNK;
}

// A drive alone ("C:") has no parent to make on Linux: it is a top.
bool isDrive(char const *text) { return platform::hasDrive(text) && text[2] == '\0'; }

int modeOf(FileStatus const &status, int missingNumber, char const *path) {
    if (!status.valid()) return -1;
    if (!status.exists()) {
        raised(missingNumber, path);
        return -1;
    }
    return status.mode();
}

// The force step of a removal: 1 to go on, 0 to fail. A missing path needs
// nothing (the removal then reports it, or not, by its own flags), and a
// link is left as it is, because changing it would change its target.
template <class P>
int prepareForce(P const &path, char const *text, int ignoreErrors) {
    if (win::_access(text, 0) != 0 || isLink(text)) return 1;
    ExceptionHandler *handler = ExceptionHandler::instance();
    int before = static_cast<int>(handler->count());
    if (makeWritable(path) == 0) return 1;
    if (!ignoreErrors) return 0;
    handler->discardFrom(before);
    return 1;
}

// The deletion step and flags shared by files and directories.
int finishRemoval(int result, int ignoreMissing, int ignoreErrors, int number, char const *text) {
    if (result == 0) return 0;
    if ((ignoreMissing && missing(errno)) || ignoreErrors) return 0;
    reported(number, text);
    return -1;
}

int makePath(Location const &dir) {
    Location parent = dir.parent();
    if (sameIgnoringCase(parent.text(), dir.text()) || isDrive(dir.text())) return 0;
    if (makePath(parent) != 0) return -1;
    if (win::_access(dir.text(), 0) == 0) return 0;
    if (win::_access(parent.text(), 2) == 0) return makeDirectory(dir);
    reported(FS_MSG_PARENT_READ_ONLY, parent.text());
    return -1;
}

}  // namespace

int createFile(PathName const &path) {
    FILE *file = win::fopen(path.fullPath(), "w");
    if (!file) {
        reported(FS_MSG_NO_WRITE_OPEN, path.fullPath());
        return -1;
    }
    if (std::fclose(file) != 0) {
        reported(FS_MSG_CLOSE_FAILED, path.fullPath());
        return -1;
    }
    return 0;
}

int touchFile(PathName const &path) {
    if (win::_utime(path.fullPath()) != 0) {
        reported(FS_MSG_NO_TOUCH, path.fullPath());
        return -1;
    }
    return 0;
}

PathName makeTempFile() {
    // Exclusive creation: a name taken between the existence test and the
    // creation (or planted as a link) is passed over for the next one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        PathName path = tempPathName(static_cast<char const *>(nullptr));
        if (win::_createNew(path.fullPath()) == 0) return path;
        if (errno != EEXIST || attempt == 99) {
            reported(FS_MSG_NO_WRITE_OPEN, path.fullPath());
            break;
        }
    }
    return PathName();
}

int makeDirectory(Location const &dir) {
    if (win::_mkdir(dir.text()) != 0) {
        reported(FS_MSG_NO_MKDIR, dir.text());
        return -1;
    }
    return 0;
}

int makeDirectoryPath(Location const &dir) {
    if (makePath(dir) == 0) return 0;
    raised(FS_MSG_NO_MKDIR, dir.text());
    return -1;
}

int fileMode(Location const &dir) { return modeOf(FileStatus(dir), FS_MSG_NO_DIRECTORY, dir.text()); }

int fileMode(PathName const &path) { return modeOf(FileStatus(path), FS_MSG_NO_FILE, path.fullPath()); }

int changeMode(Location const &dir, int mode) {
    if (win::_chmod(dir.text(), mode) != 0) {
        reported(FS_MSG_NO_CHMOD, dir.text());
        return -1;
    }
    return 0;
}

int changeMode(PathName const &path, int mode) {
    if (win::_chmod(path.fullPath(), mode) != 0) {
        reported(FS_MSG_NO_CHMOD, path.fullPath());
        return -1;
    }
    return 0;
}

int makeReadOnly(Location const &dir) {
    int mode = fileMode(dir);
    return mode < 0 ? -1 : changeMode(dir, (mode & ~0200) | 0400);
}

int makeReadOnly(PathName const &path) {
    int mode = fileMode(path);
    return mode < 0 ? -1 : changeMode(path, (mode & ~0200) | 0400);
}

int makeWritable(Location const &dir) {
    int mode = fileMode(dir);
    return mode < 0 ? -1 : changeMode(dir, mode | 0600);
}

int makeWritable(PathName const &path) {
    int mode = fileMode(path);
    return mode < 0 ? -1 : changeMode(path, mode | 0600);
}

int copyFile(PathName const &from, PathName const &to) {
    char const *source = from.fullPath();
    char const *target = to.fullPath();
    if (win::_sameFile(source, target)) {
        raised(FS_MSG_NO_COPY, source, target);
        return -1;
    }
    FILE *in = win::fopen(source, "rb");
    if (!in) {
        reported(FS_MSG_NO_READ_OPEN, source);
        raised(FS_MSG_NO_COPY, source, target);
        return -1;
    }
    FILE *out = win::fopen(target, "wb");
    if (!out) {
        reported(FS_MSG_NO_WRITE_OPEN, target);
        std::fclose(in);
        raised(FS_MSG_NO_COPY, source, target);
        return -1;
    }
    bool failed = false;
    char buffer[4096];
    for (;;) {
        size_t got = std::fread(buffer, 1, sizeof buffer, in);
        if (got == 0) {
            if (std::ferror(in)) {
                reported(FS_MSG_READ_FAILED, source);
                failed = true;
            }
            break;
        }
        if (std::fwrite(buffer, 1, got, out) != got) {
            reported(FS_MSG_WRITE_FAILED, target);
            failed = true;
            break;
        }
    }
    std::fclose(in);
    if (std::fclose(out) != 0 && !failed) {
        reported(FS_MSG_CLOSE_FAILED, target);
        failed = true;
    }
    if (failed) {
        raised(FS_MSG_NO_COPY, source, target);
        return -1;
    }
    return 0;
}

int copyFile(PathName const &from, Location const &toDir) {
    return copyFile(from, PathName(toDir, from.baseName(), from.extension()));
}

int moveFile(PathName const &from, PathName const &to) {
    if (win::rename(from.fullPath(), to.fullPath()) != 0) {
        reported(FS_MSG_NO_MOVE, from.fullPath(), to.fullPath());
        return -1;
    }
    return 0;
}

int moveDirectory(Location const &from, Location const &to) {
    if (win::rename(from.text(), to.text()) != 0) {
        reported(FS_MSG_NO_DIR_MOVE, from.text(), to.text());
        return -1;
    }
    return 0;
}

int removeFile(PathName const &path, int ignoreMissing, int ignoreErrors, int force) {
    char const *text = path.fullPath();
    if (force && !prepareForce(path, text, ignoreErrors)) return -1;
    return finishRemoval(win::_unlink(text), ignoreMissing, ignoreErrors, FS_MSG_NO_REMOVE, text);
}

int removeDirectory(Location const &dir, int ignoreMissing, int ignoreErrors, int force) {
    char const *text = dir.text();
    if (force && !prepareForce(dir, text, ignoreErrors)) return -1;
    return finishRemoval(win::_rmdir(text), ignoreMissing, ignoreErrors, FS_MSG_NO_RMDIR, text);
}

int removeTree(Location const &dir, int ignoreMissing, int ignoreErrors, int force) {
    char const *text = dir.text();
    if (force && !prepareForce(dir, text, ignoreErrors)) return -1;
    win::Directory *listing = win::_opendir(text);
    if (!listing) {
        // Only ignore-errors forgives a folder that cannot be read: a tree
        // that is missing is reported even with ignore-missing.
        if (ignoreErrors) return 0;
        reported(FS_MSG_NO_DIR_READ, text);
        return -1;
    }
    bool early = false;
    while (char const *name = win::_readdir(listing)) {
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        Location entry = dir + Location(name);
        win::FileInfo info;
        // The entry's own status: a link answers as a link.
        if (win::_lstat(entry.text(), &info) != 0) {
            if (ignoreErrors) continue;  // the rest of the tree still goes
            reported(FS_MSG_NO_STATUS, entry.text());
            early = true;
            break;
        }
        unsigned kind = info.mode & win::STAT_IFMT;
        int result = kind == win::STAT_IFDIR
                         ? removeTree(entry, ignoreMissing, ignoreErrors, force)
                         : removeFile(PathName(Location(entry.text()), String(), String()), ignoreMissing,
                                      ignoreErrors, kind == win::STAT_IFLNK ? 0 : force);
        if (result != 0) {
            early = true;
            break;
        }
    }
    win::_closedir(listing);
    if (early) return -1;
    return removeDirectory(dir, ignoreMissing, ignoreErrors, force);
}

int readTextFile(PathName const &path, String &text) {
    text = "";
    FILE *file = win::fopen(path.fullPath(), "r");
    if (!file) {
        reported(FS_MSG_NO_READ_OPEN, path.fullPath());
        return -1;
    }
    // Read as text, as the customization reader reads: a CR before a LF
    // goes. A CR that ends a piece waits for the first byte of the next.
    char piece[2048];
    bool heldCr = false;
    while (std::fgets(piece, sizeof piece, file)) {
        size_t n = std::strlen(piece);
        if (heldCr && piece[0] != '\n') text += '\r';
        heldCr = false;
        if (n >= 2 && piece[n - 2] == '\r' && piece[n - 1] == '\n') {
            piece[n - 2] = '\n';
            piece[n - 1] = '\0';
        } else if (n >= 1 && piece[n - 1] == '\r') {
            piece[n - 1] = '\0';
            heldCr = true;
        }
        text += piece;
    }
    if (heldCr) text += '\r';
    int result = 0;
    if (std::ferror(file)) {
        reported(FS_MSG_READ_FAILED, path.fullPath());
        result = -1;
    }
    std::fclose(file);
    return result;
}

int writeTextFile(PathName const &path, String const &text) {
    char const *name = path.fullPath();
    FILE *file = win::fopen(name, "w");
    if (!file) {
        reported(FS_MSG_NO_WRITE_OPEN, name);
        return -1;
    }
    ExceptionHandler *handler = ExceptionHandler::instance();
    bool failed = false;
    char const *rest = text;
    while (*rest && !failed) {
        char const *newline = std::strchr(rest, '\n');
        size_t length = newline ? static_cast<size_t>(newline - rest) : std::strlen(rest);
        if (length > 0 && std::fwrite(rest, 1, length, file) != length) failed = true;
        if (!failed && newline && std::fputc('\n', file) == EOF) failed = true;
        rest = newline ? newline + 1 : rest + length;
    }
    if (failed) handler->add(Message::systemError());
    if (std::fclose(file) != 0 && !failed) {
        handler->add(Message::systemError());
        raised(FS_MSG_CLOSE_FAILED, name);
        failed = true;
    }
    if (failed) {
        raised(FS_MSG_WRITE_FAILED, name);
        return -1;
    }
    return 0;
}

int fileExists(String const &path) {
    if (win::_access(path, 0) == 0) return 1;
    if (missing(errno)) return 0;
    ExceptionHandler::instance()->add(Message::systemError());
    return -1;
}

String fileOwner(String const &path) {
    FileStatus status(path);
    if (!status.valid()) return String();
    if (!status.exists()) {
        raised(FS_MSG_NO_FILE, path);
        return String();
    }
    return status.owner();
}

namespace {
int byBytes(String const *a, String const *b) { return std::strcmp(*a, *b); }
}  // namespace

int listDirectory(Location const &dir, CList<String> &names, int sort) {
    win::Directory *listing = win::_opendir(dir.text());
    if (!listing) {
        raised(FS_MSG_NO_DIR_READ, dir.text());
        return -1;
    }
    std::vector<String> found;
    while (char const *name = win::_readdir(listing))
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) found.push_back(String(name));
    win::_closedir(listing);
    names.destroyAll();
    for (String const &name : found) names.append(new String(name));
    if (sort) names.sort(&byBytes);
    return 0;
}
