/*
 * Turns values into record-marked bytes in a growable buffer and back, with XDR's record layer
 * calling readMemory and writeMemory to reach it. Throughout, start_ <= read_ <= write_ <= end_:
 * content is appended at write_ and consumed at read_. Encoded values reach the buffer once the
 * record layer flushes, so endRecord comes before writeTo. Decoding starts with readFrom and then
 * needs skipRecord or findRecord, as the record layer yields nothing before it is positioned at a
 * record.
 */
#include "orb/memrec.h"

#include "orb/orbmsgs.h"
#include "orb/streamimpl.h"
#include "base/exchandler.h"
#include "base/msgids.h"

#include <rpc/xdr.h>

#include <cstdlib>
#include <cstring>

namespace {

// Both sides of the record layer buffer this much; with the 4-byte mark a
// fragment carries at most 1020 data bytes.
const unsigned int RECORD_BUFFER = 1024;

}  // namespace

MemRecStream::MemRecStream(int direction)
    : ORB_streamBase(nullptr), ORB_iostream(nullptr), record_(nullptr), capacity_(0),
      start_(nullptr), read_(nullptr), write_(nullptr), end_(nullptr) {
    makeRecordStream(direction);
}

MemRecStream::~MemRecStream() {
    freeRecordStream();
    free(start_);
}

void MemRecStream::makeRecordStream(int direction) {
    record_ = new XDR;
    xdrrec_create(record_, RECORD_BUFFER, RECORD_BUFFER, this, readMemory, writeMemory);
    // xdrrec_create leaves x_op unset; without this line the direction would be undefined.
    record_->x_op = direction == DECODE ? XDR_DECODE : XDR_ENCODE;
    setXdr(record_);
}

void MemRecStream::freeRecordStream() {
    if (record_ != nullptr) {
        // XDR_DESTROY frees the record layer's buffers, unflushed bytes included, but not the XDR
        // struct, which is deleted separately.
        XDR_DESTROY(record_);
        delete record_;
        record_ = nullptr;
    }
    setXdr(nullptr);
}

void MemRecStream::reset(int mode) {
    // A fresh record layer: its own buffers may still hold bytes of the old
    // content, which would otherwise come back after the reset.
    int direction = decoding() ? DECODE : ENCODE;
    if (mode == ENCODE || mode == DECODE)
        direction = mode;
    freeRecordStream();
    clearState();
    if (mode == RELEASE) {
        free(start_);
        start_ = read_ = write_ = end_ = nullptr;
        capacity_ = 0;
    } else {
        read_ = write_ = start_;
    }
    makeRecordStream(direction);
}

int MemRecStream::readMemory(void *self, void *to, int wanted) {
    MemRecStream *stream = static_cast<MemRecStream *>(self);
    long available = stream->write_ - stream->read_;
    // A short count is a valid answer: asked for 1024 with 300 left, it copies 300, and the next
    // call returns -1.
    long n = wanted < available ? wanted : available;
    if (n <= 0) {
        // The end of the content is an error for the record layer, which
        // would otherwise ask again for ever.
        stream->setState(CODING_FAILED);
        return -1;
    }
    memcpy(to, stream->read_, static_cast<size_t>(n));
    stream->read_ += n;
    return static_cast<int>(n);
}

int MemRecStream::writeMemory(void *self, void *from, int count) {
    MemRecStream *stream = static_cast<MemRecStream *>(self);
    if (count < 0)
        return -1;
    unsigned int n = static_cast<unsigned int>(count);
    if (n > static_cast<unsigned long>(stream->end_ - stream->write_) && stream->grow(n) != 0) {
        stream->setState(TRANSPORT_FAILED);
        return -1;
    }
    if (n > 0) {
        memcpy(stream->write_, from, n);
        stream->write_ += n;
    }
    return count;
}

// Compacts before reallocating: the unread bytes move to the front, then the block changes by n
// minus the dropped bytes. With capacity 1000, 400 read, 500 unread and 100 free, grow(300)
// allocates 900, keeping 500 and leaving 400 free. Pointers from unreadBytes are stale afterwards.
int MemRecStream::grow(unsigned int n) {
    if (n == 0)
        return 0;
    uint32_t dropped = static_cast<uint32_t>(read_ - start_);
    uint32_t kept = unread();
    // 64-bit arithmetic, so a huge n can't wrap and slip under the limit below.
    uint64_t wanted = uint64_t(capacity_) + n - dropped;
    char *memory = nullptr;
    if (wanted <= MAX_CONTENT + uint64_t(RECORD_BUFFER) * 2) {
        if (start_ == nullptr) {
            memory = static_cast<char *>(malloc(n));
        } else {
            // Must precede realloc, since the new size can be smaller than the old: capacity 1000
            // with 900 read and n 100 gives 200, which would cut off unread bytes at the end.
            if (dropped > 0)
                memmove(start_, read_, kept);
            read_ = start_;
            write_ = start_ + kept;
            memory = static_cast<char *>(realloc(start_, static_cast<size_t>(wanted)));
        }
    }
    if (memory == nullptr) {
        // The old buffer stays; only the bytes already read are gone.
        ExceptionHandler::instance()->raise(ERROR, GEN_MSG_OUT_OF_MEMORY);
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_BUFFER_MEMORY);
        setState(TRANSPORT_FAILED);
        if (start_ != nullptr)
            end_ = start_ + capacity_;
        return -1;
    }
    capacity_ = static_cast<uint32_t>(wanted);
    start_ = memory;
    read_ = memory;
    write_ = memory + kept;
    end_ = memory + capacity_;
    return 0;
}

