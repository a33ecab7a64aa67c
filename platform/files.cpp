/*
 * Carries out file, directory and file-owner calls through Linux system calls. Paths go through
 * platform::nativePath before the kernel sees them; the runtime-style calls hand a failure's code
 * to failRuntime, the Win32-style ones set the last error. The removing and replacing calls
 * examine the entry with lstat first, because the owner-write rule has to be applied before the
 * system acts. The owner calls form a chain: GetFileSecurityA writes a descriptor,
 * GetSecurityDescriptorOwner finds the identifier inside it, and LookupAccountSidA turns that into
 * names.
 */
#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/path.h"

namespace win {
namespace {

int fail(int error) { return failRuntime(error); }

// Reads errno at the moment of the call, so callers with cleanup to do first (rename, _opendir,
// _closedir) save the code and pass it to fail instead.
int failFromErrno() { return fail(errno); }

void fillInfo(struct stat const &st, FileInfo *info) {
    info->mode = static_cast<unsigned>(st.st_mode);
    info->size = static_cast<int64_t>(st.st_size);
    info->modified = st.st_mtime;
}

// The read-only attribute of the original platform is the owner-write bit
// here; without it the entry may not be removed. A link is never
// read-only itself.
bool readOnly(struct stat const &st) { return !S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR); }

// An entry that cannot be examined counts as not read-only, so the caller goes on and the system
// call itself reports the error, such as ENOENT.
bool readOnly(std::string const &native) {
    struct stat st;
    return lstat(native.c_str(), &st) == 0 && readOnly(st);
}

// Self-relative security descriptor with an owner, as Win32 lays it out:
// revision, padding, control, then the offsets of owner, group, system and
// discretionary lists; the owner's identifier follows. The identifier is
// S-1-22-1-uid, the form Unix accounts commonly take in Windows networks.
struct Sid {
    uint8_t revision;
    uint8_t subAuthorityCount;
    // A big-endian number, so the 22 stands in the last byte, authority[5].
    uint8_t authority[6];
    uint32_t subAuthority[2];
};

struct Descriptor {
    uint8_t revision;
    uint8_t padding;
    uint16_t control;
    // Offsets count bytes from the descriptor's start, and 0 means the part is absent.
    uint32_t ownerOffset;
    uint32_t groupOffset;
    uint32_t saclOffset;
    uint32_t daclOffset;
};
// The owner's offset and the place it is copied to both come from this size.
static_assert(sizeof(Descriptor) == 20, "descriptor header is 20 bytes");

constexpr uint16_t SE_SELF_RELATIVE = 0x8000;

}  // namespace

int _access(char const *path, int mode) {
    if (!path) return fail(EINVAL);
    // F_OK is 0, so the other bits simply add to it: mode 6 becomes W_OK | R_OK.
    int how = F_OK;
    if (mode & 2) how |= W_OK;
    if (mode & 4) how |= R_OK;
    if (access(platform::nativePath(path).c_str(), how) != 0) return failFromErrno();
    return 0;
}

int _stat(char const *path, FileInfo *info) {
    struct stat st;
    if (!path || !info) return fail(EINVAL);
    if (stat(platform::nativePath(path).c_str(), &st) != 0) return failFromErrno();
    fillInfo(st, info);
    return 0;
}

int _lstat(char const *path, FileInfo *info) {
    struct stat st;
    if (!path || !info) return fail(EINVAL);
    if (lstat(platform::nativePath(path).c_str(), &st) != 0) return failFromErrno();
    fillInfo(st, info);
    return 0;
}

int _chmod(char const *path, int mode) {
    if (!path) return fail(EINVAL);
    // The mask drops the type bits, so a mode taken from FileInfo can be passed back: 0100644
    // becomes 0644.
    if (chmod(platform::nativePath(path).c_str(), static_cast<mode_t>(mode) & 07777) != 0)
        return failFromErrno();
    return 0;
}

int _mkdir(char const *path) {
    if (!path) return fail(EINVAL);
    if (mkdir(platform::nativePath(path).c_str(), 0777) != 0) return failFromErrno();
    return 0;
}

int _rmdir(char const *path) {
    if (!path) return fail(EINVAL);
    std::string native = platform::nativePath(path);
    // Linux judges a removal by the parent directory's permissions, not by the entry's own write
    // bit, so rmdir alone would not refuse this.
    if (readOnly(native)) return fail(EACCES);
    if (rmdir(native.c_str()) != 0) return failFromErrno();
    return 0;
}

int _unlink(char const *path) {
    if (!path) return fail(EINVAL);
    std::string native = platform::nativePath(path);
    // One status of the entry answers both refusals: a directory, and a
    // read-only file.
    struct stat st;
    // When lstat fails the test is passed over and unlink reports the error.
    if (lstat(native.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || readOnly(st))) return fail(EACCES);
    if (unlink(native.c_str()) != 0) return failFromErrno();
    return 0;
}

