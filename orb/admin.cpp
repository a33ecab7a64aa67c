/*
 * Keeps the process's table of server implementations by id and fills it by asking the broker.
 * While it lives it also stands in as request router and implementation support, so outgoing
 * requests come here for their connection and connections come here for addresses. init() has to
 * run before servers can be looked up through the broker, since it enters the broker's own
 * implementation and sets the broker handle. The table owns its implementations, so pointers
 * handed out last only until the entry is dropped.
 */
#include "orb/admin.h"

#include "orb/addrbook.h"
#include "orb/addrdesc.h"
#include "orb/brokerid.h"
#include "orb/adminreq.h"
#include "orb/args.h"
#include "orb/classdesc.h"
#include "orb/objcache.h"
#include "orb/orbmsgs.h"
#include "orb/proxy.h"
#include "orb/serverconn.h"
#include "orb/stub.h"
#include "ipc/scheduler.h"
#include "base/exchandler.h"

namespace {

// Set by the constructor and cleared by the destructor, which is why instance() and destroy()
// never assign it.
ORB_admin *currentAdmin = nullptr;

void unknownImplementation() { ExceptionHandler::instance()->raise(ERROR, ORB_MSG_UNKNOWN_IMPLEMENTATION); }

}  // namespace

ORB_admin *ORB_admin::instance() {
    if (currentAdmin == nullptr)
        new ORB_admin;  // becomes current itself
    return currentAdmin;
}

ORB_admin *ORB_admin::current() { return currentAdmin; }

void ORB_admin::destroy() { delete currentAdmin; }

// What each setInstance() returns is kept so that the destructor can put it back. A scheduler is
// made, and then owned, only when none is current.
ORB_admin::ORB_admin()
    : previousRouter_(RequestRouter::setInstance(this)),
      previousSupport_(ImplementationSupport::setInstance(this)) {
    currentAdmin = this;
    if (ORB_Scheduler::current() == nullptr) {
        scheduler_.reset(new ORB_Scheduler);
        ORB_Scheduler::setCurrent(scheduler_.get());
    }
}

ORB_admin::~ORB_admin() {
    // The implementations go first, while this is still the support that
    // destroys their connections, and each connection once: a connection
    // tells its implementation it closes, which then forgets it.
    std::map<implemId_t, std::unique_ptr<Implementation>> held;
    // Swapping leaves remote_ empty before the first implementation is destroyed, so a look-up
    // made while connections close finds no entry.
    held.swap(remote_);
    held.clear();
    broker_ = Broker();
    nameServer_ = NameServer();
    // Each global place is given back only if this object still holds it; one taken over by
    // somebody else in the meantime is left alone.
    if (scheduler_ != nullptr && ORB_Scheduler::current() == scheduler_.get())
        ORB_Scheduler::setCurrent(nullptr);
    scheduler_.reset();
    if (RequestRouter::instance() == this)
        RequestRouter::setInstance(previousRouter_);
    if (ImplementationSupport::instance() == this)
        ImplementationSupport::setInstance(previousSupport_);
    if (currentAdmin == this)
        currentAdmin = nullptr;
}

int ORB_admin::init() { return initBroker(); }

int ORB_admin::initBroker() {
    OBID const &broker = ORB_brokerIdentity();
    if (broker.isNil()) {
        ExceptionHandler::instance()->raise(FATAL, ORB_MSG_BAD_BROKER_IDENTITY);
        return -1;
    }
    // Without this entry a call to the broker would find no server to connect to, because
    // remoteImplementation() refuses to ask the broker about itself.
    createImplementation(ORB_brokerDescriptor());
    broker_ = Broker(broker);
    return 0;
}

// An entry already held under the id wins, even if the descriptor differs from it. Whoever wants
// the new data used must drop the old entry first, as implementationByName() does.
Implementation *ORB_admin::createImplementation(ImpDescriptor const &descriptor) {
    auto found = remote_.find(descriptor.id);
    if (found != remote_.end())
        return found->second.get();
    std::unique_ptr<Implementation> made = ORB_makeImplementation(descriptor);
    if (made == nullptr)
        return nullptr;
    // Taken before the move, which leaves the unique_ptr empty.
    Implementation *entered = made.get();
    remote_[descriptor.id] = std::move(made);
    return entered;
}

