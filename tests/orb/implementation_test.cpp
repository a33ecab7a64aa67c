/*
 * Checks how a client locates a server, tunes it and keeps connections to it. An implementation is
 * built from a descriptor, takes overrides from the environment singleton, and asks the installed
 * ImplementationSupport for hosts, addresses and connections. FakeSupport takes that place, so a
 * test scripts the answers and then counts questions, connections made and connections destroyed.
 * Variables have to be set before the implementation is built, and a FakeSupport has to outlive
 * the implementations that use it, since they hand their connections back when destroyed.
 */
#include "orb/implementation.h"

#include "orb/addrdesc.h"
#include "orb/admin.h"
#include "orb/brokerid.h"
#include "orb/impldef.h"
#include "orb/orbmsgs.h"
#include "base/exchandler.h"
#include "base/message.h"
#include "base/msgids.h"
#include "environ/ubenv.h"
#include "environ/vyvar.h"
#include "ipc/addr.h"
#include "platform/winsock.h"
#include "tests/support/envguard.h"
#include "tests/support/wire.h"
#include "tests/support/handler.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The numbers 7 to 10 and the host differ from the environment's defaults (1, 60, -1, -1 and
// localhost), so a test can tell which source supplied a value.
ImpDescriptor descriptor(char const *name, uint16_t policy = POLICY_SHARED, uint16_t flags = 0) {
    ImpDescriptor d;
    d.id = 0x00070001;
    d.name = name;
    d.host = "serverhost";
    d.protocol = "tcp";
    d.policy = policy;
    d.linger = 7;
    d.report = 8;
    d.maxInstances = 9;
    d.maxClients = 10;
    d.flags = flags;
    return d;
}

// The default implementation word equals the descriptor's id. The serial is the part that
// FakeSupport looks up in objectHosts.
OBID object(uint32_t serial, uint32_t implem = 0x00070001) {
    return OBID(serial, 0x7f000001, 1000, String("Widget"), implem, 0);
}

// Stands in for the broker, the name server and the connections: records
// what it is asked and hands out addresses that are never dereferenced.
class FakeSupport : public ImplementationSupport {
public:
    struct AddrCall {
        std::string host;
        OBID target;
        unsigned long method;
        std::string protocol;
    };

    // Installs itself on construction and puts the former support back on destruction.
    // Implementations are declared after it, often in an inner block, so that the
    // destroyConnection calls of their destructors are still recorded.
    FakeSupport() : previous_(setInstance(this)) {}
    ~FakeSupport() override { setInstance(previous_); }

    int getAddrFor(String const &host, OBID const &target, methId_t method, String const &protocol,
                   AddrDescriptor &address) override {
        addrCalls.push_back({std::string(host), target, method, std::string(protocol)});
        // The hook runs after the question is recorded and before addrAnswer is read, so it can
        // still change the outcome of the question that is already out.
        runOnce(duringAddr);
        if (addrRaises)  // a message that came back with a good answer
            ExceptionHandler::instance()->raise(WARNING, ORB_MSG_NOT_SUPPORTED);
        if (addrAnswer < 0)
            return addrAnswer;
        address = AddrDescriptor(INET_Addr(7100, "127.0.0.9"));
        return addrAnswer;
    }
    int getObjectHost(OBID const &target, String &host) override {
        objectHostCalls.push_back(target);
        // The host is looked up after the hook, so a hook that erases the entry makes this very
        // question fail.
        runOnce(duringObjectHost);
        auto it = objectHosts.find(target.serial());
        if (it == objectHosts.end())
            return -1;
        host = it->second.c_str();
        return 0;
    }
    ServerConnection *makeConnection(RemoteImp &, String const &protocol,
                                     Addr const &address) override {
        made.push_back({std::string(protocol), INET_Addr(address.rawAddr(), address.size())});
        // A failure to connect is signalled by a raised message while a non-null connection is
        // still returned, so the implementation has to notice the message and give the connection
        // back through destroyConnection.
        if (makeRaises)
            ExceptionHandler::instance()->raise(ERROR, ORB_MSG_NO_CONNECTION);
        // The entry was just added, so the first connection gets slot 1 and slot(n) names the nth
        // one made. With 64 slots a test can make up to 63.
        return reinterpret_cast<ServerConnection *>(&slots_[made.size()]);
    }
    void destroyConnection(ServerConnection *connection) override { destroyed.push_back(connection); }
    void registerProxy(ServerConnection *, ORB_proxy *) override {}