int rename(char const *from, char const *to) {
    if (!from || !to) return fail(EINVAL);
    std::string source = platform::nativePath(from);
    std::string target = platform::nativePath(to);
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two codes can mean that the flag or the call is not supported; any other, EEXIST
    // included, is the final answer.
    if (errno != EINVAL && errno != ENOSYS) return failFromErrno();
    // A file system without the no-replace rename: a hard link fails on an
    // existing name as wanted; a directory can only be checked first.
    struct stat st;
    if (lstat(source.c_str(), &st) != 0) return failFromErrno();
    if (!S_ISDIR(st.st_mode)) {
        if (link(source.c_str(), target.c_str()) != 0) return failFromErrno();
        if (unlink(source.c_str()) != 0) {
            // Taking back the new name may change errno, so the code of the first failure is kept
            // for the caller.
            int error = errno;
            unlink(target.c_str());
            return fail(error);
        }
        return 0;
    }
    if (lstat(target.c_str(), &st) == 0) return fail(EEXIST);
    // The leading :: picks the C library's function; a plain rename would find win::rename and
    // call itself.
    if (::rename(source.c_str(), target.c_str()) != 0) return failFromErrno();
    return 0;
}

int _replace(char const *from, char const *to) {
    if (!from || !to) return fail(EINVAL);
    std::string source = platform::nativePath(from);
    std::string target = platform::nativePath(to);
    struct stat st;
    if (lstat(source.c_str(), &st) != 0) return failFromErrno();
    if (!S_ISREG(st.st_mode)) return fail(EINVAL);
    // A missing target is no error: the rename then just gives the file its new name. From here st
    // describes the target, no longer the source.
    if (lstat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return fail(EISDIR);
        if (readOnly(st)) return fail(EACCES);
    }
    if (::rename(source.c_str(), target.c_str()) != 0) return failFromErrno();
    return 0;
}

int _sameFile(char const *a, char const *b) {
    struct stat sa, sb;
    if (!a || !b) return 0;
    int saved = errno;
    // Inode numbers are unique only within one device, so both are compared. The && order keeps sa
    // and sb from being read unless both calls filled them.
    int same = stat(platform::nativePath(a).c_str(), &sa) == 0 && stat(platform::nativePath(b).c_str(), &sb) == 0 &&
               sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    errno = saved;
    return same;
}

int _utime(char const *path) {
    if (!path) return fail(EINVAL);
    if (utimes(platform::nativePath(path).c_str(), nullptr) != 0) return failFromErrno();
    return 0;
}

FILE *fopen(char const *path, char const *mode) {
    if (!path || !mode) {
        fail(EINVAL);
        return nullptr;
    }
    FILE *file = std::fopen(platform::nativePath(path).c_str(), mode);
    if (!file) failFromErrno();
    return file;
}

