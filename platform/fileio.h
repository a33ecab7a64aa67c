#pragma once

#include <cstdint>
#include <cstdio>

// The runtime library's descriptor calls (_open, _read, _write, _lseek,
// _close) over Linux, for readers and writers that do their own buffering.
// Paths are in the system's form and converted at the call
// (platform/path.h). Like the other runtime-style calls (platform/files.h)
// each failure answers -1 and sets errno, clearing a stale Win32 and
// Windows Sockets error so that the system error reported is this one.
namespace win {

// How _open opens; the values are our own, not the C library's.
constexpr int FILE_READ = 1;
constexpr int FILE_WRITE = 2;
constexpr int FILE_CREATE = 4;    // with FILE_WRITE: made when missing
constexpr int FILE_TRUNCATE = 8;  // with FILE_WRITE: emptied
constexpr int FILE_APPEND = 16;   // with FILE_WRITE: every write at the end

// A descriptor, not inherited by child processes, or -1. New files get
// the permissions the process's umask leaves.
int _open(char const *path, int how);

// Up to size bytes: the count read, 0 at the end of the file, -1 on
// failure (a directory answers EISDIR here). An interrupted call is
// retried, so 0 always means the end.
long _read(int fd, void *buffer, unsigned int size);

// All size bytes, in as many calls as the system needs: size, or -1 on
// failure (then some bytes may have been written).
long _write(int fd, void const *buffer, unsigned int size);

// origin 0 from the start, 1 from the current offset, 2 from the end; the
// new offset, or -1 (ESPIPE for a pipe or a terminal).
int64_t _lseek(int fd, int64_t offset, int origin);

int _close(int fd);

// A second descriptor on the same open file (its offset shared), not
// inherited by child processes; -1 with errno.
int _dup(int fd);
// The runtime's stream over the descriptor, which it then owns (fclose
// closes it); null with errno. The mode is fopen's, but nothing is
// created or emptied: the file is the one already open.
FILE *_fdopen(int fd, char const *mode);
// A stream over the descriptor from the file's start that reads and writes
// at an offset of its own, the descriptor's offset left alone, and leaves
// the descriptor open when it is closed: a file held open under one
// descriptor is handed out as a stream again and again, without a second
// descriptor or a seek. The mode is "r" or "w" with an optional "b";
// nothing is created or emptied. The descriptor must outlive the stream.
// Null with errno (EBADF for a negative descriptor, EINVAL for another
// mode).
FILE *_streamAt(int fd, char const *mode);

}  // namespace win
