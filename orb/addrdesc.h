#pragma once

#include "ipc/addr.h"

#include <cstdint>
#include <iosfwd>
#include <memory>

class ORB_istream;
class ORB_ostream;

// Where a server listens, as brokers send it: an address family and the
// raw bytes of a socket address of that family. For family 2 the bytes are
// a sockaddr_in as the sending machine laid it out: bytes 0-1 its family in
// that machine's byte order (not read here), 2-3 the port and 4-7 the IPv4
// address, both in network order, then zeros.
class AddrDescriptor {
public:
    enum { INET_FAMILY = 2, MAX_BYTES = 110 };

    // Family 0, no bytes.
    AddrDescriptor();
    // The family, size and raw bytes of a socket address; a plain Addr has
    // no bytes.
    explicit AddrDescriptor(Addr const &addr);
    // Copies start without a cached address of their own.
    AddrDescriptor(AddrDescriptor const &other);
    AddrDescriptor &operator=(AddrDescriptor const &other);
    ~AddrDescriptor();

    int family() const { return family_; }
    int length() const { return length_; }
    // length() bytes; null when there are none.
    unsigned char const *bytes() const { return bytes_.get(); }

    // The Internet address the bytes give, built on first demand and kept
    // until the bytes change. Any other family, or family 2 with fewer
    // than the 8 bytes that hold port and address, gives the shared
    // Addr::any: an address nobody connects to, rather than one made up of
    // bytes that are not there.
    Addr const &inetAddr() const;

private:
    friend ORB_istream &operator>>(ORB_istream &in, AddrDescriptor &descriptor);
    void copyBytes(unsigned char const *bytes, int length);

    int32_t family_;
    int32_t length_;
    std::unique_ptr<unsigned char[]> bytes_;
    // Built from bytes_ by inetAddr() when cached_ is set.
    mutable INET_Addr inet_;
    mutable bool cached_;
};

// The family, then the bytes as counted bytes. The reader drops what the
// record held; a count above 110 bytes fails the stream and leaves the
// record without bytes.
ORB_ostream &operator<<(ORB_ostream &out, AddrDescriptor const &descriptor);
ORB_istream &operator>>(ORB_istream &in, AddrDescriptor &descriptor);

// "Addr[AF_INET: 10.1.2.3, 7000]" for family 2, "Addr[(5): unknown]" for
// any other; nothing on a text stream that is not good.
std::ostream &operator<<(std::ostream &out, AddrDescriptor const &descriptor);
