/*
 * Builds IPv4 socket addresses and compares them. Both forms of set rewrite family, size and all
 * the bytes before they fill in port and address, so an object can be set again without traces of
 * its former value. The port is converted between host and network order on its way in and out,
 * while the IPv4 address stays in network order throughout. The size decides how many bytes a
 * comparison covers.
 */
#include "ipc/addr.h"

#include "ipc/perror.h"
#include "platform/winerr.h"

#include <cstring>

Addr const Addr::any(0, 0);

// The left side's own family plays no part. With an INET_Addr on the left its override runs
// instead and goes by size and bytes.
int Addr::operator==(Addr const &other) const { return other.family() == 0; }

int Addr::operator!=(Addr const &other) const { return other.family() != 0; }

INET_Addr::INET_Addr() : Addr(win::WS_AF_INET, sizeof(win::sockaddr_in)) { clear(); }

INET_Addr::INET_Addr(INET_Addr const &other) : Addr(win::WS_AF_INET, sizeof(win::sockaddr_in)) {
    std::memcpy(&inetAddr_, &other.inetAddr_, sizeof inetAddr_);
}

INET_Addr &INET_Addr::operator=(INET_Addr const &other) {
    family_ = other.family_;
    size_ = other.size_;
    std::memcpy(&inetAddr_, &other.inetAddr_, sizeof inetAddr_);
    return *this;
}

INET_Addr::INET_Addr(unsigned short port, char const *host) : INET_Addr() {
    if (set(port, host) == -1)
        sockPerror("INET_Addr::INET_Addr");
}

INET_Addr::INET_Addr(unsigned short port, unsigned long address) : INET_Addr() {
    if (set(port, address) == -1)
        sockPerror("INET_Addr::INET_Addr");
}

INET_Addr::INET_Addr(void const *raw, int length) : INET_Addr() {
    // The bytes come from a peer: never more than the address holds.
    if (length < 0 || raw == nullptr)
        length = 0;
    if (length > static_cast<int>(sizeof inetAddr_))
        length = sizeof inetAddr_;
    // family_ stays 2 from the delegated constructor, whatever family the copied bytes name. A
    // length of 6 leaves the last 10 bytes zero.
    size_ = length;
    // memcpy must not be given a null source even for 0 bytes, hence the stand-by pointer.
    std::memcpy(&inetAddr_, raw ? raw : &inetAddr_, static_cast<size_t>(length));
}

void INET_Addr::clear() {
    std::memset(&inetAddr_, 0, sizeof inetAddr_);
}

int INET_Addr::set(unsigned short port, char const *host) {
    family_ = win::WS_AF_INET;
    size_ = sizeof inetAddr_;
    clear();
    inetAddr_.sin_family = win::WS_AF_INET;
    inetAddr_.sin_port = (win::htons)(port);
    if (host == nullptr) {
        win::WSASetLastError(win::WSAEFAULT);  // for the perror line
        return -1;
    }
    uint32_t address = win::inet_addr(host);
    // inet_addr gives 0xFFFFFFFF both for text it cannot read and for the broadcast address, so
    // the text itself has to settle which it was.
    if (address == win::WS_INADDR_NONE && std::strcmp(host, "255.255.255.255") != 0) {
        win::hostent *entry = win::gethostbyname(host);
        // The length is checked because exactly 4 bytes are copied below. Leaving here keeps the
        // address at the 0 that clear() wrote.
        if (entry == nullptr || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr ||
            entry->h_length != 4)
            return -1;
        std::memcpy(&address, entry->h_addr_list[0], 4);
    }
    inetAddr_.sin_addr.s_addr = address;
    return 0;
}

int INET_Addr::set(unsigned short port, unsigned long address) {
    family_ = win::WS_AF_INET;
    size_ = sizeof inetAddr_;
    clear();
    inetAddr_.sin_family = win::WS_AF_INET;
    inetAddr_.sin_port = (win::htons)(port);
    inetAddr_.sin_addr.s_addr = static_cast<uint32_t>(address);
    return 0;
}

char const *INET_Addr::hostName() const {
    win::hostent *entry = win::gethostbyaddr(reinterpret_cast<char const *>(&inetAddr_.sin_addr),
                                             4, win::WS_AF_INET);
    return entry ? entry->h_name : nullptr;
}

unsigned short INET_Addr::port() const { return (win::ntohs)(inetAddr_.sin_port); }

uint32_t INET_Addr::ipAddress() const { return inetAddr_.sin_addr.s_addr; }

win::sockaddr *INET_Addr::rawAddr() { return reinterpret_cast<win::sockaddr *>(&inetAddr_); }

win::sockaddr const *INET_Addr::rawAddr() const {
    return reinterpret_cast<win::sockaddr const *>(&inetAddr_);
}

int INET_Addr::operator==(Addr const &other) const {
    if (other.size() != size())
        return 0;
    if (size() == 0)
        return 1;
    // A plain Addr that was given size 16 still has no raw address and so compares unequal.
    win::sockaddr const *theirs = other.rawAddr();
    return theirs != nullptr && std::memcmp(theirs, &inetAddr_, static_cast<size_t>(size())) == 0;
}

int INET_Addr::operator!=(Addr const &other) const { return !(*this == other); }