    ServerConnection *slot(int made) { return reinterpret_cast<ServerConnection *>(&slots_[made]); }

    // Run inside the next question of their kind, before it is answered:
    // a request made while the question is out.
    std::function<void()> duringAddr;
    std::function<void()> duringObjectHost;
    int addrAnswer = 0;
    bool addrRaises = false;
    bool makeRaises = false;
    std::map<uint32_t, std::string> objectHosts;
    std::vector<AddrCall> addrCalls;
    std::vector<OBID> objectHostCalls;
    struct Made {
        std::string protocol;
        INET_Addr address;
    };
    std::vector<Made> made;
    std::vector<ServerConnection *> destroyed;

private:
    static void runOnce(std::function<void()> &hook) {
        // The hook is moved out before it runs. A nested request that asks the same question then
        // finds it empty and gets a plain answer, where it would otherwise start the hook again
        // without end.
        std::function<void()> run;
        run.swap(hook);
        if (run)
            run();
    }

    char slots_[64] = {};
    ImplementationSupport *previous_;
};

class ImplementationTest : public HandlerTest {
protected:
    EnvGuard env_;
};

// Where an implementation is located and how it is tuned, from its
// descriptor and the environment: plain variables, their variant for the
// server's name (the time-out: for the host), and the defaults.
TEST_F(ImplementationTest, LocatingTable) {
    struct Var {
        char const *name;
        char const *value;
    };
    struct {
        char const *what;
        uint16_t flags;
        std::vector<Var> vars;
        char const *host;
        char const *protocol;
        int linger, report, maxInstances, maxClients;
        // The variable is in milliseconds: 1500 becomes 1 s and 500000 us. Both 0 and text that is
        // no number give the 60 s default without a message. The variant goes by the host in
        // effect, so with host h2 the value 2250 under __H2 wins over 3000 under __REPO and yields
        // 2 s and 250000 us.
        Clock_Time timeout;
    } cases[] = {
        // Vy_imphost has a default: a host that is not fixed is replaced.
        {"defaults", 0, {}, "localhost", "tcp", 1, 60, -1, -1, Clock_Time(60, 0)},
        {"fixed host", ImpDescriptor::HOST_FIXED, {{"VY_IMPHOST", "h1"}, {"VY_IMPHOST__REPO", "h2"}},
         "serverhost", "tcp", 1, 60, -1, -1, Clock_Time(60, 0)},
        {"plain variables", 0,
         {{"VY_IMPHOST", "h1"}, {"VY_PROTOCOL", "udp"}, {"VY_ORB_LINGER", "5"},
          {"VY_ORB_REPORT", "11"}, {"VY_ORB_MAXINSTANCES", "3"}, {"VY_ORB_MAXCLIENTS", "4"},
          {"VY_ORB_TIMEOUT", "1500"}},
         "h1", "udp", 5, 11, 3, 4, Clock_Time(1, 500000)},
        {"server variants win", 0,
         {{"VY_IMPHOST", "h1"}, {"VY_IMPHOST__REPO", "h2"}, {"VY_PROTOCOL__REPO", "udp"},
          {"VY_ORB_LINGER", "5"}, {"VY_ORB_LINGER__REPO", "6"}, {"VY_ORB_MAXCLIENTS__REPO", "12"},
          {"VY_ORB_REPORT__OTHER", "99"}},
         "h2", "udp", 6, 60, -1, 12, Clock_Time(60, 0)},
        {"time-out by host, not by name", 0,
         {{"VY_IMPHOST", "h2"}, {"VY_ORB_TIMEOUT", "1500"}, {"VY_ORB_TIMEOUT__H2", "2250"},
          {"VY_ORB_TIMEOUT__REPO", "3000"}},
         "h2", "tcp", 1, 60, -1, -1, Clock_Time(2, 250000)},
        {"time-out 0", 0, {{"VY_ORB_TIMEOUT", "0"}}, "localhost", "tcp", 1, 60, -1, -1, Clock_Time(60, 0)},
        {"time-out not a number", 0, {{"VY_ORB_TIMEOUT", "soon"}}, "localhost", "tcp", 1, 60, -1, -1,
         Clock_Time(60, 0)},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A guard per row drops the singleton of the row before, which would otherwise keep the
        // values it read then.
        EnvGuard env;
        for (Var const &v : c.vars)
            env.set(v.name, v.value);
        SharedImplementation imp(descriptor("repo", POLICY_SHARED, c.flags));
        EXPECT_STREQ(c.host, imp.host());
        EXPECT_STREQ(c.protocol, imp.protocol());
        EXPECT_EQ(c.linger, imp.linger());
        EXPECT_EQ(c.report, imp.report());
        EXPECT_EQ(c.maxInstances, imp.maxInstances());
        EXPECT_EQ(c.maxClients, imp.maxClients());
        EXPECT_EQ(c.timeout, imp.timeout());
    }
    EXPECT_EQ(0, messageCount());
}

