#pragma once

#include <cstddef>
#include <cstdint>

// The tool's output on its way to a shell: bytes gathered in a buffer and
// handed on in whole blocks, with the count of every byte written so far.
//
// Two things hang on the blocks. vyenv runs at every shell start-up, so
// its output leaves in a few large writes, not a byte at a time. And
// tcsh reads command substitution 4096 bytes at a time, counted from what
// each read returns: every drain but the last is a multiple of 4096 bytes
// (and a pipe then hands a reader whole 4096-byte pieces), so that a byte's
// offset() is also its place in tcsh's blocks and the printers can keep
// clear of their ends.
//
// A failed write is kept, not retried: later bytes are dropped (still
// counted), flush() answers -1 and error() says why, so that the tool ends
// with a message instead of a cut list a shell would take as whole.
// Nothing is written at destruction; the owner calls flush() and looks at
// its answer.
class OutputWriter {
public:
    static size_t const BLOCK = 64 * 1024;

    OutputWriter();
    OutputWriter(OutputWriter const &) = delete;
    OutputWriter &operator=(OutputWriter const &) = delete;
    virtual ~OutputWriter();

    void write(char const *data, size_t size);
    // A zero-terminated text, without its zero.
    void write(char const *text);
    void put(char c) {
        if (used_ == BLOCK) drainBuffer();
        buffer_[used_++] = c;
    }

    // The offset of the next byte in the whole output.
    uint64_t offset() const { return drained_ + used_; }

    // Hands on what waits; 0, or -1 when this or any earlier write failed.
    int flush();
    int failed() const { return error_ != 0; }
    // The errno of the first failure, 0 while there is none.
    int error() const { return error_; }

protected:
    // Writes all the bytes: 0, or -1 with errno set.
    virtual int drain(char const *data, size_t size) = 0;

private:
    void drainBuffer();

    size_t used_;
    uint64_t drained_;
    int error_;
    char buffer_[BLOCK];
};

// Over a file descriptor the writer borrows (1 for standard output),
// through the runtime's _write.
class DescriptorWriter : public OutputWriter {
public:
    explicit DescriptorWriter(int fd) : fd_(fd) {}

protected:
    int drain(char const *data, size_t size) override;

private:
    int fd_;
};
