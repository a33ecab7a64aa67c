#include "orb/implementation.h"

#include "orb/addrdesc.h"
#include "orb/admin.h"
#include "orb/orbmsgs.h"
#include "orb/proxy.h"
#include "orb/stream.h"
#include "base/exchandler.h"
#include "base/message.h"
#include "base/msgids.h"
#include "environ/host.h"
#include "environ/ubenv.h"
#include "environ/varnames.h"
#include "environ/vyvar.h"
#include "ipc/addr.h"
#include "platform/winsock.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char const BROKER_NAME[] = "qv_broker";

char const *const policyNames[] = {"shared", "unshared", "permethod", "external", "broker"};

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

// A fixed identity text of this system: it always parses.
OBID parseWellKnown(char const *text) {
    OBID id;
    int rc = id.fromString(String(text));
    assert(rc == 0);
    (void)rc;
    return id;
}

void recordNumber(char const *variable, String const &context, long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld", value);
    environment()->set(String(variable), context, String(text), VyVar::PW);
}

}  // namespace

namespace {

// The implementation of the id as the administration finds or makes it;
// null (with 120032) when there is none.
Implementation *implementationOf(implemId_t id) {
    ORB_admin *admin = ORB_admin::current();
    if (admin == nullptr) {
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_UNKNOWN_IMPLEMENTATION);
        return nullptr;
    }
    return admin->implementation(id);
}

}  // namespace

String const ImplementationDef::defaultProtocol("default");

namespace {

// What the implementation of the id answers, or the failure value when
// there is none.
template <class Result, class Ask>
Result askImplementation(implemId_t id, Result failure, Ask ask) {
    Implementation *imp = implementationOf(id);
    return imp != nullptr ? ask(*imp) : failure;
}

}  // namespace

String ImplementationDef::name() const {
    return askImplementation(id_, String(), [](Implementation &i) { return i.name(); });
}

String ImplementationDef::host() const {
    return askImplementation(id_, String(), [](Implementation &i) { return i.host(); });
}

String ImplementationDef::protocol() const {
    return askImplementation(id_, String(), [](Implementation &i) { return i.protocol(); });
}

int ImplementationDef::linger() const {
    return askImplementation(id_, -1, [](Implementation &i) { return i.linger(); });
}

int ImplementationDef::report() const {
    return askImplementation(id_, -1, [](Implementation &i) { return i.report(); });
}

int ImplementationDef::maxInstances() const {
    return askImplementation(id_, -1, [](Implementation &i) { return i.maxInstances(); });
}

int ImplementationDef::maxClients() const {
    return askImplementation(id_, -1, [](Implementation &i) { return i.maxClients(); });
}

int ImplementationDef::setHost(String const &host) {
    return askImplementation(id_, -1, [&host](Implementation &i) { return i.setHost(host); });
}

int ImplementationDef::setProtocol(String const &protocol) {
    return askImplementation(id_, -1, [&protocol](Implementation &i) { return i.setProtocol(protocol); });
}

int ImplementationDef::setLinger(int linger) {
    return askImplementation(id_, -1, [linger](Implementation &i) {
        i.setLinger(linger);
        return 0;
    });
}

int ImplementationDef::setReport(int report) {
    return askImplementation(id_, -1, [report](Implementation &i) {
        i.setReport(report);
        return 0;
    });
}

int ImplementationDef::setMaxInstances(int maxInstances) {
    return askImplementation(id_, -1, [maxInstances](Implementation &i) {
        i.setMaxInstances(maxInstances);
        return 0;
    });
}

int ImplementationDef::setMaxClients(int maxClients) {
    return askImplementation(id_, -1, [maxClients](Implementation &i) {
        i.setMaxClients(maxClients);
        return 0;
    });
}

