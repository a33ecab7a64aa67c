#include "base/filesys.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/exchandler.h"
#include "base/filestat.h"
#include "base/msgids.h"
#include "base/tempname.h"
#include "platform/fileio.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/scratch.h"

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

// Names tried for a new file before giving up: each one another process
// took meanwhile is passed over.
int const CREATE_ATTEMPTS = 100;

// A new file under a fresh name with the prefix in the folder (the
// system's temporary folder when null), created exclusively: its
// descriptor, or -1 with errno and the last name tried in made.
int createExclusive(Location const *folder, char const *prefix, PathName &made) {
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
        made = folder ? tempPathName(*folder, prefix) : tempPathName(prefix);
        int fd = win::_createExclusive(made.fullPath());
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    return -1;
}

// The scratch files of makeTempFile with the descriptors of their
// exclusive creations, kept open until removeFile removes them: a
// download into one is written through that descriptor, and it is read
// back through it, so that its name is never opened again. `fresh` while
// nothing has been written into it.
struct HeldFile {
    std::string path;
    int fd;
    bool fresh;
};

std::vector<HeldFile> &heldFiles() {
    static std::vector<HeldFile> files;
    return files;
}

HeldFile *heldFile(PathName const &path) {
    char const *text = path.fullPath();
    for (HeldFile &held : heldFiles())
        if (held.path == text) return &held;
    return nullptr;
}

// The name no longer leads to the scratch file, if it was one: it is not
// removed on a signal any more, and the descriptor held for it is closed.
// errno stays as it was.
void forgetScratch(char const *path) {
    int saved = errno;
    win::_releaseScratchFile(path);
    std::vector<HeldFile> &files = heldFiles();
    for (auto held = files.begin(); held != files.end(); ++held)
        if (held->path == path) {
            win::_close(held->fd);
            files.erase(held);
            break;
        }
    errno = saved;
}

// A stream over a second descriptor of the file, where the first stands;
// null when none can be had, nothing left open then.
FILE *streamOver(int fd, char const *mode) {
    int second = win::_dup(fd);
    FILE *stream = second >= 0 ? win::_fdopen(second, mode) : nullptr;
    if (!stream && second >= 0) win::_close(second);
    return stream;
}

// A stream over the held file from its start, at an offset of its own:
// no second descriptor, and the held one stays open when it is closed.
FILE *heldStream(HeldFile const &held, char const *mode) { return win::_streamAt(held.fd, mode); }

// The new file of a failed writeInPlace goes, and what it reports stays
// the failure's. It may have taken a read-only target's mode already,
// which would keep it from being removed; the mode is changed through the
// descriptor, never by a name that may have been swapped.
void discard(int fd, PathName const &made) {
    int saved = errno;
    win::_fchmod(fd, 0600);
    win::_unlink(made.fullPath());
    win::_releaseScratchFile(made.fullPath());
    errno = saved;
}