// Without the environment's values the descriptor's stand.
TEST_F(ImplementationTest, DescriptorValuesWithoutEnvironment) {
    VyUBEnvironment *bare = new VyUBEnvironment;  // not loaded: no defaults
    // An instance that was there before is deleted at once. The bare one is left installed, and
    // the fixture's guard deletes it at the end.
    delete VyUBEnvironment::setInstance(bare);
    SharedImplementation imp(descriptor("repo"));
    EXPECT_STREQ("serverhost", imp.host());
    EXPECT_EQ(7, imp.linger());
    EXPECT_EQ(8, imp.report());
    EXPECT_EQ(9, imp.maxInstances());
    EXPECT_EQ(10, imp.maxClients());
    EXPECT_EQ(Clock_Time(60, 0), imp.timeout());
}

// The text is a valid number, but its seconds do not fit in 32 bits. It is refused with a message
// and the default stays, whereas the word "soon" in the table above is passed over quietly.
TEST_F(ImplementationTest, TimeoutOutOfRangeIsNotWrapped) {
    env_.set("VY_ORB_TIMEOUT", "4294967296000");  // 2^32 s would wrap to 0 s
    SharedImplementation imp(descriptor("repo"));
    EXPECT_EQ(Clock_Time(60, 0), imp.timeout());
    EXPECT_EQ(std::vector<int>{CUST_MSG_BAD_NUMBER}, numbers());
}

