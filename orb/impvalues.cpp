/*
 * Puts server descriptors and load records on the ORB streams, reads them back, and rates a
 * server's load. Each writer and its reader form a pair that must name the same fields in the same
 * order with the same wire types, since nothing in the data marks where a field begins. The
 * readers fill the object in place, so after a failure it can hold a mix of new and old fields.
 */
#include "orb/impvalues.h"

#include "orb/implementation.h"
#include "orb/stream.h"
#include "ipc/clocktime.h"

#include <cstring>

namespace {

// A field read through a local of its wire type, and taken only when the
// read succeeded: a failed read leaves the field as it was.
template <class Wire, class Field>
void readAs(ORB_istream &in, Field &field) {
    // The stream's operator needs a variable of exactly the wire type; an int32_t field cannot
    // bind to a long reference, for example.
    Wire wire = 0;
    if ((in >> wire).good())
        field = static_cast<Field>(wire);
}

}  // namespace

ORB_ostream &operator<<(ORB_ostream &out, ImpDescriptor const &d) {
    if (!out.writable())
        return out;
    // The casts select the stream operator and so the wire form; changing one means changing the
    // matching readAs below.
    out << static_cast<unsigned long>(d.id) << d.name << d.host << d.protocol
        << static_cast<unsigned short>(d.policy) << static_cast<long>(d.linger)
        << static_cast<long>(d.report) << static_cast<int>(d.maxInstances)
        << static_cast<int>(d.maxClients) << static_cast<unsigned short>(d.flags);
    return out;
}

ORB_istream &operator>>(ORB_istream &in, ImpDescriptor &d) {
    if (!in.readable())
        return in;
    readAs<unsigned long>(in, d.id);
    in >> d.name >> d.host >> d.protocol;
    readAs<unsigned short>(in, d.policy);
    readAs<long>(in, d.linger);
    readAs<long>(in, d.report);
    readAs<int>(in, d.maxInstances);
    readAs<int>(in, d.maxClients);
    readAs<unsigned short>(in, d.flags);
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
    // Guards the division below.
    if (seconds == 0)
        return 0.0;
    // Divides once by the time, while the count is squared: factor 2 and 5 tcp calls over 10 s
    // give 0.1 * 2 * 5 * 5 = 5.0. Starting from the double keeps the products out of integer
    // arithmetic, where large counts could overflow.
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
    readAs<unsigned long>(in, s.implemId);
    in >> s.protocol >> s.server;
    // Replaces the construction time, so busyness() then measures from the sender's start.
    readAs<long>(in, s.startTime);
    readAs<int>(in, s.tcpFactor);
    readAs<long>(in, s.tcpCount);
    readAs<long>(in, s.udpCount);
    return in;
}