// A folder that refuses new files, as opposed to a name taken.
bool cannotCreateIn(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// The file written beside the target takes its place.
int putInPlace(int fd, PathName const &made, PathName const &target, int keepMode, int message) {
    win::FileInfo info;
    if (keepMode && win::_stat(target.fullPath(), &info) == 0 && win::_fchmod(fd, info.mode & 07777) != 0) {
        reported(message, target.fullPath());
        return -1;
    }
    if (!win::_isFileOf(fd, made.fullPath())) {
        raised(GEN_MSG_NOT_OWN_FILE, made.fullPath(), target.fullPath());
        return -1;
    }
    if (win::_replace(made.fullPath(), target.fullPath()) != 0) {
        reported(message, target.fullPath());
        return -1;
    }
    return 0;
}

// Every byte of in to out, both closed afterwards; the names are those
// the messages give. 11019, 11020, 11021 reported as they arise.
int copyStreams(FILE *in, FILE *out, char const *source, char const *target) {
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
    return failed ? -1 : 0;
}

// The file written in the temporary folder copied into the target, read
// back through its own descriptor from the start.
int copyInto(int fd, PathName const &made, PathName const &target, int message) {
    char const *name = target.fullPath();
    FILE *in = win::_lseek(fd, 0, 0) == 0 ? streamOver(fd, "rb") : nullptr;
    if (!in) {
        reported(FS_MSG_READ_FAILED, made.fullPath());
        raised(message, name);
        return -1;
    }
    int out = win::_open(name, win::FILE_WRITE | win::FILE_TRUNCATE);
    FILE *stream = out >= 0 ? win::_fdopen(out, "wb") : nullptr;
    if (!stream) {
        reported(message, name);
        if (out >= 0) win::_close(out);
        std::fclose(in);
        return -1;
    }
    if (copyStreams(in, stream, made.fullPath(), name) != 0) {
        raised(message, name);
        return -1;
    }
    return 0;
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
    PathName made;
    int fd = createExclusive(nullptr, nullptr, made);
    if (fd < 0) {
        reported(FS_MSG_NO_WRITE_OPEN, made.fullPath());
        return PathName();
    }
    win::_holdScratchFile(made.fullPath());
    heldFiles().push_back(HeldFile{made.fullPath(), fd, true});
    return made;
}

int isFreshScratchFile(PathName const &path) {
    HeldFile const *held = heldFile(path);
    return held != nullptr && held->fresh ? 1 : 0;
}

int writeInPlace(PathName const &target, char const *prefix, int keepMode, int message,
                 std::function<int(FILE *, PathName const &)> const &write) {
    // A fresh scratch file is nobody's to lose: it is written directly,
    // through the descriptor of its own creation, and has its own mode.
    if (HeldFile *held = heldFile(target); held != nullptr && held->fresh) {
        FILE *stream = heldStream(*held, "wb");
        if (!stream) {
            reported(message, target.fullPath());
            return -1;
        }
        held->fresh = false;
        return write(stream, target) == 0 ? 0 : -1;
    }
    PathName made;
    Location const folder = target.directory();
    int beside = 1;
    int fd = createExclusive(&folder, prefix, made);
    if (fd < 0 && cannotCreateIn(errno) && win::_access(target.fullPath(), 2) == 0) {
        beside = 0;
        fd = createExclusive(nullptr, prefix, made);
    }
    if (fd < 0) {
        reported(message, made.fullPath());
        return -1;
    }
    win::_holdScratchFile(made.fullPath());
    int answer = -1;
    FILE *stream = streamOver(fd, "wb");
    if (!stream) {
        reported(message, made.fullPath());
    } else if (write(stream, made) == 0) {
        answer = beside ? putInPlace(fd, made, target, keepMode, message) : copyInto(fd, made, target, message);
    }
    if (answer != 0 || !beside) {
        discard(fd, made);
    } else {
        win::_releaseScratchFile(made.fullPath());
        // A scratch file replaced under its name is held by the new file's
        // descriptor from now on: the old one reads what was replaced.
        if (HeldFile *held = heldFile(target)) {
            win::_close(held->fd);
            held->fd = fd;
            return answer;
        }
    }
    win::_close(fd);
    return answer;
}

int copyFileInPlace(PathName const &from, PathName const &to, int keepMode) {
    return writeInPlace(to, "copy", keepMode, FS_MSG_NO_WRITE_OPEN, [&](FILE *out, PathName const &made) {
        FILE *in = win::fopen(from.fullPath(), "rb");
        if (!in) {
            reported(FS_MSG_NO_READ_OPEN, from.fullPath());
            std::fclose(out);
            return -1;
        }
        return copyStreams(in, out, from.fullPath(), made.fullPath());
    });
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
    // A fresh scratch file is written through its own descriptor.
    HeldFile *held = heldFile(to);
    bool direct = held != nullptr && held->fresh;
    FILE *out = direct ? heldStream(*held, "wb") : win::fopen(target, "wb");
    if (direct) held->fresh = false;
    if (!out) {
        reported(FS_MSG_NO_WRITE_OPEN, target);
        std::fclose(in);
        raised(FS_MSG_NO_COPY, source, target);
        return -1;
    }
    if (copyStreams(in, out, source, target) != 0) {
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
    // Its name no longer leads to the file: another file may take it.
    forgetScratch(from.fullPath());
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
    int removed = win::_unlink(text);
    if (removed == 0 || missing(errno)) forgetScratch(text);
    return finishRemoval(removed, ignoreMissing, ignoreErrors, FS_MSG_NO_REMOVE, text);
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

FILE *openForReading(PathName const &path) {
    HeldFile const *held = heldFile(path);
    return held ? heldStream(*held, "rb") : win::fopen(path.fullPath(), "r");
}

int readTextFile(PathName const &path, String &text) {
    text = "";
    FILE *file = openForReading(path);
    if (!file) {
        reported(FS_MSG_NO_READ_OPEN, path.fullPath());
        return -1;
    }
    // Read as text, as the customization reader reads: a CR before a LF
    // goes, and a CR that ends a block waits for the first byte of the
    // next. Every byte counts towards the bounds, a NUL too (a text holds
    // none, so it is dropped): a device of NULs ends like any other.
    std::string whole;
    char block[4096];
    bool heldCr = false;
    long total = 0, line = 1, lineLength = 0;
    for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) {
        for (size_t i = 0; i < got; ++i) {
            char c = block[i];
            ++total;
            ++lineLength;
            if (total > TEXT_FILE_LIMIT || lineLength > TEXT_LINE_LIMIT) {
                std::fclose(file);
                ExceptionHandler *handler = ExceptionHandler::instance();
                if (total > TEXT_FILE_LIMIT)
                    handler->raise(ERROR, GEN_MSG_FILE_TOO_LONG) << path.fullPath() << TEXT_FILE_LIMIT;
                else
                    handler->raise(ERROR, GEN_MSG_LINE_TOO_LONG) << line << path.fullPath() << TEXT_LINE_LIMIT;
                return -1;
            }
            if (heldCr && c != '\n') whole += '\r';
            heldCr = c == '\r';
            if (heldCr || c == '\0') continue;
            if (c == '\n') {
                ++line;
                lineLength = 0;
            }
            whole += c;
        }
    }
    if (heldCr) whole += '\r';
    int result = 0;
    if (std::ferror(file)) {
        reported(FS_MSG_READ_FAILED, path.fullPath());
        result = -1;
    }
    std::fclose(file);
    text = whole.c_str();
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