// External servers get the same class as shared ones. The per-method policy and values outside the
// known ones both give a null pointer, but only the former raises a message, so a caller has to
// test the pointer and not the messages.
TEST_F(ImplementationTest, PoliciesMakeTheirKinds) {
    struct {
        uint16_t policy;
        char const *kind;
        std::vector<int> messages;
    } cases[] = {
        {POLICY_SHARED, "shared", {}},     {POLICY_UNSHARED, "object", {}},
        {POLICY_PERMETHOD, "", {120012}}, {POLICY_EXTERNAL, "shared", {}},
        {POLICY_BROKER, "broker", {}},     {5, "", {}},
        {0xffff, "", {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.policy);
        handler().clear();
        std::unique_ptr<Implementation> imp = ORB_makeImplementation(descriptor("repo", c.policy));
        std::string kind = imp == nullptr                                          ? ""
                           : dynamic_cast<SharedImplementation *>(imp.get()) != nullptr ? "shared"
                           : dynamic_cast<ObjectImplementation *>(imp.get()) != nullptr ? "object"
                           : dynamic_cast<BrokerImplementation *>(imp.get()) != nullptr ? "broker"
                                                                                        : "?";
        EXPECT_EQ(c.kind, kind);
        EXPECT_EQ(c.messages, numbers());
        if (imp != nullptr) {
            EXPECT_EQ(imp.get(), imp->remoteImp());
            EXPECT_EQ(nullptr, imp->localImp());
        }
    }
}

// A bad number still writes a text to the output, whereas a bad name leaves the output alone:
// policy keeps the 4 that "broker" gave it when "Broker" is refused, since names are matched by
// case.
TEST_F(ImplementationTest, PolicyNames) {
    String name;
    int policy = 42;
    EXPECT_EQ(0, ImplementationDef::policyName(POLICY_EXTERNAL, name));
    EXPECT_STREQ("external", name);
    EXPECT_EQ(-1, ImplementationDef::policyName(7, name));
    EXPECT_STREQ("<bad policy>", name);
    EXPECT_EQ(-1, ImplementationDef::policyName(-1, name));
    EXPECT_EQ(0, ImplementationDef::policyFromName("broker", policy));
    EXPECT_EQ(4, policy);
    EXPECT_EQ(-1, ImplementationDef::policyFromName("Broker", policy));
    EXPECT_EQ(4, policy);
}

TEST_F(ImplementationTest, BrokerDescriptorIsBuiltIn) {
    ImpDescriptor d = ORB_brokerDescriptor();
    EXPECT_EQ(ORB_brokerIdentity().implem(), d.id);
    EXPECT_NE(0u, d.id);
    EXPECT_STREQ("qv_broker", d.name);
    EXPECT_STREQ("localhost", d.host);
    EXPECT_STREQ("udp", d.protocol);
    EXPECT_EQ(POLICY_BROKER, d.policy);
    EXPECT_EQ(1, d.linger);
    EXPECT_EQ(-1, d.report);
    EXPECT_EQ(0, d.maxInstances + d.maxClients + d.flags);
    EXPECT_STREQ("Broker", ORB_brokerIdentity().className());
    EXPECT_STREQ("NameServer", ORB_nameServerIdentity().className());
}

TEST(ImpDescriptor, WireForm) {
    // After the id and three strings come policy, linger, report, the two maxima and flags. The
    // 16-bit policy and flags take a full word like the others, and the word 0xffffffff is read
    // back as a linger of -1.
    Bytes wire = words({0x00070001}) + xdrText("repo") + xdrText("h1") + xdrText("tcp") +
                 words({1, 0xffffffffu, 60, 3, 4, 1});
    ImpDescriptor d;
    DecodeStream in(wire);
    in >> d;
    ASSERT_TRUE(in.good());
    EXPECT_EQ(wire.size(), in.position());
    EXPECT_EQ(0x00070001u, d.id);
    EXPECT_STREQ("repo", d.name);
    EXPECT_STREQ("h1", d.host);
    EXPECT_STREQ("tcp", d.protocol);
    EXPECT_EQ(POLICY_UNSHARED, d.policy);
    EXPECT_EQ(-1, d.linger);
    EXPECT_EQ(60, d.report);
    EXPECT_EQ(3, d.maxInstances);
    EXPECT_EQ(4, d.maxClients);
    EXPECT_EQ(ImpDescriptor::HOST_FIXED, d.flags);
    EncodeStream out;
    out << d;
    EXPECT_EQ(wire, out.bytes());

    // Cut inside the report: the fields read stay, the rest keep theirs.
    ImpDescriptor cut;
    // The last 14 bytes are the flags, both maxima and half of the report. Linger is therefore the
    // last field read, report keeps its initial 0, and the 77 shows that a field after the break
    // is not reset.
    cut.maxClients = 77;
    DecodeStream shortIn(Bytes(wire.begin(), wire.end() - 14));
    shortIn >> cut;
    EXPECT_FALSE(shortIn.good());
    EXPECT_EQ(-1, cut.linger);
    EXPECT_EQ(0, cut.report);
    EXPECT_EQ(77, cut.maxClients);
}

// The setters record their values as PW variants, where the next
// implementation of the same server finds them.
TEST_F(ImplementationTest, SettersRecordInTheEnvironment) {
    {
        SharedImplementation imp(descriptor("repo"));
        imp.setLinger(5);
        imp.setReport(6);
        imp.setMaxInstances(7);
        imp.setMaxClients(8);
        EXPECT_EQ(0, imp.setHost("h9"));
        EXPECT_EQ(0, imp.setProtocol("udp"));
        // The setter answers the value it replaced: first the default 60 s, then the 2.25 s just
        // set.
        EXPECT_EQ(Clock_Time(60, 0), imp.setTimeout(Clock_Time(2, 250000)));
        EXPECT_EQ(Clock_Time(2, 250000), imp.setTimeout(Clock_Time(3, 0)));
        VyVar *linger = VyUBEnvironment::instance()->find("Vy_orb_linger__repo");
        ASSERT_NE(nullptr, linger);
        EXPECT_STREQ("5", linger->value);
        EXPECT_EQ(VyVar::PW, linger->mode);
        // Filed under the host, not the server's name, and under h9 because setHost ran before
        // setTimeout. The 3 s are stored as 3000 milliseconds.
        VyVar *timeout = VyUBEnvironment::instance()->find("Vy_orb_timeout__h9");
        ASSERT_NE(nullptr, timeout);
        EXPECT_STREQ("3000", timeout->value);
    }
    // The first implementation is gone and the descriptor still says 7 to 10, so these values come
    // from the environment. The server named "other" has no variants and gets the default linger
    // of 1.
    SharedImplementation again(descriptor("repo"));
    EXPECT_STREQ("h9", again.host());
    EXPECT_STREQ("udp", again.protocol());
    EXPECT_EQ(5, again.linger());
    EXPECT_EQ(6, again.report());
    EXPECT_EQ(7, again.maxInstances());
    EXPECT_EQ(8, again.maxClients());
    EXPECT_EQ(Clock_Time(3, 0), again.timeout());
    SharedImplementation other(descriptor("other"));
    EXPECT_EQ(1, other.linger());
    EXPECT_EQ(0, messageCount());
}

TEST_F(ImplementationTest, FixedHostStays) {
    env_.set("VY_IMPHOST", "h1");
    SharedImplementation imp(descriptor("repo", POLICY_SHARED, ImpDescriptor::HOST_FIXED));
    EXPECT_EQ(0, imp.setHost("serverhost"));  // the same text: nothing at all
    EXPECT_EQ(0, messageCount());
    // A refused change still returns 0. The signs of the refusal are message 120016, the unchanged
    // host and the absence of a recorded variant, so the return value does not tell.
    EXPECT_EQ(0, imp.setHost("h2"));
    EXPECT_STREQ("serverhost", imp.host());
    EXPECT_EQ(std::vector<int>{120016}, numbers());
    EXPECT_EQ(nullptr, VyUBEnvironment::instance()->find("Vy_imphost__repo"));
}

// The broker's port: the variable's variant for the host, the plain
// variable, the service, and else the fatal message. A text that is no
// port is an error, never a wrapped number.
TEST_F(ImplementationTest, BrokerPortRoad) {
    win::servent *service = win::getservbyname("qv_broker", "udp");
    // The port in the service record is in network byte order. The parentheses keep ntohs from
    // being expanded as a function-like macro. The last row of the table depends on the machine:
    // with the service listed it expects that port, without it -1 and a fatal message.
    int servicePort = service != nullptr ? (win::ntohs)(static_cast<win::u_short>(service->s_port)) : -1;
    std::vector<int> noService = service != nullptr ? std::vector<int>{} : std::vector<int>{120040};
    struct {
        char const *plain;    // null: not set
        char const *variant;  // for hostb
        char const *host;
        int port;
        std::vector<int> messages;
        int severity;
    } cases[] = {
        {"7000", "7002", "hostb", 7002, {}, 0},
        {"7000", "7002", "hosta", 7000, {}, 0},
        {nullptr, "7002", "hostb", 7002, {}, 0},
        {" 65535", nullptr, "hosta", 65535, {}, 0},
        {"70000", nullptr, "hosta", -1, {120040}, ERROR},
        {"4294974296", nullptr, "hosta", -1, {120040}, ERROR},  // 7000 when wrapped
        {"-7000", nullptr, "hosta", -1, {120040}, ERROR},
        {"0", nullptr, "hosta", -1, {120040}, ERROR},
        {"broker", nullptr, "hosta", -1, {120040}, ERROR},
        {"7000", "", "hostb", -1, {120040}, ERROR},  // the variant wins, even empty
        {nullptr, nullptr, "hosta", servicePort, noService, service != nullptr ? 0 : FATAL},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.plain ? c.plain : "-") + " " + (c.variant ? c.variant : "-") + " " +
                     c.host);
        EnvGuard env;
        if (c.plain != nullptr)
            env.set("VY_BROKERPORT", c.plain);
        if (c.variant != nullptr)
            env.set("VY_BROKERPORT__HOSTB", c.variant);
        handler().clear();
        // A text that is set but bad ends with -1 and an ERROR; the service is consulted only when
        // no variable applies. 4294974296 is 2^32 plus 7000, so a 32-bit conversion would take it
        // for a good port.
        EXPECT_EQ(c.port, ORB_brokerPort(c.host, "udp"));
        EXPECT_EQ(c.messages, numbers());
        if (!c.messages.empty()) {
            EXPECT_EQ(c.severity, severities()[0]);
        }
    }
}

