#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "platform/winerr.h"

// The runtime library's and Win32's file and directory calls as the system
// uses them, over Linux. Every path is in the system's form ("\" or "/",
// optional drive) and is converted at the call (platform/path.h).
//
// The runtime-style calls (leading underscore, as the runtime names them)
// answer 0 or -1 and set errno; on failure they also clear a stale Win32 and
// Windows Sockets error so that the system error reported is this one. The
// Win32-style calls set the last Win32 error instead.
//
// Where Linux differs from the original platform the emulation keeps the
// original's behaviour, because callers rely on it:
//  - a rename never replaces an existing target (EEXIST);
//  - a file or directory without its owner-write bit cannot be removed
//    (EACCES), as a read-only attribute forbids it on Win32.
namespace win {

// Status as the runtime's _stat gives it. Type bits are those of st_mode.
constexpr unsigned STAT_IFMT = 0170000;
constexpr unsigned STAT_IFDIR = 0040000;
constexpr unsigned STAT_IFREG = 0100000;
constexpr unsigned STAT_IFLNK = 0120000;

struct FileInfo {
    unsigned mode = 0;     // type and permission bits
    int64_t size = 0;
    time_t modified = 0;
};

// mode 0 existence, 2 write, 4 read, 6 both.
int _access(char const *path, int mode);
int _stat(char const *path, FileInfo *info);
// As _stat, but a symbolic link answers for itself (type STAT_IFLNK).
int _lstat(char const *path, FileInfo *info);
int _chmod(char const *path, int mode);
int _mkdir(char const *path);
int _rmdir(char const *path);
int _unlink(char const *path);
int rename(char const *from, char const *to);
// The one rename that replaces: a file takes the place of an existing
// file or link of the target's name in one step, so a reader sees the old
// file or the new one, never a missing or part-written one. Both names
// must lie on one file system (EXDEV otherwise). A target that is a
// directory, or a read-only file (no owner-write bit, as for removal),
// stays and the call fails (EISDIR, EACCES); so does a source that is not
// a regular file (EINVAL).
int _replace(char const *from, char const *to);
// 1 when both paths name one existing file (the same device and inode,
// through links too), 0 otherwise. Sets no error.
int _sameFile(char const *a, char const *b);
// Access and modification times set to now.
int _utime(char const *path);
// The runtime's fopen over a system path.
FILE *fopen(char const *path, char const *mode);
// _open with _O_CREAT | _O_EXCL, then closed: creates an empty file that
// did not exist. A name that exists in any form, a symbolic link planted
// there included, gives -1 with EEXIST; nothing is followed.
int _createNew(char const *path);
// The same creation, answering the descriptor (read and write, not
// inherited by child processes) for the caller to write through and close
// (platform/fileio.h): a file made for the process is opened this once,
// never again by its name, which another process may have swapped for a
// link meanwhile. -1 with errno.
int _createExclusive(char const *path);
// The permission bits of the open file; 0 or -1 with errno.
int _fchmod(int fd, int mode);
// 1 when the path itself (a link not followed) is the open file, 0 when
// it is another or missing. Sets no error.
int _isFileOf(int fd, char const *path);

// Directory listing, as the runtime's opendir/readdir/closedir. The last
// component is never followed when it is a symbolic link (open fails with
// ELOOP or ENOTDIR), so a walk down a tree stays inside it.
struct Directory;
Directory *_opendir(char const *path);
// The next entry's name ("." and ".." included), null at the end.
char const *_readdir(Directory *dir);
int _closedir(Directory *dir);

// The numeric id of this process, asked of the system once (again in a
// child made by fork).
DWORD GetCurrentProcessId();

// Owner of a file, as Win32 gives it: a self-relative security descriptor
// (20 bytes of header, then the owner's identifier), its owner, and the
// account name of that identifier. Each answers 1 on success, 0 on failure
// with the last error set (ERROR_INSUFFICIENT_BUFFER with *needed filled
// when the buffer is too small).
constexpr DWORD OWNER_SECURITY_INFORMATION = 1;
constexpr DWORD ERROR_NONE_MAPPED = 1332;

int GetFileSecurityA(char const *path, DWORD what, void *descriptor, DWORD size, DWORD *needed);
int GetSecurityDescriptorOwner(void const *descriptor, void const **owner, int *defaulted);
// name and domain sizes in characters, in: the buffer, out: the length
// written (or the size needed with the terminating zero).
int LookupAccountSidA(char const *system, void const *sid, char *name, DWORD *nameSize,
                      char *domain, DWORD *domainSize, int *use);

}  // namespace win