std::unique_ptr<ImplementationDef> ImplementationDef::find(implemId_t id, String const &protocol) {
    Implementation *imp = implementationOf(id);
    if (imp == nullptr)
        return nullptr;
    if (&protocol != &defaultProtocol && imp->setProtocol(protocol) != 0)
        return nullptr;
    return std::unique_ptr<ImplementationDef>(new ImplementationDef(id));
}

std::unique_ptr<ImplementationDef> ImplementationDef::find(String const &name, unsigned short version,
                                                           String const &protocol) {
    ORB_admin *admin = ORB_admin::current();
    Implementation *imp = admin != nullptr ? admin->implementationByName(name) : nullptr;
    if (imp == nullptr)
        return nullptr;
    if (version != 0 && version != (imp->id() & 0xffffu))
        return nullptr;
    return find(imp->id(), protocol);
}

std::unique_ptr<ImplementationDef> ImplementationDef::find(unsigned short implementation, unsigned short version,
                                                           String const &protocol) {
    return find((static_cast<implemId_t>(implementation) << 16) | version, protocol);
}

int ImplementationDef::policyName(int policy, String &name) {
    if (policy < 0 || policy >= int(sizeof policyNames / sizeof policyNames[0])) {
        name = "<bad policy>";
        return -1;
    }
    name = policyNames[policy];
    return 0;
}

int ImplementationDef::policyFromName(String const &name, int &policy) {
    for (int i = 0; i < int(sizeof policyNames / sizeof policyNames[0]); ++i)
        if (sameText(name, String(policyNames[i]))) {
            policy = i;
            return 0;
        }
    return -1;
}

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

OBID const &ORB_brokerIdentity() {
    static OBID const broker = parseWellKnown("Broker:UVyGGcC6BrV8AAAAAAAEAAQAAAAAA");
    return broker;
}

OBID const &ORB_nameServerIdentity() {
    static OBID const nameServer = parseWellKnown("NameServer:UwAnILC.pcrIAAAAAAAIAAQAAAAAA");
    return nameServer;
}

ImpDescriptor ORB_brokerDescriptor() {
    ImpDescriptor d;
    d.id = ORB_brokerIdentity().implem();
    d.name = BROKER_NAME;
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
    if (VyVar *var = environment()->get(String(Vy_brokerport), host)) {
        char const *text = var->value;
        char *end = nullptr;
        int savedErrno = errno;
        errno = 0;
        long port = std::strtol(text, &end, 10);
        bool bad = end == text || errno == ERANGE || port < 1 || port > 65535;
        errno = savedErrno;
        if (bad) {
            handler->raise(ERROR, ORB_MSG_NO_PORT) << BROKER_NAME << host;
            return -1;
        }
        return int(port);
    }
    if (win::servent *service = win::getservbyname(BROKER_NAME, protocol))
        return (win::ntohs)(static_cast<win::u_short>(service->s_port));
    Vy_Host self;
    handler->raise(FATAL, ORB_MSG_NO_PORT) << BROKER_NAME << (self.name() != nullptr ? self.name() : "");
    return -1;
}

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
            handler->raise(ERROR, ORB_MSG_NO_PORT) << BROKER_NAME << where;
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
    // The name server's own objects are not looked up with the name server:
    // an unshared name server would ask itself for ever.
    if (target.compare(ORB_nameServerIdentity()) != 0) {
        ImplementationSupport *support = ImplementationSupport::instance();
        if (support == nullptr || support->getObjectHost(target, objectHost) < 0)
            return nullptr;
    }
    ServerConnection *made = connect(target, method, objectHost);
    // The questions above are requests of their own and may have changed
    // the list: look again.
    it = find();
    if (it == associations_.end()) {
        associations_.push_back({target, made});
    } else if (it->connection == nullptr) {
        it->connection = made;
    } else if (made != nullptr && made != it->connection) {
        ImplementationSupport::instance()->destroyConnection(made);
        return it->connection;
    }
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

// ---- ServerStatistics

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
    if (sameText(protocol, String("tcp")))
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
