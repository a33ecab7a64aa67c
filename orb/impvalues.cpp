#include "orb/impvalues.h"

#include "orb/implementation.h"
#include "orb/stream.h"
#include "ipc/clocktime.h"

#include <cstring>

ORB_ostream &operator<<(ORB_ostream &out, ImpDescriptor const &d) {
    if (!out.writable())
        return out;
    out << static_cast<unsigned long>(d.id) << d.name << d.host << d.protocol
        << static_cast<unsigned short>(d.policy) << static_cast<long>(d.linger)
        << static_cast<long>(d.report) << static_cast<int>(d.maxInstances)
        << static_cast<int>(d.maxClients) << static_cast<unsigned short>(d.flags);
    return out;
}

ORB_istream &operator>>(ORB_istream &in, ImpDescriptor &d) {
    if (!in.readable())
        return in;
    // Each field through a local of its wire type, taken only when read.
    unsigned long id = 0;
    unsigned short policy = 0, flags = 0;
    long linger = 0, report = 0;
    int maxInstances = 0, maxClients = 0;
    if ((in >> id).good())
        d.id = static_cast<implemId_t>(id);
    in >> d.name >> d.host >> d.protocol;
    if ((in >> policy).good())
        d.policy = policy;
    if ((in >> linger).good())
        d.linger = static_cast<int32_t>(linger);
    if ((in >> report).good())
        d.report = static_cast<int32_t>(report);
    if ((in >> maxInstances).good())
        d.maxInstances = maxInstances;
    if ((in >> maxClients).good())
        d.maxClients = maxClients;
    if ((in >> flags).good())
        d.flags = flags;
    return in;
}

ServerStatistics::ServerStatistics()
    : implemId(0), startTime(Clock_Time::now().sec()), tcpFactor(0), tcpCount(0), udpCount(0) {}

ServerStatistics::ServerStatistics(Implementation const &implementation)
    : implemId(implementation.id()),
      protocol(implementation.protocol()),
      server(implementation.server()),
      startTime(Clock_Time::now().sec()),
      tcpFactor(0),
      tcpCount(0),
      udpCount(0) {}

double ServerStatistics::busyness() const {
    Clock_Time elapsed = Clock_Time::now() - Clock_Time(startTime, 0);
    int32_t seconds = elapsed.sec();
    if (seconds == 0)
        return 0.0;
    double r = 1.0 / seconds;
    // The exact bytes: a protocol text with more after a zero byte is not tcp.
    if (protocol.length() == 3 && std::memcmp(protocol, "tcp", 3) == 0)
        return r * tcpFactor * tcpCount * tcpCount;
    return r * udpCount * udpCount;
}

ORB_ostream &operator<<(ORB_ostream &out, ServerStatistics const &s) {
    if (!out.writable())
        return out;
    out << static_cast<unsigned long>(s.implemId) << s.protocol << s.server << static_cast<long>(s.startTime)
        << static_cast<int>(s.tcpFactor) << static_cast<long>(s.tcpCount) << static_cast<long>(s.udpCount);
    return out;
}

ORB_istream &operator>>(ORB_istream &in, ServerStatistics &s) {
    if (!in.readable())
        return in;
    unsigned long id = 0;
    long start = 0, tcpCount = 0, udpCount = 0;
    int factor = 0;
    if ((in >> id).good())
        s.implemId = static_cast<implemId_t>(id);
    in >> s.protocol >> s.server;
    if ((in >> start).good())
        s.startTime = static_cast<int32_t>(start);
    if ((in >> factor).good())
        s.tcpFactor = factor;
    if ((in >> tcpCount).good())
        s.tcpCount = static_cast<int32_t>(tcpCount);
    if ((in >> udpCount).good())
        s.udpCount = static_cast<int32_t>(udpCount);
    return in;
}
