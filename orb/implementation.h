#pragma once

// The implementations of servers as the client knows them: what one is
// made from, how it is tuned, and the connections each kind hands out.

// The descriptor and ids an implementation is made from.
#include "orb/impvalues.h"
#include "orb/index.h"
#include "orb/obid.h"
#include "orb/params.h"
#include "base/string.h"
#include "ipc/clocktime.h"

#include <cstdint>
#include <memory>
#include <vector>

class AddrDescriptor;
class Addr;
class ORB_proxy;
class RemoteImp;
class ServerConnection;

// What an implementation needs from the layers that come after it: the
// broker's and name server's answers and the server connections. The ORB
// administration installs the one that sends real requests; until one is
// installed every question fails and no connection is made.
class ImplementationSupport {
public:
    virtual ~ImplementationSupport();
    // Broker method 4 asked of the broker of host: the broker's answer, -1
    // when the call failed.
    virtual int getAddrFor(String const &host, OBID const &target, methId_t method,
                           String const &protocol, AddrDescriptor &address) = 0;
    // Name server method 16: the host of the object; -1 when unknown.
    virtual int getObjectHost(OBID const &target, String &host) = 0;
    // A new connection for the implementation over the protocol ("tcp" or
    // "udp") to the address; it reports its own failures on the current
    // handler. Null when none could be made at all.
    virtual ServerConnection *makeConnection(RemoteImp &implementation, String const &protocol,
                                             Addr const &address) = 0;
    // Destroys a connection that makeConnection made.
    virtual void destroyConnection(ServerConnection *connection) = 0;
    // Has the connection record the proxy, to mark it unloaded on closing.
    virtual void registerProxy(ServerConnection *connection, ORB_proxy *proxy) = 0;

    // The installed support, or null. Borrowed: the installer keeps it
    // alive and removes it; answers the previous one.
    static ImplementationSupport *instance();
    static ImplementationSupport *setInstance(ImplementationSupport *support);
};

// One server program as the client knows it, made from the broker's
// descriptor. Owned by the ORB administration's table of implementations.
class Implementation {
public:
    explicit Implementation(ImpDescriptor const &descriptor);
    virtual ~Implementation();

    // Both go through the ORB parameters (their messages and -1 there).
    virtual String getParameter(String const &name);
    virtual int changeParameter(String const &name, String const &value);
    // The previous time-out; the new one is recorded in the environment as
    // Vy_orb_timeout for this implementation's host, in milliseconds, PW.
    virtual Clock_Time setTimeout(Clock_Time const &timeout);
    // Each stores the value and records it, PW, as the variable's variant
    // for this server's name (Vy_orb_linger__name and so on), where a later
    // implementation of the same server finds it.
    virtual void setLinger(int linger);
    virtual void setReport(int report);
    virtual void setMaxInstances(int maxInstances);
    virtual void setMaxClients(int maxClients);

    virtual String const &host() const = 0;
    virtual String const &protocol() const = 0;
    virtual int setHost(String const &host) = 0;
    virtual int setProtocol(String const &protocol) = 0;
    virtual RemoteImp *remoteImp() = 0;
    // No implementation kind of this system runs in the process: null.
    virtual void *localImp() = 0;
    virtual void registerProxy(ORB_proxy *proxy) = 0;

    // Vy_orb_timeout for the host (its host variant first), milliseconds;
    // the default when absent or 0. A number of seconds beyond the 32-bit
    // range raises ERROR 11010 and gives the default rather than a wrapped
    // time.
    Clock_Time timeout() const;
    // 60 s: what every wait of the ORB is held to without a setting.
    static Clock_Time defaultTimeout() { return Clock_Time(60, 0); }
    // The implementation's time-out; the default for none (a connection
    // made by hand).
    static Clock_Time timeoutOf(Implementation const *implementation) {
        return implementation != nullptr ? implementation->timeout() : defaultTimeout();
    }

    implemId_t id() const { return id_; }
    String const &name() const { return name_; }
    int policy() const { return policy_; }
    int linger() const { return linger_; }
    int report() const { return report_; }
    int maxInstances() const { return maxInstances_; }
    int maxClients() const { return maxClients_; }
    int flags() const { return flags_; }
    bool hostFixed() const { return (flags_ & ImpDescriptor::HOST_FIXED) != 0; }
    OBID const &server() const { return server_; }

protected:
    implemId_t id_;
    String name_;
    String host_;
    String protocol_;
    uint16_t policy_;
    int32_t linger_;
    int32_t report_;
    int32_t maxInstances_;
    int32_t maxClients_;
    uint16_t flags_;
    OBID server_;  // nil: the server's identity is not learnt here

private:
    Implementation(Implementation const &) = delete;
    Implementation &operator=(Implementation const &) = delete;

