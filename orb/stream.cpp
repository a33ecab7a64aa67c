#include "orb/stream.h"

#include "orb/obid.h"
#include "orb/orbmsgs.h"
#include "orb/streamimpl.h"
#include "base/exchandler.h"
#include "base/msgids.h"

#include <rpc/xdr.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

// ---------------------------------------------------------------------------
// Shared state

ORB_streamBase::ORB_streamBase(XDR *xdrs)
    : state_(0), xdrs_(xdrs), carry_(0), visited_(new OBIDVisitedSet) {}

ORB_streamBase::~ORB_streamBase() { delete visited_; }

int ORB_streamBase::encoding() const { return xdrs_ != nullptr && xdrs_->x_op == XDR_ENCODE; }

int ORB_streamBase::decoding() const { return xdrs_ != nullptr && xdrs_->x_op == XDR_DECODE; }

void ORB_streamBase::carryObjects(int reset) {
    carry_ = 1;
    if (reset != 0)
        visited_->clear(1);
}

int ORB_streamBase::firstVisit(OBID const &id) const {
    return carry_ != 0 && !visited_->contains(id);
}

void ORB_streamBase::markVisited(OBID const &id) { visited_->add(id); }

// ---------------------------------------------------------------------------
// Directions

ORB_istream::~ORB_istream() {}
ORB_ostream::~ORB_ostream() {}
ORB_iostream::~ORB_iostream() {}

int ORB_istream::readable() {
    if (state() != 0)
        return 0;
    if (!decoding()) {
        setState(CODING_FAILED);
        return 0;
    }
    return 1;
}

int ORB_ostream::writable() {
    if (state() != 0)
        return 0;
    if (!encoding()) {
        setState(CODING_FAILED);
        return 0;
    }
    return 1;
}

namespace orbstream {

bool readOpaque(ORB_istream &in, void *buffer, unsigned int length) {
    if (length == 0)
        return true;
    if (!xdr_opaque(in.xdr(), static_cast<char *>(buffer), length)) {
        in.setState(ORB_streamBase::CODING_FAILED);
        return false;
    }
    return true;
}

bool readLength(ORB_istream &in, uint32_t &length) {
    if (!xdr_uint32_t(in.xdr(), &length)) {
        in.setState(ORB_streamBase::CODING_FAILED);
        return false;
    }
    return true;
}

bool readOpaqueInto(ORB_istream &in, unsigned int length, std::vector<char> &bytes) {
    // Memory follows the bytes that actually arrive: a peer that announces
    // a large length and sends little costs us one piece, not the length.
    bytes.clear();
    unsigned int done = 0;
    while (done < length) {
        unsigned int piece = length - done;
        if (piece > OPAQUE_PIECE)
            piece = OPAQUE_PIECE;  // a multiple of 4: no padding between pieces
        bytes.resize(done + piece);
        if (!readOpaque(in, bytes.data() + done, piece))
            return false;
        done += piece;
    }
    return true;
}

}  // namespace orbstream

ORB_istream &ORB_istream::readBytes(void *buffer, unsigned int length) {
    if (readable())
        orbstream::readOpaque(*this, buffer, length);
    return *this;
}

ORB_istream &ORB_istream::readCountedBytes(void **buffer, unsigned int *length, unsigned int max,
                                           void *(*alloc)(unsigned int)) {
    if (!readable())
        return *this;
    uint32_t count = 0;
    if (!orbstream::readLength(*this, count))
        return *this;
    *length = count;
    // Whatever maximum the caller allows, a block beyond ORB_MAX_COUNTED
    // is bad data, not something to collect in memory.
    if (count > max || count > ORB_MAX_COUNTED) {
        // The bytes stay unread: the stream is finished anyway.
        setState(CODING_FAILED);
        return *this;
    }
    if (count == 0)
        return *this;
    if (*buffer != nullptr) {  // the caller's buffer holds max bytes
        orbstream::readOpaque(*this, *buffer, count);
        return *this;
    }
    // Read first, allocate second, so that an announced length the peer
    // never sends cannot make us allocate it.
    std::vector<char> bytes;
    if (!orbstream::readOpaqueInto(*this, count, bytes))
        return *this;
    void *block = alloc != nullptr ? alloc(count) : new (std::nothrow) char[count];
    if (block == nullptr) {
        setState(CODING_FAILED);
        ExceptionHandler::instance()->raise(FATAL, GEN_MSG_OUT_OF_MEMORY);
        return *this;
    }
    memcpy(block, bytes.data(), count);
    *buffer = block;
    return *this;
}

