// The two members of BrokerImplemServer_proxy that are no remote methods;
// the description declares them, the rest of the class is generated.
#include "orb/brokerimplserver.h"

#include "orb/admin.h"
#include "orb/brokerimplem.h"
#include "orb/brokerproxy.h"
#include "orb/nameserver.h"
#include "base/string.h"

// The name server knows the broker of every host. Without an
// administration there is no name server to ask: asking never makes one,
// since a new administration would displace the router in place. A failed
// host() still asks for the empty host name, as the calls report their
// own failures; a failed findBroker answers the nil identity, which gives
// the empty handle.
BrokerProxy BrokerImplemServer_proxy::broker() {
    ORB_admin *admin = ORB_admin::current();
    if (admin == nullptr)
        return BrokerProxy();
    NameServer names = admin->nameServer();
    if (names.isNil())
        return BrokerProxy();
    String hostName = host();
    return BrokerProxy(names->findBroker(hostName));
}

// The broker's record of this server; nothing is asked of a server whose
// broker is not known.
BrokerImplem BrokerImplemServer_proxy::implementation() {
    BrokerProxy b = broker();
    if (b.isNil())
        return BrokerImplem();
    return b->findImplementation(implemId());
}
