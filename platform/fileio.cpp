/*
 * Wraps the system's descriptor calls, retrying interrupted reads and writes and passing failures
 * through fail, and builds stdio streams over descriptors. _streamAt is the unusual part: it hands
 * the C library four callbacks and a heap-allocated Window, which read and write by position, so
 * several streams can use one descriptor without disturbing each other's place. The Window lives
 * from _streamAt until closeAt runs at fclose.
 */
#include "platform/fileio.h"

#include "platform/path.h"
#include "platform/winerr.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {
namespace {

int fail(int error) { return failRuntime(error); }

// The descriptor of a stream of _streamAt and the stream's own offset in
// it.
struct Window {
    int fd;
    off_t offset;
};

ssize_t readAt(void *cookie, char *buffer, size_t size) {
    Window *window = static_cast<Window *>(cookie);
    for (;;) {
        ssize_t n = pread(window->fd, buffer, size, window->offset);
        if (n >= 0) {
            window->offset += n;
            return n;
        }
        if (errno != EINTR)
            return fail(errno);
    }
}

// Every byte, or fewer when the file refused the rest: the stream then
// takes the write as failed, with errno telling why.
ssize_t writeAt(void *cookie, char const *buffer, size_t size) {
    Window *window = static_cast<Window *>(cookie);
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(window->fd, buffer + done, size - done, window->offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(n < 0 ? errno : EIO);
            break;
        }
        done += static_cast<size_t>(n);
        window->offset += n;
    }
    // Never negative: fopencookie expects a write callback to report failure by a short count or
    // 0. If 4 of 10 bytes went before an error, this is 4 and the offset has moved by 4.
    return static_cast<ssize_t>(done);
}

int seekAt(void *cookie, off64_t *position, int whence) {
    Window *window = static_cast<Window *>(cookie);
    off_t base = 0;
    if (whence == SEEK_CUR) {
        base = window->offset;
    } else if (whence == SEEK_END) {
        struct stat st;
        if (fstat(window->fd, &st) != 0)
            return fail(errno);
        base = st.st_size;
    } else if (whence != SEEK_SET) {
        return fail(EINVAL);
    }
    // With 100 bytes in the file, SEEK_END and -10 give 90. A negative result is refused before
    // the Window changes, so a failed seek keeps the old offset; a good one goes back through
    // position, as fopencookie requires.
    off_t at = base + static_cast<off_t>(*position);
    if (at < 0)
        return fail(EINVAL);
    window->offset = at;
    *position = at;
    return 0;
}

int closeAt(void *cookie) {
    delete static_cast<Window *>(cookie);
    return 0;
}

}  // namespace

int _open(char const *path, int how) {
    if (!path || !(how & (FILE_READ | FILE_WRITE)))
        return fail(EINVAL);
    int flags = O_CLOEXEC;
    if ((how & FILE_READ) && (how & FILE_WRITE))
        flags |= O_RDWR;
    else if (how & FILE_WRITE)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    // Without FILE_WRITE these three flags are ignored, so a file opened only for reading is
    // neither created nor emptied.
    if (how & FILE_WRITE) {
        if (how & FILE_CREATE) flags |= O_CREAT;
        if (how & FILE_TRUNCATE) flags |= O_TRUNC;
        if (how & FILE_APPEND) flags |= O_APPEND;
    }
    int fd = open(platform::nativePath(path).c_str(), flags, 0666);
    if (fd < 0)
        return fail(errno);
    return fd;
}

long _read(int fd, void *buffer, unsigned int size) {
    if (!buffer && size > 0)
        return fail(EINVAL);
    for (;;) {
        // A larger request is cut to INT_MAX and so answered short; the caller has to go by the
        // count.
        ssize_t n = read(fd, buffer, size > INT_MAX ? INT_MAX : size);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno != EINTR)
            return fail(errno);
    }
}

long _write(int fd, void const *buffer, unsigned int size) {
    if (!buffer && size > 0)
        return fail(EINVAL);
    char const *p = static_cast<char const *>(buffer);
    unsigned int left = size;
    while (left > 0) {
        ssize_t n = write(fd, p, left > INT_MAX ? INT_MAX : left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (n == 0)
            return fail(EIO);  // a device that takes nothing would loop forever
        p += n;
        left -= static_cast<unsigned int>(n);
    }
    return static_cast<long>(size);
}

int64_t _lseek(int fd, int64_t offset, int origin) {
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0)
        return fail(EINVAL);
    off_t at = lseek(fd, static_cast<off_t>(offset), whence);
    if (at < 0)
        return fail(errno);
    return static_cast<int64_t>(at);
}

int _close(int fd) {
    // Not tried again after EINTR, unlike read and write: Linux has already freed the descriptor,
    // and a second close could hit one another thread has just opened.
    if (close(fd) != 0)
        return fail(errno);
    return 0;
}

int _dup(int fd) {
    // Plain dup would leave the copy open across exec; this sets close-on-exec in the same step.
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return fail(errno);
    return copy;
}

FILE *_fdopen(int fd, char const *mode) {
    if (!mode) {
        fail(EINVAL);
        return nullptr;
    }
    FILE *file = fdopen(fd, mode);
    if (!file)
        fail(errno);
    return file;
}

FILE *_streamAt(int fd, char const *mode) {
    if (fd < 0 || !mode || (mode[0] != 'r' && mode[0] != 'w')) {
        fail(fd < 0 ? EBADF : EINVAL);
        return nullptr;
    }
    // Owned by the stream once fopencookie succeeds, and then freed by closeAt; the failure branch
    // below frees it otherwise.
    Window *window = new Window{fd, 0};
    cookie_io_functions_t calls = {&readAt, &writeAt, &seekAt, &closeAt};
    FILE *file = fopencookie(window, mode, calls);
    if (!file) {
        delete window;
        fail(errno);
    }
    return file;
}

}  // namespace win
