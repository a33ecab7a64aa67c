/*
 * Holds a socket address as family and raw bytes, moves it over ORB streams and turns it into an
 * Internet address on demand. The bytes are the master form; the converted address is a cache that
 * must be dropped whenever the bytes change.
 */
#include "orb/addrdesc.h"

#include "orb/stream.h"

#include <cstring>
#include <new>
#include <ostream>

namespace {

// Port and address sit in bytes 2-3 and 4-7 of a sockaddr_in.
const int PORT_AT = 2;
const int ADDRESS_AT = 4;
const int INET_BYTES = 8;

// Returns null when memory runs out instead of throwing. The array form matches the delete[] with
// which the unique_ptr later frees the bytes.
void *newBytes(unsigned int n) { return new (std::nothrow) unsigned char[n]; }

}  // namespace

AddrDescriptor::AddrDescriptor() : family_(0), length_(0), cached_(false) {}

AddrDescriptor::AddrDescriptor(Addr const &addr) : family_(addr.family()), length_(0), cached_(false) {
    void const *raw = addr.rawAddr();
    if (raw != nullptr && addr.size() > 0)
        copyBytes(static_cast<unsigned char const *>(raw), addr.size());
}

AddrDescriptor::AddrDescriptor(AddrDescriptor const &other)
    : family_(other.family_), length_(0), cached_(false) {
    copyBytes(other.bytes_.get(), other.length_);
}

// Without the test for self-assignment, copyBytes() would free the bytes before copying from them.
AddrDescriptor &AddrDescriptor::operator=(AddrDescriptor const &other) {
    if (&other == this)
        return *this;
    family_ = other.family_;
    cached_ = false;
    copyBytes(other.bytes_.get(), other.length_);
    return *this;
}

AddrDescriptor::~AddrDescriptor() {}

// The old bytes are freed first, so the source must not be this record's own buffer. Null or a
// length of 0 or less leaves the record without bytes, and length_ is above 0 only when bytes_ is
// set.
void AddrDescriptor::copyBytes(unsigned char const *bytes, int length) {
    bytes_.reset();
    length_ = 0;
    if (bytes == nullptr || length <= 0)
        return;
    bytes_.reset(new unsigned char[length]);
    std::memcpy(bytes_.get(), bytes, static_cast<size_t>(length));
    length_ = length;
}

Addr const &AddrDescriptor::inetAddr() const {
    if (cached_)
        return inet_;
    if (family_ != INET_FAMILY || length_ < INET_BYTES)
        return Addr::any;
    unsigned char const *b = bytes_.get();
    // The high byte comes first: bytes 0x1B and 0x58 give 0x1B58, port 7000, whatever the byte
    // order of this machine.
    unsigned short port = static_cast<unsigned short>((b[PORT_AT] << 8) | b[PORT_AT + 1]);
    uint32_t address = 0;  // stays in network order, as INET_Addr takes it
    // Copied byte by byte because the buffer promises no alignment to rely on here, and so that
    // the network order is kept.
    std::memcpy(&address, b + ADDRESS_AT, sizeof address);
    inet_.set(port, static_cast<unsigned long>(address));
    cached_ = true;
    return inet_;
}

ORB_ostream &operator<<(ORB_ostream &out, AddrDescriptor const &descriptor) {
    if (out.writable()) {
        out << descriptor.family();
        out.writeCountedBytes(descriptor.bytes(), static_cast<unsigned int>(descriptor.length()));
    }
    return out;
}

ORB_istream &operator>>(ORB_istream &in, AddrDescriptor &descriptor) {
    if (!in.readable())
        return in;
    // The cache and the old bytes go before anything is read, so a read that fails midway cannot
    // leave the previous address in use.
    descriptor.cached_ = false;
    descriptor.bytes_.reset();
    descriptor.length_ = 0;
    int family = descriptor.family_;
    in >> family;
    descriptor.family_ = family;
    void *bytes = nullptr;
    unsigned int length = 0;
    in.readCountedBytes(&bytes, &length, AddrDescriptor::MAX_BYTES, &newBytes);
    // Bytes are allocated only once all of them arrived; the length the
    // stream reports for a refused count is not ours to keep.
    if (bytes != nullptr) {
        descriptor.bytes_.reset(static_cast<unsigned char *>(bytes));
        descriptor.length_ = static_cast<int32_t>(length);
    }
    return in;
}

std::ostream &operator<<(std::ostream &out, AddrDescriptor const &descriptor) {
    if (!out.good())
        return out;
    if (descriptor.family() != AddrDescriptor::INET_FAMILY)
        return out << "Addr[(" << descriptor.family() << "): unknown]";
    // Too few bytes print as the any-address inetAddr() gives for them.
    unsigned char b[INET_BYTES] = {0};
    // Also keeps a record without bytes, whose pointer is null, away from memcpy().
    if (descriptor.length() >= INET_BYTES)
        std::memcpy(b, descriptor.bytes(), sizeof b);
    unsigned int port = (static_cast<unsigned int>(b[PORT_AT]) << 8) | b[PORT_AT + 1];
    return out << "Addr[AF_INET: " << unsigned(b[ADDRESS_AT]) << '.' << unsigned(b[ADDRESS_AT + 1]) << '.'
               << unsigned(b[ADDRESS_AT + 2]) << '.' << unsigned(b[ADDRESS_AT + 3]) << ", " << port << "]";
}
