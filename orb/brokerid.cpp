/*
 * Supplies what a client must know before it can ask the broker anything: the two well-known
 * identities, the broker's descriptor and its port.
 */
#include "orb/brokerid.h"

#include "orb/orbmsgs.h"
#include "base/exchandler.h"
#include "base/message.h"
#include "environ/host.h"
#include "environ/ubenv.h"
#include "environ/varnames.h"
#include "environ/vyvar.h"
#include "platform/winsock.h"

#include <cassert>
#include <cerrno>
#include <cstdlib>

namespace {

// A fixed identity text of this system: it always parses.
OBID parseWellKnown(char const *text) {
    OBID id;
    int rc = id.fromString(String(text));
    assert(rc == 0);
    (void)rc;
    return id;
}

}  // namespace

OBID const &ORB_brokerIdentity() {
    // Parsed once, on the first call; the reference stays good until the process ends.
    static OBID const broker = parseWellKnown("Broker:UVyGGcC6BrV8AAAAAAAEAAQAAAAAA");
    return broker;
}

OBID const &ORB_nameServerIdentity() {
    static OBID const nameServer = parseWellKnown("NameServer:UwAnILC.pcrIAAAAAAAIAAQAAAAAA");
    return nameServer;
}

ImpDescriptor ORB_brokerDescriptor() {
    ImpDescriptor d;
    // Taken from the identity, so descriptor and identity cannot disagree about the id.
    d.id = ORB_brokerIdentity().implem();
    d.name = ORB_BROKER_NAME;
    d.host = "localhost";
    d.protocol = "udp";
    d.policy = POLICY_BROKER;
    d.linger = 1;
    d.report = -1;
    d.maxInstances = 0;
    d.maxClients = 0;
    d.flags = 0;
    return d;
}

int ORB_brokerPort(String const &host, String const &protocol) {
    ExceptionHandler *handler = ExceptionHandler::instance();
    // A variable that is set decides alone: a bad value gives -1 and the services database is not
    // tried.
    if (VyVar *var = VyUBEnvironment::instance()->get(String(Vy_brokerport), host)) {
        char const *text = var->value;
        char *end = nullptr;
        int savedErrno = errno;
        // strtol sets errno on overflow but does not clear it, so an old ERANGE would condemn a
        // good port. The caller's value is put back afterwards.
        errno = 0;
        long port = std::strtol(text, &end, 10);
        bool bad = end == text || errno == ERANGE || port < 1 || port > 65535;
        errno = savedErrno;
        if (bad) {
            handler->raise(ERROR, ORB_MSG_NO_PORT) << ORB_BROKER_NAME << host;
            return -1;
        }
        return int(port);
    }
    // s_port is in network byte order: on a little-endian host 0x3412 becomes port 0x1234.
    if (win::servent *service = win::getservbyname(ORB_BROKER_NAME, protocol))
        return (win::ntohs)(static_cast<win::u_short>(service->s_port));
    Vy_Host self;
    handler->raise(FATAL, ORB_MSG_NO_PORT) << ORB_BROKER_NAME << (self.name() != nullptr ? self.name() : "");
    return -1;
}