// The broker keeps one connection per host text, made on the broker port;
// a host whose connection failed gets null at once afterwards.
TEST_F(ImplementationTest, BrokerConnectionsPerHost) {
    env_.set("VY_BROKERPORT", "7000");
    // A dotted host's variant can only be set: a variable's name in the
    // process environment or a file is letters, digits and "_".
    VyUBEnvironment::instance()->set("Vy_brokerport", "127.0.0.2", "7002", VyVar::PW);
    FakeSupport support;
    BrokerImplementation broker(ORB_brokerDescriptor());
    OBID const &target = ORB_brokerIdentity();
    ServerConnection *first = broker.connection(target, 4, "127.0.0.1");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, broker.connection(target, 2, "127.0.0.1"));
    ServerConnection *second = broker.connection(target, 4, "127.0.0.2");
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    ASSERT_EQ(2u, support.made.size());
    EXPECT_EQ("udp", support.made[0].protocol);
    EXPECT_TRUE(support.made[0].address == INET_Addr(7000, "127.0.0.1"));
    EXPECT_TRUE(support.made[1].address == INET_Addr(7002, "127.0.0.2"));
    EXPECT_TRUE(support.addrCalls.empty());  // the broker is never asked where it is

    // The closed connection is forgotten but not destroyed: slot 1 is absent from the destroyed
    // list below. The next request for that host makes the third connection, and the other host
    // keeps its own.
    broker.connectionClosed(first);
    EXPECT_EQ(second, broker.connection(target, 4, "127.0.0.2"));
    ServerConnection *renewed = broker.connection(target, 4, "127.0.0.1");
    EXPECT_NE(nullptr, renewed);
    EXPECT_EQ(3u, support.made.size());

    support.makeRaises = true;
    // The connection is made as the fourth, raises its message and is destroyed straight away. The
    // failure is remembered for the host, so the repeat gives null without a message or a fifth
    // attempt, although making would succeed by then.
    EXPECT_EQ(nullptr, broker.connection(target, 4, "127.0.0.3"));
    EXPECT_EQ(std::vector<ServerConnection *>{support.slot(4)}, support.destroyed);
    support.makeRaises = false;
    handler().clear();
    EXPECT_EQ(nullptr, broker.connection(target, 4, "127.0.0.3"));
    EXPECT_EQ(4u, support.made.size());
    EXPECT_EQ(0, messageCount());

    // An empty host is a key of its own, resolved to the broker's host.
    EXPECT_NE(nullptr, broker.connection(target, 4, ""));
    EXPECT_TRUE(support.made.back().address == INET_Addr(7000, "127.0.0.1"));
}