int _createExclusive(char const *path) {
    if (!path) return fail(EINVAL);
    int fd = open(platform::nativePath(path).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return failFromErrno();
    return fd;
}

int _createNew(char const *path) {
    int fd = _createExclusive(path);
    // _createExclusive has already reported the error, a null path included, so only the -1 is
    // passed on.
    if (fd < 0) return -1;
    if (close(fd) != 0) return failFromErrno();
    return 0;
}

int _fchmod(int fd, int mode) {
    if (fchmod(fd, static_cast<mode_t>(mode) & 07777) != 0) return failFromErrno();
    return 0;
}

int _isFileOf(int fd, char const *path) {
    struct stat open, named;
    if (!path) return 0;
    int saved = errno;
    // lstat gives a link's own inode, so a link that points to the open file still answers 0.
    int same = fstat(fd, &open) == 0 && lstat(platform::nativePath(path).c_str(), &named) == 0 &&
               open.st_dev == named.st_dev && open.st_ino == named.st_ino;
    errno = saved;
    return same;
}

// Owns the open stream: _opendir allocates it, and _closedir releases both the stream and this
// object.
struct Directory {
    DIR *dir;
};

Directory *_opendir(char const *path) {
    if (!path) {
        fail(EINVAL);
        return nullptr;
    }
    // opendir has no way to refuse a link, so the descriptor is opened with O_NOFOLLOW first and
    // then made into a stream.
    int fd = open(platform::nativePath(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        failFromErrno();
        return nullptr;
    }
    // On success the stream owns fd and closedir closes it; only on failure must it be closed
    // here.
    DIR *dir = fdopendir(fd);
    if (!dir) {
        int error = errno;
        close(fd);
        fail(error);
        return nullptr;
    }
    return new Directory{dir};
}

char const *_readdir(Directory *dir) {
    if (!dir) {
        fail(EINVAL);
        return nullptr;
    }
    // readdir answers null both at the end and on an error; only errno tells them apart, so it
    // must be zero beforehand.
    errno = 0;
    struct dirent *entry = readdir(dir->dir);
    if (!entry) {
        if (errno != 0) failFromErrno();
        return nullptr;
    }
    // The name lies in the stream's storage: a later _readdir may overwrite it and _closedir ends
    // it, so a caller that keeps it must copy it.
    return entry->d_name;
}

int _closedir(Directory *dir) {
    if (!dir) return fail(EINVAL);
    int result = closedir(dir->dir);
    // Saved before delete can disturb it. The object is gone whatever closedir answered, so dir
    // must not be used again even after -1.
    int error = errno;
    delete dir;
    return result == 0 ? 0 : fail(error);
}

namespace {

// This process's id once asked, 0 until then; a child made by fork forgets
// its parent's (the handler below runs in the child).
std::atomic<pid_t> knownProcessId{0};

void forgetProcessId() { knownProcessId.store(0, std::memory_order_relaxed); }

}  // namespace

// Asked of the system once: every scratch name and every connection's
// credentials carry the id, and a process keeps its id for its life.
DWORD GetCurrentProcessId() {
    // Registered once, at the first call. If that fails, watched stays false and the id is asked
    // for each time, since a forked child would otherwise answer with its parent's.
    static bool const watched = pthread_atfork(nullptr, nullptr, &forgetProcessId) == 0;
    pid_t id = knownProcessId.load(std::memory_order_relaxed);
    if (id == 0 || !watched) {
        id = getpid();
        knownProcessId.store(id, std::memory_order_relaxed);
    }
    return static_cast<DWORD>(id);
}

int GetFileSecurityA(char const *path, DWORD what, void *descriptor, DWORD size, DWORD *needed) {
    if (!path || !needed || !(what & OWNER_SECURITY_INFORMATION)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    struct stat st;
    // stat follows links, so the owner given is that of the file a link leads to.
    if (stat(platform::nativePath(path).c_str(), &st) != 0) {
        setErrorFromErrno();
        return 0;
    }
    // 20 + 16 = 36 bytes. The size is reported before the buffer is checked, so a call with a null
    // descriptor serves to learn it.
    DWORD total = sizeof(Descriptor) + sizeof(Sid);
    *needed = total;
    if (!descriptor || size < total) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    Descriptor header = {1, 0, SE_SELF_RELATIVE, sizeof(Descriptor), 0, 0, 0};
    // For uid 1000 this is S-1-22-1-1000.
    Sid sid = {1, 2, {0, 0, 0, 0, 0, 22}, {1, static_cast<uint32_t>(st.st_uid)}};
    std::memcpy(descriptor, &header, sizeof header);
    std::memcpy(static_cast<char *>(descriptor) + sizeof header, &sid, sizeof sid);
    clearLastError();
    return 1;
}

int GetSecurityDescriptorOwner(void const *descriptor, void const **owner, int *defaulted) {
    if (!descriptor || !owner) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Copied out because the caller's buffer need not be aligned for the struct. The owner
    // returned points into that buffer and lives only as long as it does.
    Descriptor header;
    std::memcpy(&header, descriptor, sizeof header);
    *owner = header.ownerOffset ? static_cast<char const *>(descriptor) + header.ownerOffset : nullptr;
    if (defaulted) *defaulted = 0;
    clearLastError();
    return 1;
}

int LookupAccountSidA(char const *, void const *sidBytes, char *name, DWORD *nameSize, char *domain,
                      DWORD *domainSize, int *use) {
    if (!sidBytes || !nameSize || !domainSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Sid sid;
    // The caller must supply at least sizeof(Sid), 16 bytes; they are copied before any field is
    // checked.
    std::memcpy(&sid, sidBytes, sizeof sid);
    if (sid.revision != 1 || sid.subAuthorityCount != 2 || sid.authority[5] != 22 || sid.subAuthority[0] != 1) {
        SetLastError(ERROR_NONE_MAPPED);
        return 0;
    }
    struct passwd entry;
    struct passwd *found = nullptr;
    char buffer[4096];
    // An unknown uid can give 0 with found left null, so both are tested. The strings of entry lie
    // in buffer, which must last until the name is copied.
    if (getpwuid_r(static_cast<uid_t>(sid.subAuthority[1]), &entry, buffer, sizeof buffer, &found) != 0 ||
        !found) {
        SetLastError(ERROR_NONE_MAPPED);
        return 0;
    }
    static char const DOMAIN_NAME[] = "Unix User";
    DWORD nameLength = static_cast<DWORD>(std::strlen(found->pw_name));
    DWORD domainLength = sizeof DOMAIN_NAME - 1;
    // For "root" the sizes needed are 5 and 10, and the lengths reported on success 4 and 9. Both
    // sizes are filled in even when only one buffer is short.
    if (!name || !domain || *nameSize < nameLength + 1 || *domainSize < domainLength + 1) {
        *nameSize = nameLength + 1;
        *domainSize = domainLength + 1;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(name, found->pw_name, nameLength + 1);
    std::memcpy(domain, DOMAIN_NAME, domainLength + 1);
    *nameSize = nameLength;
    *domainSize = domainLength;
    if (use) *use = 1;  // a user account
    clearLastError();
    return 1;
}

}  // namespace win
