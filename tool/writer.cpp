/*
 * Gathers bytes in one buffer and passes it to drain() when full or flushed, keeping the first
 * error.
 */
#include "tool/writer.h"

#include "platform/fileio.h"

#include <cerrno>
#include <cstring>

static_assert(OutputWriter::BLOCK % 4096 == 0, "tcsh's blocks must line up with the drains");

OutputWriter::OutputWriter() : used_(0), drained_(0), error_(0) {}

OutputWriter::~OutputWriter() = default;

void OutputWriter::drainBuffer() {
    // A failure that left errno at 0 becomes EIO, since error_ 0 means success.
    if (used_ > 0 && error_ == 0 && drain(buffer_, used_) != 0) error_ = errno ? errno : EIO;
    drained_ += used_;
    used_ = 0;
}

void OutputWriter::write(char const *data, size_t size) {
    while (size > 0) {
        // A full buffer waits until another byte comes. After BLOCK - 3 bytes, a write of 5 puts
        // in 3, drains, then starts the next block with 2.
        if (used_ == BLOCK) drainBuffer();
        size_t n = BLOCK - used_ < size ? BLOCK - used_ : size;
        std::memcpy(buffer_ + used_, data, n);
        used_ += n;
        data += n;
        size -= n;
    }
}

void OutputWriter::write(char const *text) { write(text, std::strlen(text)); }

int OutputWriter::flush() {
    drainBuffer();
    return error_ ? -1 : 0;
}

int DescriptorWriter::drain(char const *data, size_t size) {
    // size is at most BLOCK, far below what one call takes
    return win::_write(fd_, data, static_cast<unsigned int>(size)) < 0 ? -1 : 0;
}