TEST_F(ImplementationTest, BrokerDestroysEachConnectionOnce) {
    env_.set("VY_BROKERPORT", "7000");
    FakeSupport support;
    {
        BrokerImplementation broker(ORB_brokerDescriptor());
        broker.connection(ORB_brokerIdentity(), 4, "127.0.0.1");
        broker.connection(ORB_brokerIdentity(), 4, "127.0.0.2");
    }
    EXPECT_EQ((std::vector<ServerConnection *>{support.slot(1), support.slot(2)}), support.destroyed);
}

// A shared server is reached on its own host, through the address its
// broker gives; failures leave no connection and are tried again.
TEST_F(ImplementationTest, SharedConnection) {
    env_.set("VY_IMPHOST__REPO", "127.0.0.5");
    FakeSupport support;
    {
        SharedImplementation imp(descriptor("repo"));
        OBID target = object(1);

        support.addrAnswer = -1;
        EXPECT_EQ(nullptr, imp.connection(target, 3, "elsewhere"));
        EXPECT_EQ(std::vector<int>{120032}, numbers());
        ASSERT_EQ(1u, support.addrCalls.size());
        EXPECT_EQ("127.0.0.5", support.addrCalls[0].host);
        EXPECT_EQ(target, support.addrCalls[0].target);
        EXPECT_EQ(3u, support.addrCalls[0].method);
        EXPECT_EQ("tcp", support.addrCalls[0].protocol);

        // A message that came with the broker's answer does not undo the
        // connection.
        support.addrAnswer = 0;
        support.addrRaises = true;
        handler().clear();
        ServerConnection *c = imp.connection(target, 3, "");
        ASSERT_NE(nullptr, c);
        EXPECT_TRUE(support.made[0].address == INET_Addr(7100, "127.0.0.9"));
        // Another object and method get the same connection, since a shared server has one for all
        // its objects. Two questions in total, one failed and one answered, show that this call
        // asked nothing.
        EXPECT_EQ(c, imp.connection(object(2), 5, ""));
        EXPECT_EQ(2u, support.addrCalls.size());

        imp.connectionClosed(c);
        support.addrRaises = false;
        support.makeRaises = true;
        handler().clear();
        // Slot 1 was reported closed, so a second connection is made, fails and is destroyed.
        // Unlike the broker's, this failure is not remembered, and the next call makes the third.
        EXPECT_EQ(nullptr, imp.connection(target, 3, ""));
        EXPECT_EQ(std::vector<ServerConnection *>{support.slot(2)}, support.destroyed);
        support.makeRaises = false;
        EXPECT_NE(nullptr, imp.connection(target, 3, ""));
        EXPECT_EQ(3u, support.made.size());
    }
    // The destructor adds slot 3, the one still kept. Slot 1 does not appear, as a connection
    // reported closed is no longer the implementation's to destroy.
    EXPECT_EQ((std::vector<ServerConnection *>{support.slot(2), support.slot(3)}), support.destroyed);
}