// Looks only in the table and raises nothing, so it also suits callers that must not start a
// remote call.
Implementation *ORB_admin::heldImplementation(implemId_t id) const {
    auto found = remote_.find(id);
    return found != remote_.end() ? found->second.get() : nullptr;
}

Implementation *ORB_admin::implementation(implemId_t id) {
    if (Implementation *local = localImplementation(id))
        return local;
    return remoteImplementation(id);
}

// No server is known as local here, so implementation() goes on to the table and the broker.
Implementation *ORB_admin::localImplementation(implemId_t) { return nullptr; }

// The table answers first. For an unknown id the broker is asked and its answer entered, so the
// next look-up of that id needs no call.
Implementation *ORB_admin::remoteImplementation(implemId_t id) {
    if (Implementation *held = heldImplementation(id))
        return held->remoteImp();
    // The broker's own implementation is made by init(), never asked of
    // the broker: that question would need the broker's implementation.
    if (broker_.isNil() || id == ORB_brokerIdentity().implem()) {
        unknownImplementation();
        return nullptr;
    }
    ImpDescriptor descriptor;
    // An answer for another id would enter a server under the wrong key.
    Broker broker = broker_;
    if (broker->getImpById(id, descriptor) < 0 || descriptor.id != id) {
        unknownImplementation();
        return nullptr;
    }
    Implementation *made = createImplementation(descriptor);
    return made != nullptr ? made->remoteImp() : nullptr;
}

// Unlike the look-up by id, this asks the broker even when the name is already held, and so
// notices a server that was registered anew. A held entry the broker no longer confirms is
// dropped, unless it is the built-in one.
Implementation *ORB_admin::implementationByName(String const &name) {
    Implementation *found = nullptr;
    for (auto &entry : remote_)
        if (entry.second->name() == name) {
            found = entry.second.get();
            break;
        }
    if (broker_.isNil()) {
        unknownImplementation();
        return nullptr;
    }
    Broker broker = broker_;  // a copy: the call may come back here
    // The broker's own implementation is built in, not the broker's word:
    // dropped, it could never be made again, and no call would find a
    // broker any more.
    bool builtIn = found != nullptr && found->id() == ORB_brokerIdentity().implem();
    ImpDescriptor descriptor;
    if (broker->getImpByName(name, descriptor) < 0) {
        if (found != nullptr && !builtIn)
            dropImplementation(found->id());
        unknownImplementation();
        return nullptr;
    }
    if (found != nullptr) {
        // The host counts only when the broker's answer has it fixed. With the flag set, a held
        // host "a" and an answered host "b" cause a new entry; with the flag clear, the held one
        // is returned if id and policy agree.
        bool hostFixed = (descriptor.flags & ImpDescriptor::HOST_FIXED) != 0;
        if (found->id() == descriptor.id && found->policy() == descriptor.policy &&
            (!hostFixed || found->host() == descriptor.host))
            return found;
        // The old entry must go first, or createImplementation() would return it again for the
        // same id. For the built-in entry that is just what happens when the broker answers with
        // its id.
        if (!builtIn)
            dropImplementation(found->id());
    }
    return createImplementation(descriptor);
}

int ORB_admin::removeImplementation(implemId_t id) {
    if (heldImplementation(id) == nullptr) {
        unknownImplementation();
        return -1;
    }
    dropImplementation(id);
    return 0;
}

// Destroys the implementation when the function returns, after the erase. Pointers to it obtained
// earlier are invalid from then on.
void ORB_admin::dropImplementation(implemId_t id) {
    auto found = remote_.find(id);
    if (found == remote_.end())
        return;
    // Out of the table before it goes, so that its connections' closing
    // finds nothing half destroyed.
    std::unique_ptr<Implementation> going = std::move(found->second);
    remote_.erase(found);
}

// Without a current admin the proxy table is not consulted at all.
ORB_proxy *ORB_admin::findProxy(OBID const &id) {
    if (currentAdmin == nullptr)
        return nullptr;
    return ORB_proxyTable().find(id);
}

// Built on first use and then kept. While the handle is nil, each call tries again.
NameServer ORB_admin::nameServer() {
    if (nameServer_.isNil())
        nameServer_ = NameServer(ORB_nameServerIdentity());
    return nameServer_;
}