    ORB_Parameters parameters_;
};

// An implementation served by another process, reached over connections.
// Its constructor lets the environment override the descriptor, each
// variable asked with the server's name as context, so that the variant
// for the server wins: Vy_protocol; Vy_imphost unless the host is fixed
// (it has a default, so a host that is not fixed is always replaced);
// Vy_orb_linger, Vy_orb_report, Vy_orb_maxinstances, Vy_orb_maxclients.
class RemoteImp : public Implementation {
public:
    explicit RemoteImp(ImpDescriptor const &descriptor);

    String const &host() const override { return host_; }
    String const &protocol() const override { return protocol_; }
    // Always 0. A fixed host stays (WARNING 120016); a new host is
    // recorded, PW, as Vy_imphost for the server's name (WARNING 10100
    // "Vy_imphost" when the environment refuses).
    int setHost(String const &host) override;
    // Always 0; recorded as Vy_protocol likewise.
    int setProtocol(String const &protocol) override;
    RemoteImp *remoteImp() override { return this; }
    void *localImp() override { return nullptr; }

    // Told by a dying connection: forget it, do not delete it.
    virtual void connectionClosed(ServerConnection *connection) = 0;
    // The connection for a request to the target (for the broker: to the
    // broker of host); null when none can be made.
    virtual ServerConnection *connection(OBID const &target, methId_t method,
                                         String const &host) = 0;
    // A new connection to the target's server on host (the own host when
    // empty): the broker's port for the broker's identity, else the
    // address the broker of that host gives (ERROR 120032 when it gives
    // none; null without a word when the address it gives is not of IP or
    // names port 0 or the any-address). Null for a protocol other than "tcp" and "udp" (no message),
    // when the broker port or host cannot be had (ERROR 120040), and when
    // the new connection reported a failure (it is destroyed again). The
    // messages counted are those raised while the connection was made, not
    // those that came with the broker's answer. Until the support is
    // installed: ERROR 120032 for a server, 120020 for the broker.
    virtual ServerConnection *connect(OBID const &target, methId_t method, String const &host);
};

// Shared and external servers: one connection for all objects, always to
// the implementation's own host. A failed connection is tried again at
// the next request.
class SharedImplementation : public RemoteImp {
public:
    explicit SharedImplementation(ImpDescriptor const &descriptor);
    ~SharedImplementation() override;

    void registerProxy(ORB_proxy *proxy) override;
    void connectionClosed(ServerConnection *connection) override;
    ServerConnection *connection(OBID const &target, methId_t method, String const &host) override;

private:
    ServerConnection *connection_;  // owned; null until made
};

// Unshared servers: one connection per object, on the host the name server
// gives for it. The name server's and broker's questions are requests of
// their own: when one of them connects the same object meanwhile, that
// connection is the answer, even where the outer question failed.
class ObjectImplementation : public RemoteImp {
public:
    explicit ObjectImplementation(ImpDescriptor const &descriptor);
    ~ObjectImplementation() override;

    void registerProxy(ORB_proxy *proxy) override;
    // Forgets every object served over the connection.
    void connectionClosed(ServerConnection *connection) override;
    ServerConnection *connection(OBID const &target, methId_t method, String const &host) override;

private:
    struct ObjServAssoc {
        OBID object;
        ServerConnection *connection;  // owned; null until made
    };
    std::vector<ObjServAssoc> associations_;
};

// The brokers of all hosts: one connection per host text, byte for byte
// (localhost and LOCALHOST are two). A host whose connection could not be
// made keeps its empty entry: later requests for it get null at once
// until its entry goes with the implementation.
class BrokerImplementation : public RemoteImp {
public:
    explicit BrokerImplementation(ImpDescriptor const &descriptor);
    ~BrokerImplementation() override;

    void registerProxy(ORB_proxy *) override {}
    void connectionClosed(ServerConnection *connection) override;
    ServerConnection *connection(OBID const &target, methId_t method, String const &host) override;

private:
    struct BrokerConnection {
        String host;                   // the key: the text the request gave
        ServerConnection *connection;  // owned; null until tried, and when it failed
    };
    static String const *hostOf(BrokerConnection const *entry) { return &entry->host; }

    // The entries (made with new) and their connections are this
    // implementation's; the index only orders them, duplicates refused,
    // ascending.
    Index<BrokerConnection, String> connections_;
};

// The implementation a descriptor's policy asks for, or null: ERROR 120012
// for permethod, nothing for a value outside the table. The caller owns it.
std::unique_ptr<Implementation> ORB_makeImplementation(ImpDescriptor const &descriptor);
