#include "orb/broker.h"
#include "orb/brokerimplem.h"
#include "orb/brokerimplserver.h"
#include "orb/brokerproxy.h"
#include "orb/nameserver.h"
#include "orb/orbclient.h"
#include "orb/orbprocess.h"

#include "orb/admin.h"
#include "orb/brokerid.h"
#include "orb/classdesc.h"
#include "orb/memrec.h"
#include "orb/orbmsgs.h"
#include "orb/registry.h"
#include "environ/ubenv.h"
#include "environ/vyvar.h"
#include "tests/support/envguard.h"
#include "tests/support/loopconn.h"
#include "tests/support/wire.h"
#include "tests/support/handler.h"
#include "tests/support/orbpeer.h"
#include "tests/support/xdrbytes.h"
#include "base/date.h"
#include "base/exchandler.h"
#include "base/pathname.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// The seven generated service classes against the loopback responder: the
// registry knows them, and every stub sends the class name and index of the
// class that declares it, so that slot order, which C++ does not show, is
// seen in what each call through each handle sends.
namespace {

uint32_t const SERVICES = 0x000c0001u;

OBID serviceId(char const *cls, uint32_t serial = 1) {
    return OBID(0x00440000u + serial, 0x7f000001u, 0x5f300000u, cls, SERVICES, 0);
}

peer::WireObid wireService(char const *cls, uint32_t serial = 1) {
    peer::WireObid w;
    w.serial = 0x00440000u + serial;
    w.host = 0x7f000001u;
    w.time = 0x5f300000u;
    w.className = cls;
    w.implementation = SERVICES;
    return w;
}

// A broker implementation server served in this process.
class ServerServant : public BrokerImplemServer_interface {
public:
    String host() override { return "servant"; }
    int pid() override { return 42; }
    String owner() override { return "me"; }
    int _state() const override { return ORB_proxy::LOADED; }
    ORB_Sequence<ORBClient> clients() override { return ORB_Sequence<ORBClient>(); }
    String name() override { return "served"; }
    unsigned long implemId() override { return 7; }
    int port() override { return 8080; }
    Date upTime() override { return Date(5); }
    long requests() override { return 1; }
    double busyness() override { return 0.5; }
    ORBClient findMe() override { return ORBClient(); }
    ORBClient findClient(String const &, int) override { return ORBClient(); }
    int disconnect(OBID const &) override { return 0; }
    String getParameter(String const &) override { return "p"; }
    int changeParameter(String const &, String const &) override { return 0; }
    int shutdown() override { return 0; }
};

class ServicesTest : public HandlerTest {
protected:
    void SetUp() override { ASSERT_TRUE(server.ok()); }
    peer::OrbPeer server;
    LoopbackRouter router{server, loopServer(SERVICES, "services", "tcp")};
};

}  // namespace

// Registration before main: each class is found by its key alone, and an
// identity of each class becomes that class's proxy. The classes'
// objects come with every program that links the ORB.
TEST(ServiceClasses, AllSevenAreRegistered) {
    struct {
        char const *name;
        int methods;
    } const classes[] = {
        {"ORBProcess", 4},  {"ORBClient", 2}, {"BrokerImplemServer", 14}, {"BrokerImplem", 16},
        {"BrokerProxy", 6}, {"Broker", 12},   {"NameServer", 21},
    };
    for (auto const &c : classes) {
        SCOPED_TRACE(c.name);
        BindingDef const *node = ORB_findClass(String(c.name));
        ASSERT_NE(nullptr, node);
        ORB_ClassDescriptor const &d = node->descriptor();
        EXPECT_STREQ(c.name, d.name);
        EXPECT_STREQ(c.name, d.key);
        ASSERT_EQ(c.methods, d.methodCount);
        for (int i = 0; i < d.methodCount; ++i)
            EXPECT_EQ(static_cast<uint32_t>(i), d.methods[i].index);
        EXPECT_STREQ("_packObject()", d.methods[0].signature);

        ORB_object held(serviceId(c.name, 90));
        ASSERT_FALSE(held.isNil());
        EXPECT_TRUE(held.proxy()->_type() == node->proxyType());
        EXPECT_EQ(ORB_proxy::NOT_LOADED, held.proxy()->loadState());
        void *typed = ORB_findOrCreateProxy(d, serviceId(c.name, 90));
        EXPECT_NE(nullptr, typed);
        EXPECT_EQ(held._castTo(node->proxyType()), typed);
    }
}