ORB_ostream &ORB_ostream::writeBytes(void const *buffer, unsigned int length) {
    if (writable() && length > 0 &&
        !xdr_opaque(xdr(), static_cast<char *>(const_cast<void *>(buffer)), length))
        setState(CODING_FAILED);
    return *this;
}

ORB_ostream &ORB_ostream::writeCountedBytes(void const *buffer, unsigned int length) {
    if (!writable())
        return *this;
    uint32_t count = length;
    if (!xdr_uint32_t(xdr(), &count)) {
        setState(CODING_FAILED);
        return *this;
    }
    return writeBytes(buffer, length);
}

// ---------------------------------------------------------------------------
// Values

namespace {

// One XDR primitive per value; the wire size of each is fixed by the
// primitive, not by the C++ type of this build.
template <typename W, typename V>
ORB_ostream &put(ORB_ostream &out, V value, bool_t (*proc)(XDR *, W *)) {
    if (out.writable()) {
        W wire = static_cast<W>(value);
        if (!proc(out.xdr(), &wire))
            out.setState(ORB_streamBase::CODING_FAILED);
    }
    return out;
}

template <typename W, typename V>
ORB_istream &get(ORB_istream &in, V &value, bool_t (*proc)(XDR *, W *)) {
    if (in.readable()) {
        W wire = 0;
        if (proc(in.xdr(), &wire))
            value = static_cast<V>(wire);
        else
            in.setState(ORB_streamBase::CODING_FAILED);
    }
    return in;
}

bool fitsWire(long value) { return value >= INT32_MIN && value <= INT32_MAX; }
bool fitsWire(unsigned long value) { return value <= UINT32_MAX; }

// A long of this 64-bit build travels in the 4 bytes it had on the
// original platform; a value those cannot hold is not cut to its low word
// (which would arrive as another number, sign and all) but fails the
// stream with the marshalling error.
template <typename W, typename V>
ORB_ostream &putWide(ORB_ostream &out, V value, bool_t (*proc)(XDR *, W *)) {
    if (!out.writable())
        return out;
    if (!fitsWire(value)) {
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_MARSHAL);
        out.setState(ORB_streamBase::CODING_FAILED);
        return out;
    }
    return put(out, value, proc);
}

// The texts we send are held to the bound we read with. xdr_wrapstring
// gives the same bytes, but libtirpc's refuses any text over 9000 bytes,
// and one that long (a comment, a path list) is ours to send.
ORB_ostream &putText(ORB_ostream &out, char const *text) {
    if (out.writable()) {
        char *chars = const_cast<char *>(text);
        if (std::strlen(text) > ORB_MAX_STRING || !xdr_string(out.xdr(), &chars, ORB_MAX_STRING))
            out.setState(ORB_streamBase::CODING_FAILED);
    }
    return out;
}

}  // namespace

ORB_ostream &operator<<(ORB_ostream &out, String const &value) { return putText(out, value.chars()); }
ORB_ostream &operator<<(ORB_ostream &out, char const *value) { return putText(out, value ? value : ""); }
ORB_ostream &operator<<(ORB_ostream &out, char value) { return put(out, value, xdr_char); }
ORB_ostream &operator<<(ORB_ostream &out, short value) { return put(out, value, xdr_short); }
ORB_ostream &operator<<(ORB_ostream &out, int value) { return put(out, value, xdr_int32_t); }
ORB_ostream &operator<<(ORB_ostream &out, long value) { return putWide(out, value, xdr_int32_t); }
ORB_ostream &operator<<(ORB_ostream &out, unsigned char value) { return put(out, value, xdr_u_char); }
ORB_ostream &operator<<(ORB_ostream &out, unsigned short value) { return put(out, value, xdr_u_short); }
ORB_ostream &operator<<(ORB_ostream &out, unsigned int value) { return put(out, value, xdr_uint32_t); }
ORB_ostream &operator<<(ORB_ostream &out, unsigned long value) { return putWide(out, value, xdr_uint32_t); }
ORB_ostream &operator<<(ORB_ostream &out, float value) { return put(out, value, xdr_float); }
ORB_ostream &operator<<(ORB_ostream &out, double value) { return put(out, value, xdr_double); }

