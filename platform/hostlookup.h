#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The one road from a host name to its IPv4 addresses, for the Windows
// Sockets look-up and for the system's own host address (Vy_Host): every
// ORB connection asks for both, and each question sent to the resolver
// reads its files anew (or asks a name server). A name once found is
// answered from memory for the rest of the process, since the hosts of a
// suite do not move while one of its programs runs; a name not found is
// not kept, so a name server that did not answer is asked again. A run
// meets a handful of names: past HOST_NAMES_KEPT a new name is asked of
// the resolver each time.
namespace platform {

constexpr size_t HOST_NAMES_KEPT = 16;

// 0 with the canonical name and the addresses (network order, each once,
// in the resolver's order, at least one); else getaddrinfo's code (EAI_*,
// errno set for EAI_SYSTEM), or EAI_NODATA where the host has it
// (EAI_NONAME elsewhere) when the name has no IPv4 address. canon and addresses are left alone on failure.
int lookUpHost(char const *name, std::string &canon, std::vector<uint32_t> &addresses);

}  // namespace platform