// Narrowing follows the proxy hierarchy: a broker is a broker
// implementation server and a process, never a broker implementation.
TEST(ServiceClasses, NarrowingFollowsTheHierarchy) {
    Broker broker(serviceId("Broker", 91));
    ASSERT_FALSE(broker.isNil());
    EXPECT_FALSE(BrokerImplemServer::_narrow(broker._object()).isNil());
    EXPECT_FALSE(ORBProcess::_narrow(broker._object()).isNil());
    EXPECT_TRUE(BrokerImplem::_narrow(broker._object()).isNil());
    EXPECT_TRUE(NameServer::_narrow(broker._object()).isNil());
    EXPECT_TRUE(Broker::_narrow(ORB_object()).isNil());
    // A broker identity asked for as its base still makes the broker's proxy.
    BrokerImplemServer asBase(serviceId("Broker", 92));
    EXPECT_NE(nullptr, dynamic_cast<Broker_proxy *>(asBase._proxy()));
    // A new object of the class: a fresh identity of its key.
    NameServer made = NameServer::_bind(3, 4);
    ASSERT_FALSE(made.isNil());
    EXPECT_STREQ("NameServer", made->identity().className());
}

// The newest proxy of the three classes that keep it, and never one that
// is gone.
TEST(ServiceClasses, LastCreatedNeverOutlivesItsProxy) {
    {
        Broker broker(serviceId("Broker", 93));
        EXPECT_EQ(broker._proxy(), Broker_proxy::_lastCreated());
        BrokerProxy proxy(serviceId("BrokerProxy", 93));
        EXPECT_EQ(proxy._proxy(), BrokerProxy_proxy::_lastCreated());
        EXPECT_EQ(broker._proxy(), Broker_proxy::_lastCreated());
    }
    EXPECT_EQ(nullptr, Broker_proxy::_lastCreated());
    EXPECT_EQ(nullptr, BrokerProxy_proxy::_lastCreated());
}

