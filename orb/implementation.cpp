#include "orb/implementation.h"

#include "orb/addrdesc.h"
#include "orb/brokerid.h"
#include "orb/orbmsgs.h"
#include "orb/proxy.h"
#include "base/exchandler.h"
#include "base/message.h"
#include "base/msgids.h"
#include "environ/ubenv.h"
#include "environ/varnames.h"
#include "environ/vyvar.h"
#include "ipc/addr.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A broker's answer is outside input. One of another family or too short
// has no socket address at all; port 0 reaches nobody, and the any-address
// would quietly reach this host instead of the one asked about.
bool usableServerAddress(Addr const &address) {
    INET_Addr const *inet = dynamic_cast<INET_Addr const *>(&address);
    return inet != nullptr && inet->port() != 0 && inet->ipAddress() != 0;
}

ImplementationSupport *support_ = nullptr;

bool sameText(String const &a, String const &b) {
    return a.length() == b.length() && std::memcmp(a, b, a.length()) == 0;
}

VyEnvironment *environment() {
    return VyUBEnvironment::instance();
}

void recordNumber(char const *variable, String const &context, long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld", value);
    environment()->set(String(variable), context, String(text), VyVar::PW);
}

}  // namespace

ImplementationSupport::~ImplementationSupport() = default;

ImplementationSupport *ImplementationSupport::instance() {
    return support_;
}

ImplementationSupport *ImplementationSupport::setInstance(ImplementationSupport *support) {
    ImplementationSupport *previous = support_;
    support_ = support;
    return previous;
}

// ---- Implementation

Implementation::Implementation(ImpDescriptor const &d)
    : id_(d.id), name_(d.name), host_(d.host), protocol_(d.protocol), policy_(d.policy),
      linger_(d.linger), report_(d.report), maxInstances_(d.maxInstances),
      maxClients_(d.maxClients), flags_(d.flags), parameters_(this) {}

Implementation::~Implementation() = default;

String Implementation::getParameter(String const &name) {
    return parameters_.get(name);
}

int Implementation::changeParameter(String const &name, String const &value) {
    return parameters_.set(name, value);
}

Clock_Time Implementation::timeout() const {
    VyVar *var = environment()->get(String(Vy_orb_timeout), host());
    if (var == nullptr)
        return defaultTimeout();
    int savedErrno = errno;
    errno = 0;
    long long n = std::strtoll(var->value, nullptr, 10);
    bool overflow = errno == ERANGE || n / 1000 < INT32_MIN || n / 1000 > INT32_MAX;
    errno = savedErrno;
    if (overflow) {
        ExceptionHandler::instance()->raise(ERROR, CUST_MSG_BAD_NUMBER);
        return defaultTimeout();
    }
    if (n == 0)
        return defaultTimeout();
    return Clock_Time(int32_t(n / 1000), int32_t(n % 1000) * 1000);
}

Clock_Time Implementation::setTimeout(Clock_Time const &t) {
    Clock_Time previous = timeout();
    recordNumber(Vy_orb_timeout, host(), t.usec() / 1000 + static_cast<long long>(t.sec()) * 1000);
    return previous;
}

void Implementation::setLinger(int linger) {
    linger_ = linger;
    recordNumber(Vy_orb_linger, name_, linger);
}

void Implementation::setReport(int report) {
    report_ = report;
    recordNumber(Vy_orb_report, name_, report);
}

void Implementation::setMaxInstances(int maxInstances) {
    maxInstances_ = maxInstances;
    recordNumber(Vy_orb_maxinstances, name_, maxInstances);
}

void Implementation::setMaxClients(int maxClients) {
    maxClients_ = maxClients;
    recordNumber(Vy_orb_maxclients, name_, maxClients);
}

// ---- RemoteImp

RemoteImp::RemoteImp(ImpDescriptor const &descriptor) : Implementation(descriptor) {
    VyEnvironment *env = environment();
    if (VyVar *var = env->get(String(Vy_protocol), name_))
        protocol_ = var->value;
    if (!hostFixed())
        if (VyVar *var = env->get(String(Vy_imphost), name_))
            host_ = var->value;
    if (VyVar *var = env->get(String(Vy_orb_linger), name_))
        linger_ = var->intValue();
    if (VyVar *var = env->get(String(Vy_orb_report), name_))
        report_ = var->intValue();
    if (VyVar *var = env->get(String(Vy_orb_maxinstances), name_))
        maxInstances_ = var->intValue();
    if (VyVar *var = env->get(String(Vy_orb_maxclients), name_))
        maxClients_ = var->intValue();
}

