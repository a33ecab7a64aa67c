/*
 * Resolves a host name to a canonical name and its distinct IPv4 addresses, keeping what it finds.
 * lookUpHost searches the kept list under keptLock, lets go of the lock while the resolver runs so
 * that other threads need not wait, and takes it again to add the result.
 */
#include "platform/hostlookup.h"

#include <cstring>
#include <mutex>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform {
namespace {

// A name the resolver knows without an IPv4 address.
#ifdef EAI_NODATA
int const NOT_IPV4 = EAI_NODATA;
#else
int const NOT_IPV4 = EAI_NONAME;
#endif

struct KeptHost {
    std::string asked;
    std::string canon;
    std::vector<uint32_t> addresses;
};

// Connections are made on any thread.
std::mutex keptLock;

// The vector is built at first use. Callers hold keptLock for as long as they use the reference.
std::vector<KeptHost> &keptHosts() {
    static std::vector<KeptHost> kept;
    return kept;
}

}  // namespace

int lookUpHost(char const *name, std::string &canon, std::vector<uint32_t> &addresses) {
    {
        std::lock_guard<std::mutex> guard(keptLock);
        for (KeptHost const &k : keptHosts())
            if (k.asked == name) {
                canon = k.canon;
                addresses = k.addresses;
                return 0;
            }
    }
    ::addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    ::addrinfo *res = nullptr;
    int rc = ::getaddrinfo(name, nullptr, &hints, &res);
    if (rc != 0)
        return rc;
    // getaddrinfo puts the canonical name in the first result only; without one, the name asked
    // stands in.
    KeptHost found{name, res->ai_canonname ? res->ai_canonname : name, {}};
    for (::addrinfo *p = res; p != nullptr; p = p->ai_next) {
        if (p->ai_family != AF_INET || p->ai_addr == nullptr)
            continue;
        uint32_t a = reinterpret_cast<::sockaddr_in *>(p->ai_addr)->sin_addr.s_addr;
        bool seen = false;
        for (uint32_t b : found.addresses)
            seen = seen || b == a;
        if (!seen)
            found.addresses.push_back(a);
    }
    ::freeaddrinfo(res);
    if (found.addresses.empty())
        return NOT_IPV4;
    // Copied before found is moved into the kept list, which leaves its contents unspecified.
    canon = found.canon;
    addresses = found.addresses;
    std::lock_guard<std::mutex> guard(keptLock);
    if (keptHosts().size() < HOST_NAMES_KEPT)
        keptHosts().push_back(std::move(found));
    return 0;
}

}  // namespace platform