// Every stub of the seven classes, through the handle a caller holds: the
// class name and index that go out. An inherited stub sends its base's
// class and index, a republished one its own class's, also when called
// through a base handle; the broker's three reports go one-way: the
// responder drops them, and the calls after them still go out.
TEST_F(ServicesTest, EveryStubSendsItsDeclaringClassAndIndex) {
    ORBProcess process(serviceId("ORBProcess"));
    ORBClient client(serviceId("ORBClient"));
    BrokerImplemServer implServer(serviceId("BrokerImplemServer"));
    BrokerImplem implem(serviceId("BrokerImplem"));
    BrokerProxy brokerProxy(serviceId("BrokerProxy"));
    Broker broker(serviceId("Broker"));
    NameServer names(serviceId("NameServer"));
    BrokerImplemServer namesAsServer = BrokerImplemServer::_narrow(names._object());
    BrokerImplemServer proxyAsServer = BrokerImplemServer::_narrow(brokerProxy._object());
    ORBProcess brokerAsProcess = ORBProcess::_narrow(broker._object());
    ASSERT_FALSE(namesAsServer.isNil());
    ASSERT_FALSE(proxyAsServer.isNil());
    ASSERT_FALSE(brokerAsProcess.isNil());

    OBID const someone = serviceId("ORBClient", 7);
    struct Row {
        char const *target;  // the identity's class, for the record
        char const *cls;
        uint32_t index;
        bool oneway;
        std::function<void()> call;
    };
    std::vector<Row> const rows = {
        {"ORBProcess", "ORBProcess", 1, false, [&] { process->host(); }},
        {"ORBProcess", "ORBProcess", 2, false, [&] { process->pid(); }},
        {"ORBProcess", "ORBProcess", 3, false, [&] { process->owner(); }},
        {"ORBClient", "ORBClient", 1, false, [&] { client->server(); }},
        {"ORBClient", "ORBProcess", 2, false, [&] { client->pid(); }},
        {"BrokerImplemServer", "BrokerImplemServer", 1, false, [&] { implServer->clients(); }},
        {"BrokerImplemServer", "BrokerImplemServer", 2, false, [&] { implServer->name(); }},
        {"BrokerImplemServer", "BrokerImplemServer", 3, false, [&] { implServer->implemId(); }},
        {"BrokerImplemServer", "BrokerImplemServer", 4, false, [&] { implServer->port(); }},
        {"BrokerImplemServer", "BrokerImplemServer", 5, false, [&] { implServer->upTime(); }},
        {"BrokerImplemServer", "BrokerImplemServer", 6, false, [&] { implServer->requests(); }},
        {"BrokerImplemServer", "BrokerImplemServer", 7, false, [&] { implServer->busyness(); }},
        {"BrokerImplemServer", "BrokerImplemServer", 8, false, [&] { implServer->findMe(); }},
        {"BrokerImplemServer", "BrokerImplemServer", 9, false, [&] { implServer->findClient("h", 1); }},
        {"BrokerImplemServer", "BrokerImplemServer", 10, false, [&] { implServer->disconnect(someone); }},
        {"BrokerImplemServer", "BrokerImplemServer", 11, false, [&] { implServer->getParameter("p"); }},
        {"BrokerImplemServer", "BrokerImplemServer", 12, false, [&] { implServer->changeParameter("p", "v"); }},
        {"BrokerImplemServer", "BrokerImplemServer", 13, false, [&] { implServer->shutdown(); }},
        {"BrokerImplemServer", "ORBProcess", 3, false, [&] { implServer->owner(); }},
        {"BrokerImplem", "BrokerImplem", 1, false, [&] { implem->broker(); }},
        {"BrokerImplem", "BrokerImplem", 2, false, [&] { implem->servers(); }},
        {"BrokerImplem", "BrokerImplem", 3, false, [&] { implem->name(); }},
        {"BrokerImplem", "BrokerImplem", 4, false, [&] { implem->fullId(); }},
        {"BrokerImplem", "BrokerImplem", 5, false, [&] { implem->id(); }},
        {"BrokerImplem", "BrokerImplem", 6, false, [&] { implem->version(); }},
        {"BrokerImplem", "BrokerImplem", 7, false, [&] { implem->policy(); }},
        {"BrokerImplem", "BrokerImplem", 8, false, [&] { implem->protocol(); }},
        {"BrokerImplem", "BrokerImplem", 9, false, [&] { implem->executable(); }},
        {"BrokerImplem", "BrokerImplem", 10, false, [&] { implem->commandLine(); }},
        {"BrokerImplem", "BrokerImplem", 11, false, [&] { implem->host(); }},
        {"BrokerImplem", "BrokerImplem", 12, false, [&] { implem->object(); }},
        {"BrokerImplem", "BrokerImplem", 13, false, [&] { implem->method(); }},
        {"BrokerImplem", "BrokerImplem", 14, false, [&] { implem->getParameter("p"); }},
        {"BrokerImplem", "BrokerImplem", 15, false, [&] { implem->changeParameter("p", "v"); }},
        {"BrokerProxy", "BrokerProxy", 1, false, [&] { brokerProxy->implementations(0); }},
        {"BrokerProxy", "BrokerProxy", 2, false, [&] { brokerProxy->findImplementation(0); }},
        {"BrokerProxy", "BrokerProxy", 3, false, [&] { brokerProxy->getParameter("p"); }},
        {"BrokerProxy", "BrokerProxy", 4, false, [&] { brokerProxy->changeParameter("p", "v"); }},
        {"BrokerProxy", "BrokerProxy", 5, false, [&] { brokerProxy->shutdown(); }},
        {"BrokerProxy", "BrokerImplemServer", 2, false, [&] { brokerProxy->name(); }},
        // republished: the base's slots reach the broker proxy's stubs
        {"BrokerProxy", "BrokerProxy", 3, false, [&] { proxyAsServer->getParameter("p"); }},
        {"BrokerProxy", "BrokerProxy", 4, false, [&] { proxyAsServer->changeParameter("p", "v"); }},
        {"BrokerProxy", "BrokerProxy", 5, false, [&] { proxyAsServer->shutdown(); }},
        {"BrokerProxy", "BrokerImplemServer", 4, false, [&] { proxyAsServer->port(); }},
        {"Broker", "Broker", 1, false, [&] { broker->proxy(); }},
        {"Broker", "Broker", 2, false, [&] { ImpDescriptor d; broker->getImpById(1, d); }},
        {"Broker", "Broker", 3, false, [&] { ImpDescriptor d; broker->getImpByName("s", d); }},
        {"Broker", "Broker", 4, false, [&] { AddrDescriptor a; broker->getAddrFor(someone, 1, "tcp", a); }},
        {"Broker", "Broker", 5, false, [&] { broker->implIsReady(ImpDescriptor(), AddrDescriptor()); }},
        {"Broker", "Broker", 6, false, [&] { broker->objIsReady(ImpDescriptor(), someone, AddrDescriptor()); }},
        {"Broker", "Broker", 7, true, [&] { broker->reportServerStats(ServerStatistics()); }},
        {"Broker", "Broker", 8, true, [&] { ExceptionHandler e; broker->reportServerFailure(e); }},
        {"Broker", "Broker", 9, true, [&] { broker->reportServerExit(3); }},
        {"Broker", "Broker", 10, false, [&] { broker->registerServer(someone, 2, "tcp", someone, 1); }},
        {"Broker", "Broker", 11, false, [&] { broker->unregisterServer(someone, 2, "tcp", someone, 1); }},
        // inherited: the base's class and index on the broker's identity
        {"Broker", "BrokerImplemServer", 3, false, [&] { broker->implemId(); }},
        {"Broker", "BrokerImplemServer", 13, false, [&] { broker->shutdown(); }},
        {"Broker", "ORBProcess", 1, false, [&] { brokerAsProcess->host(); }},
        {"NameServer", "NameServer", 1, false, [&] { names->objects(); }},
        {"NameServer", "NameServer", 2, false, [&] { names->brokers(); }},
        {"NameServer", "NameServer", 3, false, [&] { ServerRecord r; names->getServerById(1, r); }},
        {"NameServer", "NameServer", 4, false, [&] { ServerRecord r; names->getServerByName("s", r); }},
        {"NameServer", "NameServer", 5, false, [&] { names->serversFile(); }},
        {"NameServer", "NameServer", 6, false, [&] { names->serverDefinitions(1); }},
        {"NameServer", "NameServer", 7, false, [&] { names->findServerDefinition(1); }},
        {"NameServer", "NameServer", 8, false,
         [&] { names->defineServer("s", 1, 2, "tcp", "exe", "cmd", "host", NameServer::LifeTime(0)); }},
        {"NameServer", "NameServer", 9, false, [&] { names->acknowledgeServerDefinition(1); }},
        {"NameServer", "NameServer", 10, false, [&] { names->cancelServerDefinition(1); }},
        {"NameServer", "NameServer", 11, false,
         [&] { names->changeServerDefinition(1, 2, "s", "p", "tcp", "exe", "cmd", "host"); }},
        {"NameServer", "NameServer", 12, false, [&] { names->removeServerDefinition(1); }},
        {"NameServer", "NameServer", 13, false, [&] { names->reloadServerDefinitions(); }},
        {"NameServer", "NameServer", 14, false, [&] { names->registerObjectHost(someone, "h"); }},
        {"NameServer", "NameServer", 15, false, [&] { names->unregisterObjectHost(someone); }},
        {"NameServer", "NameServer", 16, false, [&] { String h; names->getObjectHost(someone, h); }},
        {"NameServer", "NameServer", 17, false, [&] { names->registerBroker(someone, "h"); }},
        {"NameServer", "NameServer", 18, false, [&] { names->unregisterBroker(someone, "h"); }},
        {"NameServer", "NameServer", 19, false, [&] { names->findBroker("h"); }},
        {"NameServer", "NameServer", 20, false, [&] { names->shutdown(); }},
        {"NameServer", "NameServer", 20, false, [&] { namesAsServer->shutdown(); }},
        {"NameServer", "BrokerImplemServer", 12, false, [&] { namesAsServer->changeParameter("p", "v"); }},
    };

    std::vector<peer::Action> script;
    for (Row const &r : rows)
        script.push_back(r.oneway ? peer::Action::withFault(peer::Action::DROP) : peer::Action::accept());
    server.script(script);
    for (Row const &r : rows)
        r.call();

    ASSERT_TRUE(server.waitForRequests(rows.size()));
    std::vector<peer::OrbRequest> got = server.requests();
    ASSERT_EQ(rows.size(), got.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(std::string(rows[i].cls) + " " + std::to_string(rows[i].index) + " on " + rows[i].target);
        EXPECT_EQ(rows[i].cls, got[i].className);
        EXPECT_EQ(rows[i].index, got[i].method);
        EXPECT_EQ(rows[i].target, got[i].target.className);
    }

    // Arguments in declaration order, each in its wire width: unsigned
    // shorts and method ids in 4 bytes, the life time as an int.
    Bytes const who = wireService("ORBClient", 7).bytes();
    struct {
        char const *cls;
        uint32_t index;
        Bytes arguments;
    } const sent[] = {
        {"BrokerImplemServer", 9, xdrText("h") + xdrInt(1)},
        {"Broker", 4, who + words({1}) + xdrText("tcp")},
        {"Broker", 9, xdrInt(3)},
        {"Broker", 10, who + words({2}) + xdrText("tcp") + who + words({1})},
        {"NameServer", 8,
         xdrText("s") + words({1, 2}) + xdrText("tcp") + xdrText("exe") + xdrText("cmd") + xdrText("host") + xdrInt(0)},
        {"NameServer", 11,
         words({1, 2}) + xdrText("s") + xdrText("p") + xdrText("tcp") + xdrText("exe") + xdrText("cmd") +
             xdrText("host")},
    };
    for (auto const &c : sent) {
        SCOPED_TRACE(std::string(c.cls) + " " + std::to_string(c.index));
        bool found = false;
        for (peer::OrbRequest const &r : got)
            if (r.className == c.cls && r.method == c.index) {
                EXPECT_EQ(c.arguments, r.argumentData());
                found = true;
            }
        EXPECT_TRUE(found);
    }
}

