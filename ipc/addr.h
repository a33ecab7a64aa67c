#pragma once

#include "platform/winsock.h"

#include <cstdint>

// A socket address of some family. A plain Addr has no raw address; the
// shared Addr::any (family 0, size 0) stands for "no address" and is
// recognised by identity, not by value: SOCK_Connect binds or connects only
// for addresses that are not that very object.
class Addr {
public:
    constexpr Addr(int family = 0, int size = 0) : family_(family), size_(size) {}

    // The raw socket address, size() bytes; null for a plain Addr.
    virtual win::sockaddr *rawAddr() { return nullptr; }
    virtual win::sockaddr const *rawAddr() const { return nullptr; }
    // A plain Addr equals whatever has family 0.
    virtual int operator==(Addr const &other) const;
    virtual int operator!=(Addr const &other) const;

    int family() const { return family_; }
    int size() const { return size_; }
    void setFamily(int family) { family_ = family; }
    void setSize(int size) { size_ = size; }

    // Made before main (constant-initialised), never changed.
    static Addr const any;

protected:
    int32_t family_;
    int32_t size_;
};

// An Internet address: the 16-byte sockaddr_in (family 2, port and IPv4
// address in network order, 8 zero bytes).
class INET_Addr : public Addr {
public:
    // Family 2, size 16, every byte zero.
    INET_Addr();
    INET_Addr(INET_Addr const &other);
    INET_Addr &operator=(INET_Addr const &other);
    // Port in host order, host as dotted text or name; on failure the perror
    // line "INET_Addr::INET_Addr" (the address is then 0).
    INET_Addr(unsigned short port, char const *host);
    // Port in host order, IPv4 address in network order.
    INET_Addr(unsigned short port, unsigned long address);
    // Raw bytes of a socket address, as a peer sent them: size = length,
    // that many bytes copied. A length beyond 16 copies 16 (size 16); a
    // negative one copies none.
    INET_Addr(void const *raw, int length);

    // Dotted decimal first; a text that does not read as one (other than
    // "255.255.255.255" itself, which is the broadcast address) is looked up
    // as a host name, whose first address is taken. -1 when the name is not
    // known (port and family kept, address 0), else 0.
    int set(unsigned short port, char const *host);
    // 0 stays 0, IP's any-address. Always 0.
    int set(unsigned short port, unsigned long address);

    // The host's name by reverse look-up, or null; the text lives until the
    // next look-up.
    char const *hostName() const;

    unsigned short port() const;      // host order
    uint32_t ipAddress() const;       // network order

    win::sockaddr *rawAddr() override;
    win::sockaddr const *rawAddr() const override;
    // The same size and the same bytes over that size.
    int operator==(Addr const &other) const override;
    int operator!=(Addr const &other) const override;

private:
    void clear();

    win::sockaddr_in inetAddr_;
};
