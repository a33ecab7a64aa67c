#pragma once

#include "orb/broker.h"
#include "orb/implementation.h"
#include "orb/nameserver.h"
#include "orb/object.h"
#include "orb/registry.h"
#include "orb/request.h"
#include "orb/requestqueue.h"

#include <cstdint>
#include <map>
#include <memory>

class AddrDescriptor;
class ORB_Scheduler;
class ORB_proxy;
struct ORB_ClassDescriptor;

// The process's ORB state: the request queue every call goes through, the
// implementations of the servers this client talks to (the broker's first)
// and the handles on the broker and the name server. It is the router the
// requests ask and the support the implementations ask, installed while it
// lives. The proxy table and the class table are the registry's, which
// outlive it (a proxy let go after shut-down still leaves the table).
class ORB_admin : public RequestRouter, public ImplementationSupport {
public:
    // The one administration, made on the first call.
    static ORB_admin *instance();
    // The administration if there is one; never makes it.
    static ORB_admin *current();
    // Deletes the administration, if any (the ORB's shut-down).
    static void destroy();

    // Empty tables and nil handles; becomes the current administration and
    // the installed router and support. Makes the process's scheduler when
    // none is current.
    ORB_admin();
    // Deletes the scheduler it made, then every implementation (with its
    // connections, each destroyed once), then the rest. The proxies stay.
    ~ORB_admin() override;

    // Enters the broker's built-in implementation and sets the broker
    // handle; 0, or -1 when that fails (FATAL 120019 when the broker's
    // identity does not parse).
    int init();
    int initBroker();

    // The implementation a descriptor's policy asks for, entered under its
    // id; null for permethod (ERROR 120012) and for a value outside the
    // table (no message). An entry already held under the id stays: the
    // new one is not made, and the held one is the answer. Requests under
    // way may hold its connections.
    Implementation *createImplementation(ImpDescriptor const &descriptor);
    // The implementation of an id: the held one, else one made from the
    // broker's descriptor (getImpById). ERROR 120032 and null when the
    // broker does not know it, or answers with a descriptor of another id.
    Implementation *implementation(implemId_t id);
    // Nothing is served in this process: always null.
    Implementation *localImplementation(implemId_t id);
    Implementation *remoteImplementation(implemId_t id);
    // The implementation of a server name, checked against the broker's
    // descriptor for it (getImpByName): a held one whose id, policy and
    // (for a fixed host) host still match is kept, else it is replaced by
    // one made from the descriptor. ERROR 120032 and null when the broker
    // does not know the name. The broker's own built-in implementation is
    // never dropped or replaced this way.
    Implementation *implementationByName(String const &name);
    // 0, or ERROR 120032 and -1 when the id is not held.
    int removeImplementation(implemId_t id);
    // The held implementation of an id, or null; asks nobody.
    Implementation *heldImplementation(implemId_t id) const;

    // The live proxy of an identity, or null; makes no administration.
    static ORB_proxy *findProxy(OBID const &id);
    // The handle on this host's broker; empty before init().
    Broker const &broker() const { return broker_; }
    // The handle on the name server, made on first use.
    NameServer nameServer();

    // The class registered under a key, or null.
    ORB_ClassDescriptor const *classDescriptor(String const &key) const;
    // The previous factory of the class; ERROR 120031 and null when no
    // class has the key.
    ORB_ProxyFactory setFactory(String const &key, ORB_ProxyFactory factory);

    // Asks the server registered under a name for the identifier text of
    // its object of a class: the server's answer, -1 when the call failed.
    int lookupServerObject(String const &serverName, String const &className, String &identifier);

    RequestQueue &queue() { return queue_; }

    // RequestRouter
    int deliver(AbstractRequest &request, int flags) override;
    ServerConnection *connection(OBID const &target, uint32_t method, String const &host) override;
    int serverById(uint32_t id, RequestServer &server) override;
    int serverByName(String const &name, RequestServer &server) override;

    // ImplementationSupport
    int getAddrFor(String const &host, OBID const &target, methId_t method, String const &protocol,
                   AddrDescriptor &address) override;
    int getObjectHost(OBID const &target, String &host) override;
    ServerConnection *makeConnection(RemoteImp &implementation, String const &protocol,
                                     Addr const &address) override;
    void destroyConnection(ServerConnection *connection) override;
    void registerProxy(ServerConnection *connection, ORB_proxy *proxy) override;

private:
    ORB_admin(ORB_admin const &) = delete;
    ORB_admin &operator=(ORB_admin const &) = delete;

    // Takes an implementation out of the table and deletes it.
    void dropImplementation(implemId_t id);
    static void describe(Implementation const &implementation, RequestServer &server);

    RequestQueue queue_;
    std::map<implemId_t, std::unique_ptr<Implementation>> remote_;
    Broker broker_;
    NameServer nameServer_;
    std::unique_ptr<ORB_Scheduler> scheduler_;  // null when one was current
    RequestRouter *previousRouter_;
    ImplementationSupport *previousSupport_;
};