// What the stubs decode: out-parameters and results of each kind, handles
// with their images, sequences of handles.
TEST_F(ServicesTest, StubsDecodeTheirResults) {
    server.onMethod("BrokerImplemServer", 1, [](peer::OrbRequest const &) {
        return xdrInt(2) + wireService("ORBClient", 5).bytes() + xdrCounted({}) + wireService("ORBClient", 6).bytes() +
               xdrCounted({});
    });
    server.onMethod("BrokerImplemServer", 3, [](peer::OrbRequest const &) { return words({0x00120003u}); });
    server.onMethod("BrokerImplemServer", 5, [](peer::OrbRequest const &) { return xdrInt(86400); });
    server.onMethod("NameServer", 16, [](peer::OrbRequest const &) { return xdrInt(0) + xdrText("there"); });
    server.onMethod("NameServer", 19, [](peer::OrbRequest const &) { return wireService("BrokerProxy", 8).bytes(); });
    server.onMethod("Broker", 1, [](peer::OrbRequest const &) {
        return wireService("BrokerProxy", 9).bytes() + xdrCounted({});
    });

    BrokerImplemServer implServer(serviceId("BrokerImplemServer", 2));
    ORB_Sequence<ORBClient> clients = implServer->clients();
    ASSERT_EQ(2, clients.length());
    EXPECT_EQ(serviceId("ORBClient", 6), clients[1]->identity());
    EXPECT_EQ(0x00120003u, implServer->implemId());
    EXPECT_EQ(86400, implServer->upTime().seconds());

    NameServer names(serviceId("NameServer", 2));
    String host;
    EXPECT_EQ(0, names->getObjectHost(serviceId("Broker", 3), host));
    EXPECT_STREQ("there", host);
    EXPECT_EQ(serviceId("BrokerProxy", 8), names->findBroker("h"));

    Broker broker(serviceId("Broker", 2));
    BrokerProxy proxy = broker->proxy();
    ASSERT_FALSE(proxy.isNil());
    EXPECT_EQ(serviceId("BrokerProxy", 9), proxy->identity());
    EXPECT_EQ(0, messageCount());
}