int RemoteImp::setHost(String const &host) {
    if (sameText(host, host_))
        return 0;
    if (hostFixed()) {
        // The refusal message of a request serves here too, as a warning.
        ExceptionHandler::instance()->raise(WARNING, ORB_MSG_REFUSED);
        return 0;
    }
    host_ = host;
    if (environment()->set(String(Vy_imphost), name_, host, VyVar::PW) < 0)
        ExceptionHandler::instance()->raise(WARNING, GEN_MSG_VARIABLE_NOT_SET) << Vy_imphost;
    return 0;
}

int RemoteImp::setProtocol(String const &protocol) {
    if (sameText(protocol, protocol_))
        return 0;
    protocol_ = protocol;
    if (environment()->set(String(Vy_protocol), name_, protocol, VyVar::PW) < 0)
        ExceptionHandler::instance()->raise(WARNING, GEN_MSG_VARIABLE_NOT_SET) << Vy_protocol;
    return 0;
}

ServerConnection *RemoteImp::connect(OBID const &target, methId_t method, String const &host) {
    ExceptionHandler *handler = ExceptionHandler::instance();
    String proto = protocol();
    String where = host.isEmpty() ? this->host() : host;
    // Checked first: a protocol we cannot speak is not worth a question to
    // the broker.
    if (!sameText(proto, String("tcp")) && !sameText(proto, String("udp")))
        return nullptr;
    ImplementationSupport *support = ImplementationSupport::instance();
    INET_Addr brokerAddress;
    AddrDescriptor serverAddress;
    Addr const *address = &brokerAddress;
    if (target.compare(ORB_brokerIdentity()) == 0) {
        int port = ORB_brokerPort(where, proto);
        if (port < 0 || brokerAddress.set(static_cast<unsigned short>(port), where) == -1) {
            handler->raise(ERROR, ORB_MSG_NO_PORT) << ORB_BROKER_NAME << where;
            return nullptr;
        }
    } else {
        if (support == nullptr ||
            support->getAddrFor(where, target, method, proto, serverAddress) < 0) {
            handler->raise(ERROR, ORB_MSG_UNKNOWN_IMPLEMENTATION);
            return nullptr;
        }
        address = &serverAddress.inetAddr();
        // As for an answer with no socket address at all: no connection,
        // and the request reports that it has none.
        if (!usableServerAddress(*address))
            return nullptr;
    }
    if (support == nullptr) {
        handler->raise(ERROR, ORB_MSG_NO_CONNECTION);
        return nullptr;
    }
    // Counted only now: a message that came with the broker's answer says
    // nothing about the connection.
    unsigned int before = handler->count();
    ServerConnection *made = support->makeConnection(*this, proto, *address);
    if (made != nullptr && handler->count() > before) {
        support->destroyConnection(made);
        return nullptr;
    }
    return made;
}

// ---- SharedImplementation

SharedImplementation::SharedImplementation(ImpDescriptor const &descriptor)
    : RemoteImp(descriptor), connection_(nullptr) {}

SharedImplementation::~SharedImplementation() {
    ServerConnection *c = connection_;
    connection_ = nullptr;  // its closing calls back here
    if (c != nullptr && ImplementationSupport::instance() != nullptr)
        ImplementationSupport::instance()->destroyConnection(c);
}

void SharedImplementation::registerProxy(ORB_proxy *proxy) {
    if (connection_ != nullptr && ImplementationSupport::instance() != nullptr)
        ImplementationSupport::instance()->registerProxy(connection_, proxy);
}

void SharedImplementation::connectionClosed(ServerConnection *connection) {
    if (connection_ == connection)
        connection_ = nullptr;
}

ServerConnection *SharedImplementation::connection(OBID const &target, methId_t method,
                                                   String const &) {
    if (connection_ == nullptr)
        connection_ = connect(target, method, emptyString);
    return connection_;
}

// ---- ObjectImplementation

ObjectImplementation::ObjectImplementation(ImpDescriptor const &descriptor)
    : RemoteImp(descriptor) {}

ObjectImplementation::~ObjectImplementation() {
    // Taken out first: each connection's closing calls back here. Objects
    // that share a connection must not see it destroyed twice.
    std::vector<ObjServAssoc> held;
    held.swap(associations_);
    std::vector<ServerConnection *> destroyed;
    ImplementationSupport *support = ImplementationSupport::instance();
    for (ObjServAssoc const &a : held) {
        if (a.connection == nullptr || support == nullptr ||
            std::find(destroyed.begin(), destroyed.end(), a.connection) != destroyed.end())
            continue;
        destroyed.push_back(a.connection);
        support->destroyConnection(a.connection);
    }
}