// The protocol is checked before anything is asked or made, so both entry points answer null and
// no message tells the caller why.
TEST_F(ImplementationTest, UnknownProtocolMakesNothingQuietly) {
    env_.set("VY_PROTOCOL", "sctp");
    FakeSupport support;
    SharedImplementation imp(descriptor("repo"));
    EXPECT_EQ(nullptr, imp.connection(object(1), 3, ""));
    EXPECT_EQ(nullptr, imp.connect(ORB_brokerIdentity(), 4, ""));
    EXPECT_EQ(0, messageCount());
    EXPECT_TRUE(support.addrCalls.empty());
    EXPECT_TRUE(support.made.empty());
}

TEST_F(ImplementationTest, NoSupportNoConnection) {
    SharedImplementation imp(descriptor("repo"));
    EXPECT_EQ(nullptr, imp.connection(object(1), 3, ""));
    EXPECT_EQ(std::vector<int>{120032}, numbers());
}

// An unshared server: one connection per object, on the host the name
// server gives for it.
TEST_F(ImplementationTest, ObjectConnections) {
    FakeSupport support;
    support.objectHosts[1] = "127.0.0.6";
    support.objectHosts[2] = "127.0.0.7";
    {
        ObjectImplementation imp(descriptor("repo", POLICY_UNSHARED));
        ServerConnection *one = imp.connection(object(1), 3, "");
        ServerConnection *two = imp.connection(object(2), 3, "");
        ASSERT_NE(nullptr, one);
        ASSERT_NE(nullptr, two);
        EXPECT_NE(one, two);
        EXPECT_EQ(one, imp.connection(object(1), 4, ""));
        ASSERT_EQ(2u, support.addrCalls.size());
        EXPECT_EQ("127.0.0.6", support.addrCalls[0].host);
        EXPECT_EQ("127.0.0.7", support.addrCalls[1].host);

        // Unknown to the name server: null, asked again next time.
        EXPECT_EQ(nullptr, imp.connection(object(3), 3, ""));
        EXPECT_EQ(nullptr, imp.connection(object(3), 3, ""));
        // One question each for objects 1 and 2 and two for object 3: the repeat for object 1 was
        // served from its kept connection.
        EXPECT_EQ(4u, support.objectHostCalls.size());
        support.objectHosts[3] = "127.0.0.8";
        EXPECT_NE(nullptr, imp.connection(object(3), 3, ""));

        // The name server's own objects are not looked up with it.
        OBID nameServer = ORB_nameServerIdentity();
        // Finding the name server by asking it would need the very connection being made, so the
        // count must not grow.
        std::size_t asked = support.objectHostCalls.size();
        EXPECT_NE(nullptr, imp.connection(nameServer, 16, ""));
        EXPECT_EQ(asked, support.objectHostCalls.size());

        imp.connectionClosed(one);
        ServerConnection *again = imp.connection(object(1), 3, "");
        EXPECT_NE(one, again);
        EXPECT_TRUE(support.destroyed.empty());
    }
    EXPECT_EQ(4u, support.destroyed.size());  // two, three, the name server's, the new one
    for (std::size_t i = 0; i < support.destroyed.size(); ++i)
        for (std::size_t j = i + 1; j < support.destroyed.size(); ++j)
            EXPECT_NE(support.destroyed[i], support.destroyed[j]);
}

}  // namespace

