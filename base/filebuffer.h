#pragma once

#include <ios>
#include <memory>
#include <streambuf>

// The stream buffer of the file readers and writers: a file opened by
// path (the modes of the stream library's file buffer) or taken over from
// a descriptor, closed with it. Bytes move in large blocks through the
// descriptor calls of platform/fileio.h. In text mode (no std::ios::binary
// in the mode) a CR before a LF is dropped on input, so files written with
// CRLF line ends read as on their home platform.
//
// A read that fails ends the input as its end would, with errno left as
// the read set it, and adds the bad bit to the watching stream: a reader
// must not take a file cut short by a fault for a whole one.
class CustomFileBuffer : public std::streambuf {
public:
    CustomFileBuffer();
    ~CustomFileBuffer() override;
    CustomFileBuffer(CustomFileBuffer const &) = delete;
    CustomFileBuffer &operator=(CustomFileBuffer const &) = delete;

    // path in the system's form; false when it cannot be opened.
    bool open(char const *path, std::ios::openmode mode);
    bool attach(int fd, std::ios::openmode mode);
    // false when nothing was open or flushing or closing failed.
    bool close();
    bool isOpen() const { return fd_ >= 0; }

    // The stream whose bad bit a failed read sets; borrowed, may be null.
    void watchedBy(std::ios *stream) { stream_ = stream; }
    // errno of the read that failed since the last open or seek, else 0.
    int readError() const { return readError_; }

protected:
    int_type underflow() override;
    int_type overflow(int_type c) override;
    int sync() override;
    std::streampos seekpos(std::streampos pos, std::ios::openmode which) override;
    std::streampos seekoff(std::streamoff off, std::ios::seekdir dir,
                           std::ios::openmode which) override;

private:
    // One block: a message file or a site file in one read.
    static const int BUFFER_SIZE = 65536;

    bool opened(int fd, std::ios::openmode mode);
    bool flushOutput();
    void dropInput();
    char *buffer();

    int fd_ = -1;                    // owned while open
    bool text_ = true;
    bool carry_ = false;             // a CR at the end of a block, held back
    int readError_ = 0;
    std::ios *stream_ = nullptr;     // borrowed
    std::unique_ptr<char[]> buffer_; // owned, BUFFER_SIZE bytes, made on first use
};