// A call that fails answers its failure value whatever the reply held
// before it failed: -1, empty handles, texts and sequences, the default
// date and record, 0 for the other scalars.
TEST_F(ServicesTest, FailedCallsAnswerTheirFailureValues) {
    // Each answer holds part of what the call reads, or nothing at all.
    server.onMethod("BrokerImplemServer", 4, [](peer::OrbRequest const &) { return Bytes(); });
    server.onMethod("NameServer", 3, [](peer::OrbRequest const &) { return xdrInt(3); });
    server.onMethod("BrokerImplemServer", 1, [](peer::OrbRequest const &) {
        return xdrInt(2) + wireService("ORBClient", 5).bytes() + xdrCounted({});
    });

    BrokerImplemServer implServer(serviceId("BrokerImplemServer", 3));
    BrokerImplem implem(serviceId("BrokerImplem", 3));
    NameServer names(serviceId("NameServer", 3));
    EXPECT_EQ(-1, implServer->port());
    EXPECT_EQ(0, implServer->clients().length());
    EXPECT_EQ(0, implServer->upTime().seconds());
    EXPECT_TRUE(implServer->findMe().isNil());
    EXPECT_STREQ("", implServer->name());
    EXPECT_EQ(0u, implServer->implemId());
    EXPECT_EQ(0.0, implServer->busyness());
    EXPECT_EQ(0, implem->policy());
    EXPECT_EQ(0u, implem->version());
    EXPECT_TRUE(implem->broker().isNil());
    EXPECT_EQ(0, implem->servers().length());
    EXPECT_TRUE(names->findBroker("h").isNil());
    EXPECT_STREQ("", names->findServerDefinition(1).name());
    ServerRecord record;
    EXPECT_EQ(-1, names->getServerById(1, record));
    EXPECT_TRUE(hasMessage(ORB_MSG_ARGUMENTS));
}

