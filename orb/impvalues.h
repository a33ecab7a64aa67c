#pragma once

// The values about implementations that travel: the ids, the policy, the
// broker's descriptor of a server and the record of a server's load.

#include "orb/obid.h"
#include "base/string.h"

#include <cstdint>

class Implementation;
class ORB_istream;
class ORB_ostream;

// The implementation number in the high 16 bits, the version in the low.
typedef uint32_t implemId_t;
typedef unsigned long methId_t;

// How a server's objects map onto connections. The values travel.
enum Policy : int32_t {
    POLICY_SHARED = 0,     // one connection for all objects
    POLICY_UNSHARED = 1,   // one per object, its host from the name server
    POLICY_PERMETHOD = 2,  // refused
    POLICY_EXTERNAL = 3,   // as shared
    POLICY_BROKER = 4,     // one per host: the brokers
};

// A server implementation as the broker describes it.
struct ImpDescriptor {
    enum { HOST_FIXED = 1 };  // bit of flags: the client may not move it

    implemId_t id = 0;
    String name;
    String host;
    String protocol;
    uint16_t policy = 0;
    int32_t linger = 0;
    int32_t report = 0;
    int32_t maxInstances = 0;
    int32_t maxClients = 0;
    uint16_t flags = 0;
};

// The wire form, fields in the order above (id an unsigned long, the
// policy and flags unsigned shorts, linger and report longs, the limits
// ints). Nothing is done on a stream that is not writable or readable; a
// failed field fails the stream and the fields after it stay as they were.
ORB_ostream &operator<<(ORB_ostream &out, ImpDescriptor const &descriptor);
ORB_istream &operator>>(ORB_istream &in, ImpDescriptor &descriptor);

// The record of a server's load that travels to the broker (its method 7):
// the implementation's id, protocol and server identity, when it was made
// (clock seconds) and the calls counted since.
struct ServerStatistics {
    // Empty texts and the nil identity.
    ServerStatistics();
    explicit ServerStatistics(Implementation const &implementation);

    // 0.0 within the first second; else the count per elapsed second
    // squared, times the factor for tcp.
    double busyness() const;

    implemId_t implemId;
    String protocol;
    OBID server;
    int32_t startTime;
    int32_t tcpFactor;
    int32_t tcpCount;
    int32_t udpCount;
};

// Fields in the order above: the id an unsigned long, the time and the two
// counts longs, the factor an int.
ORB_ostream &operator<<(ORB_ostream &out, ServerStatistics const &statistics);
ORB_istream &operator>>(ORB_istream &in, ServerStatistics &statistics);