ORB_ClassDescriptor const *ORB_admin::classDescriptor(String const &key) const {
    BindingDef const *node = ORB_findClass(key);
    return node != nullptr ? &node->descriptor() : nullptr;
}

// An unknown class raises an error and gives null; otherwise the result is whatever
// ORB_replaceFactory() returns.
ORB_ProxyFactory ORB_admin::setFactory(String const &key, ORB_ProxyFactory factory) {
    BindingDef const *node = ORB_findClass(key);
    if (node == nullptr) {
        ExceptionHandler::instance()->raise(ERROR, ORB_MSG_NO_CLASS);
        return nullptr;
    }
    return ORB_replaceFactory(*node, factory);
}

int ORB_admin::lookupServerObject(String const &serverName, String const &className, String &identifier) {
    int result = -1;
    ORB_Arg<int> resultArg = ORB_out(result);
    ORB_Arg<String> classArg = ORB_in(className);
    // Bound straight to the caller's string, with no copy in between, so the reply is written
    // there.
    ORB_Arg<String> identifierArg = ORB_out(identifier);
    ORB_AbstractArgument *list[] = {&resultArg, &classArg, &identifierArg, nullptr};
    ORB_Args args(list, 0);
    NameServiceRequest request(serverName, className, args);
    // The server's result counts only if the call itself succeeded; -1 stands for a failed call.
    return request.invoke(0) == 0 ? result : -1;
}

// ---- RequestRouter

int ORB_admin::deliver(AbstractRequest &request, int flags) { return queue_.invoke(&request, flags); }

// The target's identity names its server by id. Finding that server may itself call the broker,
// and null comes back when there is none or it is not remote.
ServerConnection *ORB_admin::connection(OBID const &target, uint32_t method, String const &host) {
    Implementation *imp = implementation(target.implem());
    RemoteImp *remote = imp != nullptr ? imp->remoteImp() : nullptr;
    return remote != nullptr ? remote->connection(target, method, host) : nullptr;
}

void ORB_admin::describe(Implementation const &implementation, RequestServer &server) {
    server.id = implementation.id();
    server.name = implementation.name();
    server.host = implementation.host();
    Clock_Time timeout = implementation.timeout();
    // Seconds and microseconds are joined to milliseconds: 2 s and 500000 us give 2000 + 500 =
    // 2500. Parts below a millisecond are cut off.
    server.timeoutMs = static_cast<long>(timeout.sec()) * 1000 + timeout.usec() / 1000;
}

int ORB_admin::serverById(uint32_t id, RequestServer &server) {
    // Only what is held: a report of a failed call asks nobody.
    Implementation *held = heldImplementation(id);
    if (held == nullptr)
        return -1;
    describe(*held, server);
    return 0;
}

// The look-up may drop or replace a held entry, so this can change the table, unlike serverById().
int ORB_admin::serverByName(String const &name, RequestServer &server) {
    // The broker's word on the name stays with the caller's messages.
    Implementation *found = implementationByName(name);
    if (found == nullptr)
        return -1;
    describe(*found, server);
    return 0;
}

// ---- ImplementationSupport

int ORB_admin::getAddrFor(String const &host, OBID const &target, methId_t method, String const &protocol,
                          AddrDescriptor &address) {
    // Asks the broker of the host given, which need not be this machine's. On failure the address
    // keeps what it held.
    AddrBook book(ORB_brokerIdentity(), host);
    return book.getAddrFor(target, method, protocol, address);
}

int ORB_admin::getObjectHost(OBID const &target, String &host) {
    NameServer server = nameServer();
    // Without a name server the answer is -1 and host is not touched.
    if (server.isNil())
        return -1;
    return server->getObjectHost(target, host);
}

ServerConnection *ORB_admin::makeConnection(RemoteImp &implementation, String const &protocol,
                                            Addr const &address) {
    return ORB_makeServerConnection(&implementation, protocol, address);
}

// The counterpart of makeConnection(): connections handed out there are plain pointers and end
// here.
void ORB_admin::destroyConnection(ServerConnection *connection) { delete connection; }

void ORB_admin::registerProxy(ServerConnection *connection, ORB_proxy *proxy) {
    // A missing connection or proxy is passed over silently, so callers need not test for either.
    if (connection != nullptr && proxy != nullptr)
        connection->registerProxy(ORB_object(proxy));
}