// A service image is the proxy base's share once, then one section per
// class from the root down; unpacking finds each class's section and
// fails the image when one is missing.
TEST_F(ServicesTest, ImageHoldsOneSectionPerClass) {
    Broker broker(serviceId("Broker", 4));
    PackedObject image(PackedObject::ENCODE);
    broker->_packObject(image);
    EncodeStream out;
    out << image;
    EXPECT_EQ(peer::packedImage({{"ORBProcess", {}}, {"BrokerImplemServer", {}}, {"Broker", {}}}), out.bytes());

    DecodeStream in(peer::packedImage({{"ORBProcess", {}}, {"BrokerImplemServer", {}}, {"Broker", {}}}));
    PackedObject whole(PackedObject::DECODE);
    in >> whole;
    broker->_unpackObject(whole);
    EXPECT_TRUE(whole.good());
    EXPECT_EQ(0, messageCount());

    DecodeStream cut(peer::packedImage({{"ORBProcess", {}}, {"BrokerImplemServer", {}}}));
    PackedObject partial(PackedObject::DECODE);
    cut >> partial;
    broker->_unpackObject(partial);
    EXPECT_FALSE(partial.good());
    EXPECT_EQ(std::vector<int>{ORB_MSG_PACKED_IMAGE}, numbers());
}

// With a servant attached every stub, the inherited ones too, calls it and
// nothing is sent; member access through the handle takes the servant's
// state as the load state.
TEST_F(ServicesTest, AttachedServantAnswersAndGivesTheState) {
    BrokerImplemServer served(serviceId("BrokerImplemServer", 30));
    served._proxy()->_setLocal(new ServerServant);
    EXPECT_EQ(ORB_proxy::ASK_STATE, served._proxy()->loadState());
    EXPECT_EQ(8080, served->port());
    EXPECT_EQ(ORB_proxy::LOADED, served._proxy()->loadState());
    EXPECT_STREQ("servant", served->host());
    EXPECT_EQ(42, ORBProcess::_narrow(served._object())->pid());
    EXPECT_EQ(5, served->upTime().seconds());
    EXPECT_EQ(0u, server.requests().size());
}

// Without an administration there is no name server to ask: the members
// written by hand answer empty handles and send nothing.
TEST_F(ServicesTest, HandWrittenMembersWithoutANameServerAreEmpty) {
    Broker broker(serviceId("Broker", 5));
    EXPECT_TRUE(broker->broker().isNil());
    EXPECT_TRUE(broker->implementation().isNil());
    EXPECT_EQ(0u, server.requests().size());
}