int MemRecStream::skipRecord() {
    if (record_ == nullptr || !xdrrec_skiprecord(record_)) {
        setState(CODING_FAILED);
        return -1;
    }
    return 0;
}

int MemRecStream::endRecord() {
    // TRUE flushes at once; otherwise the finished record could linger in the record layer, where
    // unread and writeTo don't see it.
    if (!writable() || !xdrrec_endofrecord(record_, TRUE)) {
        setState(CODING_FAILED);
        return -1;
    }
    return 0;
}

int MemRecStream::readFrom(ORB_istream &in) {
    uint32_t n = 0;
    if (!in.readable() || !orbstream::readLength(in, n)) {
        setState(CODING_FAILED);
        return -1;
    }
    if (n == 0)
        return 0;
    if (n > MAX_CONTENT) {
        in.setState(CODING_FAILED);
        setState(CODING_FAILED);
        return -1;
    }
    // Piece by piece, so the buffer grows only as the bytes really come.
    // It grows by as much as has arrived so far (at least a piece, never
    // past the announced count): a large block costs few reallocations, and
    // a block that all arrives ends in a buffer of exactly the size needed.
    uint32_t done = 0;
    while (done < n) {
        uint32_t piece = n - done;
        if (piece > orbstream::OPAQUE_PIECE)
            piece = orbstream::OPAQUE_PIECE;
        uint32_t room = static_cast<uint32_t>(end_ - write_);
        if (room < piece) {
            uint32_t more = done > piece ? done : piece;
            // Can't underflow: room < piece <= n - done. Starting from an empty buffer with n of
            // 10 pieces, capacity goes 1, 2, 4, 8, then 10 pieces, the last step capped by
            // missing.
            uint32_t missing = n - done - room;
            if (more > missing)
                more = missing;
            if (grow(more) != 0) {
                setState(CODING_FAILED);
                return -1;
            }
        }
        if (!orbstream::readOpaque(in, write_, piece)) {
            setState(CODING_FAILED);
            return -1;
        }
        // Advanced only after a full piece, so a failed read adds nothing to the content.
        write_ += piece;
        done += piece;
    }
    return 0;
}

int MemRecStream::writeTo(ORB_ostream &out) const {
    out.writeCountedBytes(read_, unread());
    return out.good() ? 0 : -1;
}

void MemRecStream::beginRecord(String const &className) {
    if (writable())
        *this << className;
}

// Each pass drops what is left of the current record and reads the next one's leading name; on a
// match the stream stands at the section's first value. The loop ends because skipRecord fails
// once the content runs out.
int MemRecStream::findRecord(String const &className) {
    if (!readable())
        return 0;
    for (;;) {
        if (!readable() || skipRecord() != 0) {
            ExceptionHandler::instance()->raise(ERROR, ORB_MSG_PACKED_IMAGE);
            setState(CODING_FAILED);
            return 0;
        }
        String name;
        *this >> name;
        if (good() && name == className)
            return 1;
    }
}

// ---------------------------------------------------------------------------
// PackedObject

PackedObject::PackedObject(int direction)
    : ORB_streamBase(nullptr), MemRecStream(direction) {}

PackedObject::PackedObject(int initialSize, int direction)
    : ORB_streamBase(nullptr), MemRecStream(direction) {
    if (initialSize > 0)
        grow(static_cast<unsigned int>(initialSize));
}

PackedObject::~PackedObject() {}

ORB_ostream &operator<<(ORB_ostream &out, PackedObject const &image) {
    if (out.writable() && image.writeTo(out) != 0) {
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_PACKED_IMAGE);
        out.setState(ORB_streamBase::CODING_FAILED);
    }
    return out;
}

ORB_istream &operator>>(ORB_istream &in, PackedObject &image) {
    // readFrom appends, so an image that already has content keeps it in front of the new bytes.
    if (in.readable() && image.readFrom(in) != 0) {
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_PACKED_IMAGE);
        in.setState(ORB_streamBase::CODING_FAILED);
    }
    return in;
}
