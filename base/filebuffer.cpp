/*
 * Moves bytes between the stream library and a file descriptor through one block shared by reading
 * and writing, so the get and put areas are not both set at once. The library calls underflow when
 * the get area runs out and overflow when the put area is full or absent; each first settles the
 * other direction, by flushing output or seeking back over unread input. Both ways of opening
 * reset this state, and closing flushes before it gives up the descriptor. A failed read stays in
 * force until a successful seek or a new open.
 */
#include "base/filebuffer.h"

#include "platform/fileio.h"

#include <cerrno>

namespace {

// The descriptor modes of the stream library's file buffer; 0 for a
// combination it refuses.
int descriptorMode(std::ios::openmode mode) {
    using M = std::ios;
    // Neither flag changes how the descriptor is opened: opened() keeps binary as text_ and
    // carries out ate with a seek.
    std::ios::openmode m = mode & ~(M::binary | M::ate);
    if (m == M::in)
        return win::FILE_READ;
    if (m == M::out || m == (M::out | M::trunc))
        return win::FILE_WRITE | win::FILE_CREATE | win::FILE_TRUNCATE;
    if (m == M::app || m == (M::out | M::app))
        return win::FILE_WRITE | win::FILE_CREATE | win::FILE_APPEND;
    if (m == (M::in | M::out))
        return win::FILE_READ | win::FILE_WRITE;
    if (m == (M::in | M::out | M::trunc))
        return win::FILE_READ | win::FILE_WRITE | win::FILE_CREATE | win::FILE_TRUNCATE;
    if (m == (M::in | M::app) || m == (M::in | M::out | M::app))
        return win::FILE_READ | win::FILE_WRITE | win::FILE_CREATE | win::FILE_APPEND;
    return 0;
}

std::streampos const NO_POSITION = std::streampos(std::streamoff(-1));

}  // namespace

CustomFileBuffer::CustomFileBuffer() = default;

CustomFileBuffer::~CustomFileBuffer() {
    // The result is lost here, so a caller that must know whether the last bytes were written has
    // to call close() itself.
    close();
}

char *CustomFileBuffer::buffer() {
    if (!buffer_)
        buffer_.reset(new char[BUFFER_SIZE]);
    return buffer_.get();
}

bool CustomFileBuffer::opened(int fd, std::ios::openmode mode) {
    fd_ = fd;
    text_ = !(mode & std::ios::binary);
    carry_ = false;
    readError_ = 0;
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
    // The seek to the end (origin 2) is part of opening: when it fails, the descriptor is closed,
    // even one handed in through attach.
    if ((mode & std::ios::ate) && win::_lseek(fd_, 0, 2) < 0) {
        close();
        return false;
    }
    return true;
}

bool CustomFileBuffer::open(char const *path, std::ios::openmode mode) {
    close();
    int how = descriptorMode(mode);
    if (how == 0)
        return false;
    int fd = win::_open(path, how);
    if (fd < 0)
        return false;
    return opened(fd, mode);
}

bool CustomFileBuffer::attach(int fd, std::ios::openmode mode) {
    close();
    if (fd < 0 || descriptorMode(mode) == 0)
        return false;
    return opened(fd, mode);
}

bool CustomFileBuffer::close() {
    if (fd_ < 0)
        return false;
    bool ok = flushOutput();
    if (win::_close(fd_) != 0)
        ok = false;
    // Cleared even after a failed close, so the destructor cannot close the same number again once
    // the system has given it to another file.
    fd_ = -1;
    carry_ = false;
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
    return ok;
}

bool CustomFileBuffer::flushOutput() {
    if (pbase() == pptr())
        return true;
    unsigned int n = static_cast<unsigned int>(pptr() - pbase());
    bool ok = win::_write(fd_, pbase(), n) == static_cast<long>(n);
    setp(buffer(), buffer() + BUFFER_SIZE);
    return ok;
}