namespace {

using peer::OrbRequest;

// A real administration whose broker, name server and servers are one
// responder on 127.0.0.1: the broker describes the name server (its own
// server, over UDP), and names the responder as every object's address.
class HandWrittenMembersTest : public HandlerTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        env_.reset(new EnvGuard);
        set("Vy_imphost", "qv_broker", "127.0.0.1");
        set("Vy_orb_timeout", nullptr, "2000");
        set("Vy_brokerport", "127.0.0.1", std::to_string(server.port()).c_str());
        server.onMethod("Broker", 4, peer::OrbPeer::answerAddress(server));
        uint32_t const names = ORB_nameServerIdentity().implem();
        server.onMethod("Broker", 2, [names](OrbRequest const &) {
            return xdrInt(0) + words({names}) + xdrText("qv_nameserver") + xdrText("127.0.0.1") + xdrText("udp") +
                   words({POLICY_SHARED, 1, 60, 0, 0, ImpDescriptor::HOST_FIXED});
        });
        server.onMethod("ORBProcess", 1, [](OrbRequest const &) { return xdrText("Here"); });
        admin_ = ORB_admin::instance();
        ASSERT_EQ(0, admin_->init());
        handler().clear();
    }
    void TearDown() override {
        ORB_admin::destroy();
        env_.reset();
    }
    static void set(char const *name, char const *context, char const *value) {
        setVariable(name, context, value);
    }
    // An identity served by the name server's own server.
    static peer::WireObid served(char const *cls, uint32_t serial) {
        peer::WireObid w = wireService(cls, serial);
        w.implementation = ORB_nameServerIdentity().implem();
        return w;
    }
    static OBID servedId(char const *cls, uint32_t serial) {
        return OBID(0x00440000u + serial, 0x7f000001u, 0x5f300000u, cls, ORB_nameServerIdentity().implem(), 0);
    }
    // The class and index of every method call but the broker's own.
    std::vector<std::pair<std::string, uint32_t>> calls() const {
        std::vector<std::pair<std::string, uint32_t>> seen;
        for (OrbRequest const &r : server.requests())
            if (r.kind == peer::METHOD_CALL && r.className != "Broker")
                seen.emplace_back(r.className, r.method);
        return seen;
    }

    peer::OrbPeer server;
    std::unique_ptr<EnvGuard> env_;
    ORB_admin *admin_ = nullptr;
};

}  // namespace

// broker(): the server's host, then the name server's broker of that
// host; implementation(): that broker's record of this server's id.
TEST_F(HandWrittenMembersTest, BrokerAndImplementationAskTheNameServerAndTheBroker) {
    server.onMethod("NameServer", 19, [](OrbRequest const &r) {
        return r.argumentData() == xdrText("Here") ? served("BrokerProxy", 8).bytes() : Bytes();
    });
    server.onMethod("BrokerImplemServer", 3, [](OrbRequest const &) { return words({0x00120003u}); });
    server.onMethod("BrokerProxy", 2, [](OrbRequest const &r) {
        return r.argumentData() == words({0x00120003u}) ? served("BrokerImplem", 9).bytes() + xdrCounted({})
                                                         : Bytes();
    });
    BrokerImplemServer process(servedId("BrokerImplemServer", 20));
    BrokerProxy broker = process->broker();
    ASSERT_FALSE(broker.isNil());
    EXPECT_EQ(servedId("BrokerProxy", 8), broker->identity());
    BrokerImplem implem = process->implementation();
    ASSERT_FALSE(implem.isNil());
    EXPECT_EQ(servedId("BrokerImplem", 9), implem->identity());
    EXPECT_EQ(std::vector<int>(), numbers());

    std::vector<std::pair<std::string, uint32_t>> const expected = {
        {"ORBProcess", 1}, {"NameServer", 19},         {"ORBProcess", 1},
        {"NameServer", 19}, {"BrokerImplemServer", 3}, {"BrokerProxy", 2},
    };
    EXPECT_EQ(expected, calls());
}

// When the name server knows no broker (here: its call fails), both
// members answer empty handles, and implementation() asks nothing more.
TEST_F(HandWrittenMembersTest, NoBrokerMeansNoImplementation) {
    BrokerImplemServer process(servedId("BrokerImplemServer", 21));
    EXPECT_TRUE(process->implementation().isNil());
    EXPECT_TRUE(hasMessage(ORB_MSG_ARGUMENTS));
    std::vector<std::pair<std::string, uint32_t>> const expected = {{"ORBProcess", 1}, {"NameServer", 19}};
    EXPECT_EQ(expected, calls());
}