ORB_istream &operator>>(ORB_istream &in, String &value) {
    // Decoded into a scratch buffer of our own, so that the String changes
    // only on success and a huge announced length allocates nothing.
    if (!in.readable())
        return in;
    uint32_t length = 0;
    if (!orbstream::readLength(in, length))
        return in;
    if (length > ORB_MAX_STRING) {
        in.setState(ORB_streamBase::CODING_FAILED);
        return in;
    }
    std::vector<char> chars;
    if (!orbstream::readOpaqueInto(in, length, chars))
        return in;
    chars.push_back('\0');
    value = chars.data();  // a text ends at its first NUL, as elsewhere
    return in;
}

ORB_istream &operator>>(ORB_istream &in, char &value) { return get(in, value, xdr_char); }
ORB_istream &operator>>(ORB_istream &in, short &value) { return get(in, value, xdr_short); }
ORB_istream &operator>>(ORB_istream &in, int &value) { return get(in, value, xdr_int32_t); }
ORB_istream &operator>>(ORB_istream &in, long &value) { return get(in, value, xdr_int32_t); }
ORB_istream &operator>>(ORB_istream &in, unsigned char &value) { return get(in, value, xdr_u_char); }
ORB_istream &operator>>(ORB_istream &in, unsigned short &value) { return get(in, value, xdr_u_short); }
ORB_istream &operator>>(ORB_istream &in, unsigned int &value) { return get(in, value, xdr_uint32_t); }
ORB_istream &operator>>(ORB_istream &in, unsigned long &value) { return get(in, value, xdr_uint32_t); }
ORB_istream &operator>>(ORB_istream &in, float &value) { return get(in, value, xdr_float); }
ORB_istream &operator>>(ORB_istream &in, double &value) { return get(in, value, xdr_double); }


// ---------------------------------------------------------------------------
// Fixed memory

namespace {

XDR *makeFixedMemory(void *buffer, unsigned int size, int direction) {
    XDR *mem = new XDR;
    xdrmem_create(mem, static_cast<char *>(buffer), size,
                  direction == FixedMemStream::DECODE ? XDR_DECODE : XDR_ENCODE);
    return mem;
}

}  // namespace

FixedMemStream::FixedMemStream(void *buffer, unsigned int size, int direction)
    : ORB_streamBase(nullptr), ORB_iostream(nullptr), mem_(makeFixedMemory(buffer, size, direction)) {
    setXdr(mem_);
}

FixedMemStream::~FixedMemStream() {
    XDR_DESTROY(mem_);
    delete mem_;
}

unsigned int FixedMemStream::position() const { return xdr_getpos(mem_); }

ORB_RecordStream::ORB_RecordStream(void *owner, Transfer read, Transfer write)
    : ORB_streamBase(nullptr), ORB_iostream(nullptr), record_(new XDR) {
    std::memset(record_, 0, sizeof(XDR));
    xdrrec_create(record_, 0, 0, static_cast<char *>(owner), read, write);
    setXdr(record_);
}

ORB_RecordStream::~ORB_RecordStream() {
    XDR_DESTROY(record_);
    delete record_;
}

void ORB_RecordStream::startEncoding() { record_->x_op = XDR_ENCODE; }

void ORB_RecordStream::startDecoding() { record_->x_op = XDR_DECODE; }

int ORB_RecordStream::endRecord(bool flush) { return xdrrec_endofrecord(record_, flush ? TRUE : FALSE) ? 1 : 0; }

int ORB_RecordStream::skipRecord() { return xdrrec_skiprecord(record_) ? 1 : 0; }