void ObjectImplementation::registerProxy(ORB_proxy *proxy) {
    for (ObjServAssoc const &a : associations_)
        if (a.object == proxy->identity()) {
            if (a.connection != nullptr && ImplementationSupport::instance() != nullptr)
                ImplementationSupport::instance()->registerProxy(a.connection, proxy);
            return;
        }
}

void ObjectImplementation::connectionClosed(ServerConnection *connection) {
    associations_.erase(std::remove_if(associations_.begin(), associations_.end(),
                                       [connection](ObjServAssoc const &a) {
                                           return a.connection == connection;
                                       }),
                        associations_.end());
}

ServerConnection *ObjectImplementation::connection(OBID const &target, methId_t method,
                                                   String const &) {
    auto find = [this, &target]() {
        return std::find_if(associations_.begin(), associations_.end(),
                            [&target](ObjServAssoc const &a) { return a.object == target; });
    };
    auto it = find();
    if (it != associations_.end() && it->connection != nullptr)
        return it->connection;
    if (it == associations_.end())
        associations_.push_back({target, nullptr});
    String objectHost;
    bool located = true;
    // The name server's own objects are not looked up with the name server:
    // an unshared name server would ask itself for ever.
    if (target.compare(ORB_nameServerIdentity()) != 0) {
        ImplementationSupport *support = ImplementationSupport::instance();
        located = support != nullptr && support->getObjectHost(target, objectHost) >= 0;
    }
    ServerConnection *made = located ? connect(target, method, objectHost) : nullptr;
    // The questions above are requests of their own and may have changed
    // the list, or connected this very object: look again. A connection a
    // nested request made is the answer, whatever these questions gave.
    it = find();
    if (it != associations_.end() && it->connection != nullptr) {
        if (made != nullptr)
            ImplementationSupport::instance()->destroyConnection(made);
        return it->connection;
    }
    if (!located)
        return nullptr;
    if (it == associations_.end())
        associations_.push_back({target, made});
    else
        it->connection = made;
    return made;
}

// ---- BrokerImplementation

BrokerImplementation::BrokerImplementation(ImpDescriptor const &descriptor)
    : RemoteImp(descriptor), connections_(&hostOf, 0, 1) {}

BrokerImplementation::~BrokerImplementation() {
    // Each entry leaves the index before its connection goes, and the walk
    // starts again from the first entry each time: a dying connection
    // calls back into connectionClosed, which must find nothing of it.
    ImplementationSupport *support = ImplementationSupport::instance();
    for (;;) {
        BrokerConnection *entry = IndexIter<BrokerConnection, String>(connections_).current();
        if (entry == nullptr)
            break;
        // A lone index always gives up a value it holds.
        if (connections_.removeAll(entry) == nullptr) {
            assert(false);
            break;
        }
        if (entry->connection != nullptr && support != nullptr)
            support->destroyConnection(entry->connection);
        delete entry;
    }
}

void BrokerImplementation::connectionClosed(ServerConnection *connection) {
    // An entry still waiting for its connection holds null, and is not
    // the one closing.
    if (connection == nullptr)
        return;
    for (IndexIter<BrokerConnection, String> it(connections_); it.current() != nullptr; it.next()) {
        BrokerConnection *entry = it.current();
        if (entry->connection == connection) {
            if (connections_.removeAll(entry) != nullptr)
                delete entry;
            else
                entry->connection = nullptr;  // never left behind dangling
            return;
        }
    }
}

ServerConnection *BrokerImplementation::connection(OBID const &target, methId_t method,
                                                   String const &host) {
    BrokerConnection *entry = connections_.lookup(host);
    if (entry != nullptr)
        return entry->connection;
    // Entered before the connection is tried: a request made while
    // connecting finds the entry and gets null rather than a second
    // connection. The entry stays put whatever those requests do, since
    // only its own connection's closing takes it out.
    entry = new BrokerConnection{host, nullptr};
    if (connections_.insertAll(entry) != 0) {
        // No node for it: this call still gets its connection, which then
        // has no owner here and goes only when it breaks.
        delete entry;
        return connect(target, method, host);
    }
    entry->connection = connect(target, method, host);
    return entry->connection;
}

// ---- making one

std::unique_ptr<Implementation> ORB_makeImplementation(ImpDescriptor const &descriptor) {
    switch (descriptor.policy) {
    case POLICY_SHARED:
    case POLICY_EXTERNAL:
        return std::unique_ptr<Implementation>(new SharedImplementation(descriptor));
    case POLICY_UNSHARED:
        return std::unique_ptr<Implementation>(new ObjectImplementation(descriptor));
    case POLICY_BROKER:
        return std::unique_ptr<Implementation>(new BrokerImplementation(descriptor));
    case POLICY_PERMETHOD:
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_PERMETHOD);
        return nullptr;
    default:
        return nullptr;
    }
}