// Bytes read ahead and not taken are given back to the file, so that a
// switch to writing or a relative seek starts where the reader stands.
void CustomFileBuffer::dropInput() {
    std::streamoff ahead = (egptr() - gptr()) + (carry_ ? 1 : 0);
    if (ahead > 0)
        win::_lseek(fd_, -ahead, 1);
    carry_ = false;
    setg(nullptr, nullptr, nullptr);
}

// A CR directly before a LF is the text-mode line end of the files' home
// platform: it never reaches a field. A lone CR stays an ordinary byte; a
// CR that ends a block waits for the first byte of the next one.
CustomFileBuffer::int_type CustomFileBuffer::underflow() {
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (fd_ < 0 || readError_ != 0 || !flushOutput())
        return traits_type::eof();
    setp(nullptr, nullptr);
    char *block = buffer();
    for (;;) {
        long have = 0;
        if (carry_) {
            block[0] = '\r';
            have = 1;
            carry_ = false;
        }
        long n = win::_read(fd_, block + have, static_cast<unsigned int>(BUFFER_SIZE - have));
        if (n < 0) {
            // Never stored as 0, because a nonzero value is what makes later calls return end of
            // file without reading again.
            readError_ = errno != 0 ? errno : EIO;
            setg(block, block, block);
            if (stream_ != nullptr)
                stream_->setstate(std::ios::badbit);
            errno = readError_;  // the stream's own bookkeeping must not hide it
            return traits_type::eof();
        }
        long end = have + n;
        long kept = end;
        // The kept bytes are packed to the front of the block. If one read brings "a" and a CR and
        // the next a LF and "b", the first yields "a" and sets carry_; the second starts with the
        // held CR, drops it and yields the LF and "b". At the end of the file (n is 0) the filter
        // is skipped, so a held CR is delivered as an ordinary byte.
        if (text_ && n > 0) {
            kept = 0;
            for (long i = 0; i < end; ++i) {
                char c = block[i];
                if (c == '\r') {
                    if (i + 1 == end) {
                        carry_ = true;
                        continue;
                    }
                    if (block[i + 1] == '\n')
                        continue;
                }
                block[kept++] = c;
            }
        }
        if (kept > 0 || n == 0) {
            setg(block, block, block + kept);
            return kept > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
        }
        // Only a CR so far: it needs the next byte to be judged.
    }
}

CustomFileBuffer::int_type CustomFileBuffer::overflow(int_type c) {
    if (fd_ < 0)
        return traits_type::eof();
    // No put area means reading or a fresh start: unread input must be given back before the block
    // is reused for output, since both areas lie in the same memory.
    if (pbase() == nullptr) {
        dropInput();
        setp(buffer(), buffer() + BUFFER_SIZE);
    }
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return flushOutput() ? traits_type::not_eof(c) : traits_type::eof();
    if (pptr() == epptr() && !flushOutput())
        return traits_type::eof();
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int CustomFileBuffer::sync() {
    if (fd_ < 0)
        return -1;
    return flushOutput() ? 0 : -1;
}

std::streampos CustomFileBuffer::seekpos(std::streampos pos, std::ios::openmode which) {
    return seekoff(std::streamoff(pos), std::ios::beg, which);
}

std::streampos CustomFileBuffer::seekoff(std::streamoff off, std::ios::seekdir dir,
                                         std::ios::openmode) {
    if (fd_ < 0 || !flushOutput())
        return NO_POSITION;
    setp(nullptr, nullptr);
    // The descriptor already stands past the unread bytes, so a relative offset is counted from
    // the reader instead: with 70 unread and no CR held, a request for +10 becomes -60.
    if (dir == std::ios::cur)
        off -= (egptr() - gptr()) + (carry_ ? 1 : 0);
    carry_ = false;
    setg(nullptr, nullptr, nullptr);
    int origin = dir == std::ios::beg ? 0 : dir == std::ios::cur ? 1 : 2;
    int64_t at = win::_lseek(fd_, off, origin);
    if (at < 0)
        return NO_POSITION;
    readError_ = 0;
    return std::streampos(std::streamoff(at));
}