// A question asked while connecting is a request of its own, which may
// connect the same object first. The outer call then answers that
// connection, whatever its own question gave; the failure of that question
// is still reported.
TEST_F(ImplementationTest, ObjectConnectionMadeByANestedRequestIsAnswered) {
    struct {
        char const *what;
        bool nameServerFails;
        std::vector<int> messages;
    } cases[] = {
        {"the broker gives no address", false, {120032}},
        {"the name server does not know the object", true, {}},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.what);
        HandlerGuard guard;
        FakeSupport support;
        support.objectHosts[1] = "127.0.0.6";
        ObjectImplementation imp(descriptor("repo", POLICY_UNSHARED));
        ServerConnection *nested = nullptr;
        // Runs inside the outer call's question. The hook has been taken out by then, so the
        // nested request gets ordinary answers and makes slot 1 for the object.
        auto nest = [&] { nested = imp.connection(object(1), 3, ""); };
        if (c.nameServerFails)
            support.duringObjectHost = [&] {
                // The nested request succeeds first; erasing the host afterwards makes the outer
                // question, still waiting in the fake, fail. The outer call then returns the
                // nested connection, and no message is expected.
                nest();
                support.objectHosts.erase(1);
            };
        else
            support.duringAddr = [&] {
                // The outer call already has its host and is asking for the address. The nested
                // request connects while addrAnswer is still 0, and the -1 set afterwards reaches
                // the outer question, which adds message 120032 although a connection is returned.
                nest();
                support.addrAnswer = -1;
            };
        ServerConnection *outer = imp.connection(object(1), 3, "");
        ASSERT_NE(nullptr, nested);
        EXPECT_EQ(nested, outer);
        EXPECT_EQ(1u, support.made.size());
        EXPECT_EQ(nested, imp.connection(object(1), 4, ""));  // kept for the object
        EXPECT_TRUE(support.destroyed.empty());
        EXPECT_EQ(c.messages, guard.numbers());
    }
}

// Without an administration nothing is found, and every form of find says
// so alike.
TEST(ImplementationDefFind, WithoutAdministrationEveryFormRaisesUnknown) {
    ASSERT_EQ(nullptr, ORB_admin::current());
    struct {
        char const *what;
        // Gives the overloads one signature. In the last row the cast to unsigned short picks the
        // form that takes a number rather than an id.
        std::function<std::unique_ptr<ImplementationDef>()> find;
    } cases[] = {
        {"by id", [] { return ImplementationDef::find(0x00070001); }},
        {"by id and a protocol", [] { return ImplementationDef::find(0x00070001, String("udp")); }},
        {"by name, any version", [] { return ImplementationDef::find(String("repo"), 0); }},
        {"by name and version", [] { return ImplementationDef::find(String("repo"), 1, String("tcp")); }},
        {"by number and version", [] { return ImplementationDef::find(static_cast<unsigned short>(7), 1); }},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.what);
        HandlerGuard guard;
        EXPECT_EQ(nullptr, c.find());
        EXPECT_EQ(std::vector<int>{ORB_MSG_UNKNOWN_IMPLEMENTATION}, guard.numbers());
    }
}
