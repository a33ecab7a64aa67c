#include "orb/admin.h"

#include "orb/addrdesc.h"
#include "orb/args.h"
#include "orb/classdesc.h"
#include "orb/brokerid.h"
#include "orb/impldef.h"
#include "orb/implementation.h"
#include "orb/object.h"
#include "orb/orbmsgs.h"
#include "orb/proxy.h"
#include "orb/request.h"
#include "base/exchandler.h"
#include "environ/ubenv.h"
#include "environ/vyvar.h"
#include "ipc/addr.h"
#include "tests/support/envguard.h"
#include "tests/support/loopconn.h"
#include "tests/support/wire.h"
#include "tests/support/handler.h"
#include "tests/support/orbpeer.h"
#include "tests/support/xdrbytes.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// The administration end to end: a real ORB_admin finds servers through
// the broker, asks the broker of each server's host where it listens, and
// the calls travel over real sockets to loopback responders, one per host
// (127.0.0.1 is this client's own host; each host has its own broker port,
// given as that host's variant of Vy_brokerport).

namespace {

using peer::Action;
using peer::OrbPeer;
using peer::OrbRequest;

ORB_MethodEntry const widgetMethods[] = {
    {"_packObject()", 0, 0},
    {"int resize(int width, String const & label)", 1, 0},
};
ORB_ClassDescriptor const widgetClass = {"Widget", "Widget", 2, widgetMethods};

const implemId_t WIDGETS = 0x00090001;
const implemId_t REPO = 0x000a0001;
const uint32_t GET_IMP_BY_ID = 2;
const uint32_t GET_IMP_BY_NAME = 3;
const uint32_t GET_ADDR_FOR = 4;
const uint32_t GET_OBJECT_HOST = 16;
const int SYSTEM_CONNECTION_REFUSED = 10061;

OBID widget(uint32_t serial, implemId_t implem = WIDGETS) {
    return OBID(serial, 0x7f000001, 1000, String("Widget"), implem, 0);
}

peer::WireObid wire(OBID const &id) {
    peer::WireObid w;
    w.serial = id.serial();
    w.host = id.host();
    w.time = id.time();
    w.className = static_cast<char const *>(id.className());
    w.implementation = id.implem();
    w.extra = id.extra();
    return w;
}

Bytes obidBytes(OBID const &id) { return wire(id).bytes(); }

// A server as the broker describes it.
struct Server {
    implemId_t id;
    char const *name;
    char const *host;
    char const *protocol;
    uint16_t policy;
    uint16_t flags;
};

Bytes descriptorBytes(Server const &s) {
    return words({s.id}) + xdrText(s.name) + xdrText(s.host) + xdrText(s.protocol) +
           words({s.policy, 1, 60, 0, 0, s.flags});
}

// The broker's refusal: -1 and a descriptor of nothing.
Bytes refusal() { return xdrInt(-1) + descriptorBytes({0, "", "", "", 0, 0}); }

Server const widgets = {WIDGETS, "widgets", "127.0.0.2", "tcp", POLICY_SHARED, ImpDescriptor::HOST_FIXED};

// The name server on this host, over UDP.
Server nameServer(uint16_t policy = POLICY_SHARED) {
    return {ORB_nameServerIdentity().implem(), "qv_nameserver", "127.0.0.1", "udp", policy,
            ImpDescriptor::HOST_FIXED};
}

uint32_t firstWord(Bytes const &b) {
    XdrReader in(b);
    return in.word();
}

// A call of resize; the result, or -7 when none came back.
int resize(OBID const &target, int &status) {
    ResizeCallOn call(target, widgetClass);
    status = call.request.invoke(0);
    return call.result;
}

std::vector<OrbRequest> requestsOf(OrbPeer const &p, char const *className, uint32_t method) {
    std::vector<OrbRequest> found;
    for (OrbRequest const &r : p.requests())
        if (r.kind == peer::METHOD_CALL && r.className == className && r.method == method)
            found.push_back(r);
    return found;
}

class AdminTest : public HandlerTest {
protected:
    void SetUp() override { start(); }
    void TearDown() override { stop(); }

    // A fresh environment, the broker of this host on 127.0.0.1, and an
    // initialised administration. brokerProtocol sets Vy_protocol for the
    // broker, read when its implementation is made (null: its own "udp").
    void start(char const *brokerProtocol = nullptr) {
        env_.reset(new EnvGuard);
        set("Vy_imphost", "qv_broker", "127.0.0.1");
        if (brokerProtocol != nullptr)
            set("Vy_protocol", "qv_broker", brokerProtocol);
        // A lost answer costs one resend interval, never the 60 s default.
        set("Vy_orb_timeout", nullptr, "2000");
        // Each host's broker is found through its own variant: the plain
        // port leads nowhere.
        set("Vy_brokerport", nullptr, std::to_string(peer::closedPort()).c_str());
        admin_ = ORB_admin::instance();
        ASSERT_EQ(0, admin_->init());
        host(1);
        handler().clear();
    }
    void stop() {
        ORB_admin::destroy();
        admin_ = nullptr;
        peers_.clear();
        known_.clear();
        env_.reset();
    }

    static void set(char const *name, char const *context, char const *value) {
        setVariable(name, context, value);
    }

    // The responder of 127.0.0.n, made on first use: it is that host's
    // broker (getAddrFor names the responder itself) and serves widgets,
    // answering n * 1000 + the object's serial.
    OrbPeer &host(int n) {
        std::unique_ptr<OrbPeer> &p = peers_[n];
        if (p == nullptr) {
            std::string ip = "127.0.0." + std::to_string(n);
            p.reset(new OrbPeer(ip.c_str()));
            EXPECT_TRUE(p->ok()) << ip;
            set("Vy_brokerport", ip.c_str(), std::to_string(p->port()).c_str());
            p->onMethod("Broker", GET_ADDR_FOR, OrbPeer::answerAddress(*p));
            p->onMethod("Widget", 1, [n](OrbRequest const &r) {
                return xdrInt(static_cast<int32_t>(n * 1000 + r.target.serial));
            });
        }
        return *p;
    }
    // This host's broker describes the server from now on (getImpById).
    void know(Server const &s) { knowAs(s.id, descriptorBytes(s)); }
    void knowAs(implemId_t asked, Bytes descriptor) {
        known_[asked] = xdrInt(0) + descriptor;
        std::map<uint32_t, Bytes> answers = known_;
        host(1).onMethod("Broker", GET_IMP_BY_ID, [answers](OrbRequest const &r) {
            auto found = answers.find(firstWord(r.argumentData()));
            return found != answers.end() ? found->second : refusal();
        });
    }
    // The name server, on host n, places objects by serial.
    void placeObjects(int n, std::map<uint32_t, std::string> hosts) {
        host(n).onMethod("NameServer", GET_OBJECT_HOST, [hosts](OrbRequest const &r) {
            Bytes args = r.argumentData();
            XdrReader in(args);
            peer::WireObid object = peer::WireObid::read(in);
            auto found = hosts.find(object.serial);
            return found != hosts.end() ? xdrInt(0) + xdrText(found->second) : xdrInt(-1) + xdrText("");
        });
    }

    std::unique_ptr<EnvGuard> env_;
    ORB_admin *admin_ = nullptr;
    std::map<int, std::unique_ptr<OrbPeer>> peers_;
    std::map<uint32_t, Bytes> known_;
};

// The first call of a server learns its implementation from this host's
// broker and its address from the broker of the server's host; the next
// call of any of its objects asks nobody.
TEST_F(AdminTest, CallTravelsEndToEndOverEitherProtocol) {
    for (char const *protocol : {"tcp", "udp"}) {
        SCOPED_TRACE(protocol);
        stop();
        start();
        Server s = widgets;
        s.protocol = protocol;
        know(s);
        OrbPeer &server = host(2);

        int status = -1;
        EXPECT_EQ(2001, resize(widget(1), status));
        EXPECT_EQ(0, status);
        EXPECT_EQ(std::vector<int>(), numbers());

        std::vector<OrbRequest> asked = host(1).requests();
        ASSERT_EQ(1u, asked.size());
        EXPECT_TRUE(asked[0].decoded);
        EXPECT_TRUE(asked[0].udp);  // the broker's own protocol
        EXPECT_EQ("Broker", asked[0].className);
        EXPECT_EQ(GET_IMP_BY_ID, asked[0].method);
        EXPECT_TRUE(asked[0].target == wire(ORB_brokerIdentity()));
        EXPECT_EQ(words({WIDGETS}), asked[0].argumentData());

        std::vector<OrbRequest> got = server.requests();
        ASSERT_EQ(2u, got.size());
        EXPECT_TRUE(got[0].udp);
        EXPECT_EQ("Broker", got[0].className);
        EXPECT_EQ(GET_ADDR_FOR, got[0].method);
        EXPECT_TRUE(got[0].target == wire(ORB_brokerIdentity()));
        EXPECT_EQ(obidBytes(widget(1)) + words({1}) + xdrText(protocol), got[0].argumentData());
        EXPECT_EQ("Widget", got[1].className);
        EXPECT_EQ(1u, got[1].method);
        EXPECT_EQ(std::string(protocol) == "udp", got[1].udp);
        EXPECT_TRUE(got[1].target == wire(widget(1)));
        // The look-ups made on the way draw from the call's counter: no
        // two requests share an id.
        EXPECT_NE(asked[0].id, got[0].id);
        EXPECT_NE(got[0].id, got[1].id);

        EXPECT_EQ(2002, resize(widget(2), status));
        EXPECT_EQ(0, status);
        EXPECT_EQ(1u, host(1).requests().size());
        ASSERT_EQ(3u, server.requests().size());
        EXPECT_EQ("Widget", server.requests()[2].className);
        EXPECT_EQ(std::string(protocol) == "tcp" ? 1 : 0, server.connectionsAccepted());

        // A shared server is always reached on its own host, whatever host
        // a request names.
        OrbPeer &other = host(3);
        OBID third = widget(3);
        ResizeCallOn call(third, widgetClass);
        ORB_HostSpecificRequest elsewhere(third, "127.0.0.3", widgetClass, 1, call.args);
        EXPECT_EQ(0, elsewhere.invoke(0));
        EXPECT_EQ(2003, call.result);
        EXPECT_TRUE(other.requests().empty());
        EXPECT_EQ(4u, server.requests().size());

        Implementation *imp = admin_->heldImplementation(WIDGETS);
        ASSERT_NE(nullptr, imp);
        EXPECT_STREQ("widgets", imp->name());
        EXPECT_STREQ("127.0.0.2", imp->host());
        EXPECT_EQ(std::vector<int>(), numbers());
    }
}

// Where each object of a server is served, by policy and environment: the
// result names the host that answered (host * 1000 + serial).
TEST_F(AdminTest, LocatingTable) {
    struct Var {
        char const *name;
        char const *context;  // null: the plain variable
        char const *value;
    };
    struct {
        char const *what;
        uint16_t policy;
        uint16_t flags;
        char const *host;
        std::vector<Var> vars;
        std::vector<int> results;  // of objects 1 and 2; -7: no result
        bool udp;                  // the calls went over UDP
        bool nameServerAsked;
    } const cases[] = {
        {"shared, fixed host", POLICY_SHARED, ImpDescriptor::HOST_FIXED, "127.0.0.2", {}, {2001, 2002}, false,
         false},
        {"external as shared", POLICY_EXTERNAL, ImpDescriptor::HOST_FIXED, "127.0.0.3", {}, {3001, 3002}, false,
         false},
        {"a fixed host stays", POLICY_SHARED, ImpDescriptor::HOST_FIXED, "127.0.0.2",
         {{"Vy_imphost", nullptr, "127.0.0.3"}, {"Vy_imphost", "widgets", "127.0.0.3"}}, {2001, 2002}, false,
         false},
        {"Vy_imphost moves a host that is not fixed", POLICY_SHARED, 0, "127.0.0.2",
         {{"Vy_imphost", nullptr, "127.0.0.3"}}, {3001, 3002}, false, false},
        {"the server's variant wins", POLICY_SHARED, 0, "127.0.0.2",
         {{"Vy_imphost", nullptr, "127.0.0.2"}, {"Vy_imphost", "widgets", "127.0.0.3"}}, {3001, 3002}, false,
         false},
        {"Vy_protocol's variant for the server", POLICY_SHARED, ImpDescriptor::HOST_FIXED, "127.0.0.2",
         {{"Vy_protocol", "widgets", "udp"}, {"Vy_protocol", "other", "tcp"}}, {2001, 2002}, true, false},
        {"unshared: the name server places each object", POLICY_UNSHARED, ImpDescriptor::HOST_FIXED,
         "127.0.0.2", {}, {2001, 3002}, false, true},
        {"permethod is refused", POLICY_PERMETHOD, ImpDescriptor::HOST_FIXED, "127.0.0.2", {}, {-7, -7}, false,
         false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        stop();
        start();
        for (Var const &v : c.vars)
            set(v.name, v.context, v.value);
        know({WIDGETS, "widgets", c.host, "tcp", c.policy, c.flags});
        know(nameServer());
        placeObjects(1, {{1, "127.0.0.2"}, {2, "127.0.0.3"}});
        host(2);
        host(3);

        for (uint32_t serial = 1; serial <= 2; ++serial) {
            int status = 0;
            int expected = c.results[serial - 1];
            EXPECT_EQ(expected, resize(widget(serial), status)) << serial;
            EXPECT_EQ(expected == -7 ? -1 : 0, status);
        }
        if (c.policy == POLICY_PERMETHOD) {
            // Refused at each call: nothing is entered for the id.
            std::vector<int> refusedOnce = {ORB_MSG_PERMETHOD, ORB_MSG_NO_CONNECTION, ORB_MSG_CALL_FAILED};
            std::vector<int> twice = refusedOnce;
            twice.insert(twice.end(), refusedOnce.begin(), refusedOnce.end());
            EXPECT_EQ(twice, numbers());
            EXPECT_EQ(nullptr, admin_->heldImplementation(WIDGETS));
        } else {
            EXPECT_EQ(std::vector<int>(), numbers());
        }

        // Each serving host's broker was asked for the address once per
        // connection made; no other broker was asked about a widget.
        int calls = 0;
        for (int n = 1; n <= 3; ++n) {
            SCOPED_TRACE(n);
            std::vector<OrbRequest> served = requestsOf(host(n), "Widget", 1);
            calls += int(served.size());
            for (OrbRequest const &r : served)
                EXPECT_EQ(c.udp, r.udp);
            size_t widgetLookUps = 0;
            for (OrbRequest const &r : requestsOf(host(n), "Broker", GET_ADDR_FOR)) {
                Bytes args = r.argumentData();
                XdrReader in(args);
                if (peer::WireObid::read(in).className == "Widget")
                    ++widgetLookUps;
            }
            size_t connections = c.policy == POLICY_UNSHARED ? served.size() : (served.empty() ? 0 : 1);
            EXPECT_EQ(connections, widgetLookUps);
        }
        EXPECT_EQ(c.policy == POLICY_PERMETHOD ? 0 : 2, calls);

        // The name server is a server like any other: its implementation
        // came from the broker too, and it was asked about each object.
        std::vector<OrbRequest> byId = requestsOf(host(1), "Broker", GET_IMP_BY_ID);
        std::vector<OrbRequest> placed = requestsOf(host(1), "NameServer", GET_OBJECT_HOST);
        if (c.nameServerAsked) {
            ASSERT_EQ(2u, byId.size());
            EXPECT_EQ(words({WIDGETS}), byId[0].argumentData());
            EXPECT_EQ(words({ORB_nameServerIdentity().implem()}), byId[1].argumentData());
            ASSERT_EQ(2u, placed.size());
            EXPECT_TRUE(placed[0].target == wire(ORB_nameServerIdentity()));
            EXPECT_EQ(obidBytes(widget(1)), placed[0].argumentData());
            EXPECT_EQ(obidBytes(widget(2)), placed[1].argumentData());
        } else {
            EXPECT_EQ(c.policy == POLICY_PERMETHOD ? 2u : 1u, byId.size());
            EXPECT_TRUE(placed.empty());
        }
    }
}

// An unshared name server is reached on its own host without asking
// itself where it lives; an object it cannot place has no connection and
// is asked about again at the next call.
TEST_F(AdminTest, UnsharedNameServerNeverAsksAboutItself) {
    know({WIDGETS, "widgets", "127.0.0.2", "tcp", POLICY_UNSHARED, ImpDescriptor::HOST_FIXED});
    know(nameServer(POLICY_UNSHARED));
    placeObjects(1, {{1, "127.0.0.3"}});
    host(3);

    int status = -1;
    EXPECT_EQ(3001, resize(widget(1), status));
    EXPECT_EQ(0, status);
    EXPECT_EQ(std::vector<int>(), numbers());
    std::vector<OrbRequest> placed = requestsOf(host(1), "NameServer", GET_OBJECT_HOST);
    ASSERT_EQ(1u, placed.size());
    EXPECT_EQ(obidBytes(widget(1)), placed[0].argumentData());
    // Its own host's broker gave its address, for its own identity.
    std::vector<OrbRequest> addr = requestsOf(host(1), "Broker", GET_ADDR_FOR);
    ASSERT_EQ(1u, addr.size());
    EXPECT_EQ(obidBytes(ORB_nameServerIdentity()) + words({GET_OBJECT_HOST}) + xdrText("udp"),
              addr[0].argumentData());

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        handler().clear();
        EXPECT_EQ(-7, resize(widget(5), status));
        EXPECT_EQ(-1, status);
        EXPECT_EQ((std::vector<int>{ORB_MSG_NO_CONNECTION, ORB_MSG_CALL_FAILED}), numbers());
        EXPECT_EQ(size_t(1 + round), requestsOf(host(1), "NameServer", GET_OBJECT_HOST).size());
    }
}

// An implementation held under an id is never replaced by another of that
// id, and one is entered only under the id the broker was asked about.
TEST_F(AdminTest, ImplementationTableByIdKeepsWhatItHolds) {
    Implementation *broker = admin_->heldImplementation(ORB_brokerIdentity().implem());
    ASSERT_NE(nullptr, broker);
    EXPECT_EQ(broker, admin_->createImplementation(ORB_brokerDescriptor()));

    ImpDescriptor first;
    first.id = WIDGETS;
    first.name = "widgets";
    first.host = "127.0.0.2";
    first.protocol = "tcp";
    first.policy = POLICY_SHARED;
    Implementation *held = admin_->createImplementation(first);
    ASSERT_NE(nullptr, held);
    ImpDescriptor second = first;
    second.name = "gadgets";
    second.policy = POLICY_UNSHARED;
    EXPECT_EQ(held, admin_->createImplementation(second));
    EXPECT_STREQ("widgets", admin_->heldImplementation(WIDGETS)->name());
    EXPECT_EQ(held, admin_->implementation(WIDGETS));
    EXPECT_TRUE(host(1).requests().empty());  // held: nobody asked
    EXPECT_EQ(std::vector<int>(), numbers());

    implemId_t const other = 0x00200001, refused = 0x00300001, wrongId = 0x00400001;
    knowAs(wrongId, descriptorBytes({other, "stranger", "127.0.0.2", "tcp", POLICY_SHARED, 0}));
    implemId_t const cut = 0x00500001;
    // The descriptor breaks off inside its host.
    Bytes cutAnswer = xdrInt(0) + words({cut}) + xdrText("cut") + words({9}) + Bytes{'1', '2'};
    struct {
        char const *what;
        implemId_t id;
        Bytes answer;  // empty: the broker's handler answers
        std::vector<int> messages;
    } const cases[] = {
        {"answered with another id", wrongId, {}, {ORB_MSG_UNKNOWN_IMPLEMENTATION}},
        {"refused", refused, {}, {ORB_MSG_UNKNOWN_IMPLEMENTATION}},
        {"answer cut short", cut, cutAnswer,
         {ORB_MSG_ARGUMENTS, ORB_MSG_MARSHAL, ORB_MSG_UNKNOWN_IMPLEMENTATION}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        handler().clear();
        if (!c.answer.empty())
            host(1).script({Action::accept(c.answer)});
        EXPECT_EQ(nullptr, admin_->implementation(c.id));
        EXPECT_EQ(c.messages, numbers());
        EXPECT_EQ(nullptr, admin_->heldImplementation(c.id));
        EXPECT_EQ(nullptr, admin_->heldImplementation(other));
    }
    // Each question went to the broker; a refused id is asked again later.
    std::vector<OrbRequest> byId = requestsOf(host(1), "Broker", GET_IMP_BY_ID);
    ASSERT_EQ(3u, byId.size());
    EXPECT_EQ(words({wrongId}), byId[0].argumentData());
    EXPECT_EQ(words({refused}), byId[1].argumentData());

    // A call to an object of an unknown server fails without a connection.
    handler().clear();
    int status = 0;
    EXPECT_EQ(-7, resize(widget(1, refused), status));
    EXPECT_EQ(-1, status);
    EXPECT_EQ((std::vector<int>{ORB_MSG_UNKNOWN_IMPLEMENTATION, ORB_MSG_NO_CONNECTION, ORB_MSG_CALL_FAILED}),
              numbers());

    handler().clear();
    EXPECT_EQ(-1, admin_->removeImplementation(other));
    EXPECT_EQ(std::vector<int>{ORB_MSG_UNKNOWN_IMPLEMENTATION}, numbers());
    handler().clear();
    EXPECT_EQ(0, admin_->removeImplementation(WIDGETS));
    EXPECT_EQ(nullptr, admin_->heldImplementation(WIDGETS));
    EXPECT_EQ(-1, admin_->removeImplementation(WIDGETS));
}

// By name, the broker's word decides at each look-up: a held one that
// still matches stays (the same object), one that no longer matches is
// replaced, and one the broker no longer knows is dropped.
TEST_F(AdminTest, ImplementationByNameFollowsTheBroker) {
    implemId_t const renumbered = 0x000a0002;
    uint16_t const FIXED = ImpDescriptor::HOST_FIXED;
    struct {
        char const *what;
        bool known;
        Server answer;
        bool kept;  // the same implementation as before
    } const steps[] = {
        {"first look-up makes it", true, {REPO, "repo", "127.0.0.2", "tcp", POLICY_SHARED, 0}, false},
        {"unchanged: kept", true, {REPO, "repo", "127.0.0.2", "tcp", POLICY_SHARED, 0}, true},
        {"another host, not fixed: kept", true, {REPO, "repo", "127.0.0.3", "tcp", POLICY_SHARED, 0}, true},
        {"another protocol: kept", true, {REPO, "repo", "127.0.0.3", "udp", POLICY_SHARED, 0}, true},
        {"another policy: replaced", true, {REPO, "repo", "127.0.0.2", "tcp", POLICY_UNSHARED, 0}, false},
        {"a fixed host it has not: replaced", true, {REPO, "repo", "127.0.0.3", "tcp", POLICY_UNSHARED, FIXED},
         false},
        {"the same fixed host: kept", true, {REPO, "repo", "127.0.0.3", "tcp", POLICY_UNSHARED, FIXED}, true},
        {"another fixed host: replaced", true, {REPO, "repo", "127.0.0.2", "tcp", POLICY_UNSHARED, FIXED}, false},
        {"another id: replaced", true, {renumbered, "repo", "127.0.0.2", "tcp", POLICY_UNSHARED, FIXED}, false},
        {"unknown now: dropped", false, {renumbered, "repo", "", "", 0, 0}, false},
    };
    std::vector<Action> script;
    for (auto &s : steps)
        script.push_back(Action::accept(s.known ? xdrInt(0) + descriptorBytes(s.answer) : refusal()));
    host(1).script(script);

    Implementation *previous = nullptr;
    implemId_t previousId = 0;
    for (auto &s : steps) {
        SCOPED_TRACE(s.what);
        handler().clear();
        Implementation *found = admin_->implementationByName("repo");
        if (!s.known) {
            EXPECT_EQ(nullptr, found);
            EXPECT_EQ(std::vector<int>{ORB_MSG_UNKNOWN_IMPLEMENTATION}, numbers());
            EXPECT_EQ(nullptr, admin_->heldImplementation(previousId));
            continue;
        }
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(std::vector<int>(), numbers());
        EXPECT_EQ(s.answer.id, found->id());
        EXPECT_EQ(found, admin_->heldImplementation(s.answer.id));
        if (s.kept) {
            EXPECT_EQ(previous, found);
        } else {
            EXPECT_EQ(s.answer.policy, found->policy());
            if (s.answer.flags & FIXED) {
                EXPECT_STREQ(s.answer.host, found->host());
            }
        }
        if (previousId != 0 && previousId != s.answer.id) {
            EXPECT_EQ(nullptr, admin_->heldImplementation(previousId));
        }
        previous = found;
        previousId = s.answer.id;
    }
    std::vector<OrbRequest> byName = requestsOf(host(1), "Broker", GET_IMP_BY_NAME);
    ASSERT_EQ(sizeof steps / sizeof steps[0], byName.size());
    EXPECT_EQ(xdrText("repo"), byName[0].argumentData());
}

// The broker's own implementation is built in: a look-up of its name that
// the broker refuses, or answers otherwise, does not take it away, and the
// calls after it still find the broker.
TEST_F(AdminTest, BrokerSurvivesALookUpOfItsName) {
    know(widgets);
    host(2);
    Implementation *broker = admin_->heldImplementation(ORB_brokerIdentity().implem());
    ASSERT_NE(nullptr, broker);
    host(1).script({Action::accept(refusal()),
                    Action::accept(xdrInt(0) + descriptorBytes({ORB_brokerIdentity().implem(), "qv_broker",
                                                                 "127.0.0.1", "tcp", POLICY_SHARED, 0}))});
    EXPECT_EQ(nullptr, admin_->implementationByName("qv_broker"));
    EXPECT_EQ(std::vector<int>{ORB_MSG_UNKNOWN_IMPLEMENTATION}, numbers());
    EXPECT_EQ(broker, admin_->heldImplementation(ORB_brokerIdentity().implem()));
    handler().clear();
    EXPECT_EQ(broker, admin_->implementationByName("qv_broker"));
    EXPECT_EQ(std::vector<int>(), numbers());
    EXPECT_EQ(broker, admin_->heldImplementation(ORB_brokerIdentity().implem()));

    int status = -1;
    EXPECT_EQ(2001, resize(widget(1), status));
    EXPECT_EQ(0, status);
}

// A name-service request goes to the connection of the named server, as
// kind 3 with the class name as its one argument; a name the broker does
// not know sends nothing.
TEST_F(AdminTest, LookupServerObjectAsksTheNamedServer) {
    host(1).onMethod("Broker", GET_IMP_BY_NAME, [](OrbRequest const &r) {
        return r.argumentData() == xdrText("repo")
                   ? xdrInt(0) + descriptorBytes({REPO, "repo", "127.0.0.2", "tcp", POLICY_SHARED,
                                                  ImpDescriptor::HOST_FIXED})
                   : refusal();
    });
    OrbPeer &server = host(2);
    server.onKind(peer::NAME_SERVICE,
                  [](OrbRequest const &) { return xdrInt(0) + xdrText("Config:UAAAAAAAAAAAAAAAAAAAAAAAAAAAA"); });

    String identifier;
    EXPECT_EQ(0, admin_->lookupServerObject("repo", "Config", identifier));
    EXPECT_STREQ("Config:UAAAAAAAAAAAAAAAAAAAAAAAAAAAA", identifier);
    EXPECT_EQ(std::vector<int>(), numbers());

    std::vector<OrbRequest> got = server.requests();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(GET_ADDR_FOR, got[0].method);
    Bytes addrArgs = got[0].argumentData();
    XdrReader in(addrArgs);
    peer::WireObid asked = peer::WireObid::read(in);
    EXPECT_EQ("NameRequest", asked.className);  // made up only to find the connection
    EXPECT_EQ(REPO, asked.implementation);
    EXPECT_TRUE(got[1].decoded);
    EXPECT_EQ(peer::NAME_SERVICE, got[1].kind);
    EXPECT_FALSE(got[1].udp);
    EXPECT_EQ(xdrText("Config"), got[1].argumentData());

    // The server is known now: a second look-up asks the broker about the
    // name again, but not where the server listens.
    EXPECT_EQ(0, admin_->lookupServerObject("repo", "Config", identifier));
    EXPECT_EQ(3u, server.requests().size());
    EXPECT_EQ(2u, requestsOf(host(1), "Broker", GET_IMP_BY_NAME).size());

    handler().clear();
    String untouched("before");
    EXPECT_EQ(-1, admin_->lookupServerObject("nobody", "Config", untouched));
    EXPECT_STREQ("before", untouched);
    EXPECT_EQ((std::vector<int>{ORB_MSG_UNKNOWN_IMPLEMENTATION, ORB_MSG_NO_CONNECTION,
                                 ORB_MSG_NAME_SERVICE_FAILED}),
              numbers());
    EXPECT_EQ(3u, server.requests().size());

    // The broker now describes the server otherwise: the held one goes with
    // its connection (a proxy it served is marked unloaded, and outlives
    // it), and the look-up reaches the server over a new one.
    ORB_object served(OBID(7, 0x7f000001, 1000, String("Config"), REPO, 0));
    DecodeStream nothing{Bytes()};
    served.proxy()->_unpackObject(nothing);
    host(1).script({Action::accept(xdrInt(0) + descriptorBytes({REPO, "repo", "127.0.0.2", "tcp", POLICY_EXTERNAL,
                                                                ImpDescriptor::HOST_FIXED}))});
    handler().clear();
    EXPECT_EQ(0, admin_->lookupServerObject("repo", "Config", identifier));
    EXPECT_EQ(std::vector<int>(), numbers());
    EXPECT_EQ(ORB_proxy::NOT_LOADED, served.proxy()->loadState());
    EXPECT_EQ(POLICY_EXTERNAL, admin_->heldImplementation(REPO)->policy());
    EXPECT_EQ(2, server.connectionsAccepted());
    EXPECT_EQ(2u, requestsOf(server, "Broker", GET_ADDR_FOR).size());
    served = ORB_object();
}

// One broker connection per host text: two look-ups for one host share
// it, a second host makes its own, and a host whose connection could not
// be made keeps failing at once, without a new attempt.
TEST_F(AdminTest, BrokerConnectionsPerHost) {
    stop();
    start("tcp");  // so that connections can be counted
    OrbPeer &two = host(2);
    OrbPeer &three = host(3);
    set("Vy_brokerport", "127.0.0.4", std::to_string(peer::closedPort()).c_str());
    set("Vy_brokerport", "127.0.0.5", "0");

    OBID target = widget(1);
    for (int round = 0; round < 2; ++round) {
        AddrDescriptor address;
        EXPECT_EQ(0, admin_->getAddrFor("127.0.0.2", target, 1, "tcp", address));
        EXPECT_TRUE(address.inetAddr() == INET_Addr(two.port(), "127.0.0.2"));
    }
    AddrDescriptor address;
    EXPECT_EQ(0, admin_->getAddrFor("127.0.0.3", target, 1, "udp", address));
    EXPECT_TRUE(address.inetAddr() == INET_Addr(three.port(), "127.0.0.3"));
    EXPECT_EQ(std::vector<int>(), numbers());
    EXPECT_EQ(1, two.connectionsAccepted());
    EXPECT_EQ(2u, two.requests().size());
    EXPECT_EQ(1, three.connectionsAccepted());
    EXPECT_EQ(obidBytes(target) + words({1}) + xdrText("udp"), three.requests()[0].argumentData());
    EXPECT_TRUE(host(1).requests().empty());

    struct {
        char const *host;
        std::vector<int> first;  // the attempt's own messages come first
    } const unreachable[] = {
        {"127.0.0.4", {SYSTEM_CONNECTION_REFUSED, ORB_MSG_DATA_CONNECTION}},
        // The port text's refusal, then the connection's.
        {"127.0.0.5", {ORB_MSG_NO_PORT, ORB_MSG_NO_PORT}},
    };
    for (auto &u : unreachable) {
        SCOPED_TRACE(u.host);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            handler().clear();
            AddrDescriptor none;
            EXPECT_EQ(-1, admin_->getAddrFor(u.host, target, 1, "tcp", none));
            EXPECT_TRUE(none.inetAddr() == Addr::any);
            std::vector<int> expected = round == 0 ? u.first : std::vector<int>();
            expected.push_back(ORB_MSG_NO_CONNECTION);
            expected.push_back(ORB_MSG_HOST_CALL_FAILED);
            EXPECT_EQ(expected, numbers());
        }
    }
    // The hosts that answer still do, on their first connections.
    EXPECT_EQ(0, admin_->getAddrFor("127.0.0.2", target, 1, "tcp", address));
    EXPECT_EQ(1, two.connectionsAccepted());
}

// Answers of a server's broker that give no usable address: the call fails
// with its messages, no connection is kept, and the next call asks again.
TEST_F(AdminTest, UnusableAddressesMakeNoConnection) {
    know(widgets);
    OrbPeer &two = host(2);
    Bytes address(16, 0);
    address[2] = 0x1f;  // a port, but a family the client cannot use
    struct {
        char const *what;
        Bytes answer;
        std::vector<int> messages;
    } const cases[] = {
        {"refused", xdrInt(-1) + two.addrDescriptor(),
         {ORB_MSG_UNKNOWN_IMPLEMENTATION, ORB_MSG_NO_CONNECTION, ORB_MSG_CALL_FAILED}},
        {"no address", xdrInt(0) + xdrInt(0) + xdrCounted(Bytes()), {ORB_MSG_NO_CONNECTION, ORB_MSG_CALL_FAILED}},
        {"another family", xdrInt(0) + xdrInt(10) + xdrCounted(address),
         {ORB_MSG_NO_CONNECTION, ORB_MSG_CALL_FAILED}},
        {"family 2, four bytes", xdrInt(0) + xdrInt(2) + xdrCounted(Bytes{0, 2, 0x1f, 0x40}),
         {ORB_MSG_NO_CONNECTION, ORB_MSG_CALL_FAILED}},
        // The any-address would reach this host, not the one asked about.
        {"any-address", xdrInt(0) + peer::addrDescriptor(0, two.port()), {ORB_MSG_NO_CONNECTION, ORB_MSG_CALL_FAILED}},
        {"port 0", xdrInt(0) + peer::addrDescriptor(two.address(), 0), {ORB_MSG_NO_CONNECTION, ORB_MSG_CALL_FAILED}},
    };
    size_t asked = 0;
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        handler().clear();
        two.script({Action::accept(c.answer)});
        int status = 0;
        EXPECT_EQ(-7, resize(widget(1), status));
        EXPECT_EQ(-1, status);
        EXPECT_EQ(c.messages, numbers());
        EXPECT_EQ(++asked, requestsOf(two, "Broker", GET_ADDR_FOR).size());
        EXPECT_TRUE(requestsOf(two, "Widget", 1).empty());
    }
    handler().clear();
    int status = -1;
    EXPECT_EQ(2001, resize(widget(1), status));
    EXPECT_EQ(0, status);
    EXPECT_EQ(std::vector<int>(), numbers());
}

// A message that comes with the broker's good answer says nothing about
// the connection made after it: the call goes through.
TEST_F(AdminTest, BrokerMessageDoesNotUndoTheConnection) {
    know(widgets);
    OrbPeer &two = host(2);
    Action warned = Action::accept(xdrInt(0) + two.addrDescriptor());
    warned.messages = {{WARNING, 120099, "broker 90% busy"}};
    two.script({warned});
    int status = -1;
    EXPECT_EQ(2001, resize(widget(1), status));
    EXPECT_EQ(0, status);
    EXPECT_EQ(std::vector<int>{120099}, numbers());
    EXPECT_STREQ("broker 90% busy", messageText(0));
    EXPECT_EQ(1u, requestsOf(two, "Widget", 1).size());
}

// A connection the queue dropped is forgotten by its implementation: the
// next attempt asks the broker of the server's host for the address again
// and connects anew, to wherever the broker now says the server listens.
TEST_F(AdminTest, BrokenServerConnectionIsMadeAgain) {
    know(widgets);
    OrbPeer first("127.0.0.2");
    OrbPeer moved("127.0.0.2");
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(moved.ok());
    host(2).onMethod("Broker", GET_ADDR_FOR, OrbPeer::answerAddress(first));
    first.onMethod("Widget", 1, [](OrbRequest const &) { return xdrInt(11); });
    moved.onMethod("Widget", 1, [](OrbRequest const &) { return xdrInt(22); });

    int status = -1;
    EXPECT_EQ(11, resize(widget(1), status));
    EXPECT_EQ(0, status);
    // The server goes away mid-call; its broker then names its new place.
    first.script({Action::withFault(Action::CLOSE)});
    host(2).onMethod("Broker", GET_ADDR_FOR, OrbPeer::answerAddress(moved));
    EXPECT_EQ(22, resize(widget(1), status));
    EXPECT_EQ(0, status);
    EXPECT_EQ(std::vector<int>(), numbers());
    EXPECT_EQ(1, first.connectionsAccepted());
    EXPECT_EQ(1, moved.connectionsAccepted());
    EXPECT_EQ(2u, requestsOf(host(2), "Broker", GET_ADDR_FOR).size());
    // The call is sent again whole, under the next id but one: the look-up
    // in between drew its id from the same counter.
    ASSERT_EQ(2u, first.requests().size());
    ASSERT_EQ(1u, moved.requests().size());
    OrbRequest const lost = first.requests()[1];
    OrbRequest const again = moved.requests()[0];
    EXPECT_EQ(lost.arguments, again.arguments);
    EXPECT_TRUE(lost.target == again.target);
    EXPECT_EQ(lost.id + 1, requestsOf(host(2), "Broker", GET_ADDR_FOR)[1].id);
    EXPECT_EQ(lost.id + 2, again.id);

    EXPECT_EQ(22, resize(widget(2), status));
    EXPECT_EQ(2u, requestsOf(host(2), "Broker", GET_ADDR_FOR).size());
    EXPECT_EQ(1, moved.connectionsAccepted());
}

// Shutting down with every kind of connection open: a shared server, an
// unshared one with objects on two hosts, brokers on three hosts. Nothing
// leaks and nothing is destroyed twice (the sanitizers watch), and the
// router and support are gone with the administration.
TEST_F(AdminTest, ShutDownWithConnectionsOpen) {
    know({WIDGETS, "widgets", "127.0.0.2", "tcp", POLICY_SHARED, ImpDescriptor::HOST_FIXED});
    know({REPO, "repo", "127.0.0.2", "udp", POLICY_UNSHARED, ImpDescriptor::HOST_FIXED});
    know(nameServer());
    placeObjects(1, {{1, "127.0.0.2"}, {2, "127.0.0.3"}, {3, "127.0.0.3"}});
    host(2);
    host(3);
    int status = -1;
    EXPECT_EQ(2001, resize(widget(1), status));
    for (uint32_t serial = 1; serial <= 3; ++serial) {
        SCOPED_TRACE(serial);
        EXPECT_EQ((serial == 1 ? 2000 : 3000) + int(serial), resize(widget(serial, REPO), status));
        EXPECT_EQ(0, status);
    }
    EXPECT_EQ(std::vector<int>(), numbers());
    // Proxies recorded by their serving connections, as unpacking an image
    // records them: two handles outlive the administration, one goes first.
    ORB_object shared(widget(1));
    ORB_object unshared(widget(2, REPO));
    ORB_object released(widget(3, REPO));
    for (ORB_object *each : {&shared, &unshared, &released}) {
        ASSERT_FALSE(each->isNil());
        DecodeStream nothing{Bytes()};
        each->proxy()->_unpackObject(nothing);
        EXPECT_EQ(ORB_proxy::ASK_STATE, each->proxy()->loadState());
    }
    released = ORB_object();

    ORB_admin::destroy();
    admin_ = nullptr;
    EXPECT_EQ(nullptr, ORB_admin::current());
    EXPECT_EQ(nullptr, RequestRouter::instance());
    EXPECT_EQ(nullptr, ImplementationSupport::instance());
    // Their connections closed under them.
    EXPECT_EQ(ORB_proxy::NOT_LOADED, shared.proxy()->loadState());
    EXPECT_EQ(ORB_proxy::NOT_LOADED, unshared.proxy()->loadState());
    ORB_admin::destroy();  // none left: nothing happens
    shared = ORB_object();
    unshared = ORB_object();
    EXPECT_EQ(nullptr, ORB_admin::current());

    // A fresh administration starts over: it asks the broker again.
    admin_ = ORB_admin::instance();
    ASSERT_EQ(0, admin_->init());
    know({WIDGETS, "widgets", "127.0.0.2", "tcp", POLICY_SHARED, ImpDescriptor::HOST_FIXED});
    EXPECT_EQ(2001, resize(widget(1), status));
    EXPECT_EQ(0, status);
    EXPECT_EQ(4u, requestsOf(host(1), "Broker", GET_IMP_BY_ID).size());
}

}  // namespace

// An ImplementationDef finds its implementation at each call, asking the
// broker for one not held; its setters reach the implementation and the
// environment; an id nobody knows reads as empty and -1.
TEST_F(AdminTest, ImplementationDefGoesThroughTheAdministration) {
    know(widgets);
    host(1).onMethod("Broker", GET_IMP_BY_NAME, [](OrbRequest const &r) {
        return r.argumentData() == xdrText("widgets") ? xdrInt(0) + descriptorBytes(widgets) : refusal();
    });
    ImplementationDef def(WIDGETS);
    EXPECT_STREQ("widgets", def.name());
    EXPECT_STREQ("127.0.0.2", def.host());
    EXPECT_EQ(0, def.setLinger(5));
    EXPECT_EQ(5, def.linger());
    EXPECT_STREQ("5", VyUBEnvironment::instance()->get(String("Vy_orb_linger"), String("widgets"))->value);
    EXPECT_EQ(std::vector<int>(), numbers());

    struct {
        char const *what;
        std::unique_ptr<ImplementationDef> found;
        bool expected;
    } cases[] = {
        {"by id", ImplementationDef::find(WIDGETS), true},
        {"by id and a protocol", ImplementationDef::find(WIDGETS, String("udp")), true},
        {"by name, any version", ImplementationDef::find(String("widgets"), 0), true},
        {"by name, its version", ImplementationDef::find(String("widgets"), 1), true},
        {"by name, another version", ImplementationDef::find(String("widgets"), 2), false},
        {"by number and version", ImplementationDef::find(static_cast<unsigned short>(9), 1), true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, c.found != nullptr);
        if (c.found != nullptr) {
            EXPECT_EQ(WIDGETS, c.found->id());
        }
    }
    EXPECT_STREQ("udp", def.protocol());  // the protocol given to find stays
    EXPECT_EQ(std::vector<int>(), numbers());

    ImplementationDef unknown(0x00630001);
    EXPECT_STREQ("", unknown.name());
    EXPECT_EQ(-1, unknown.maxClients());
    EXPECT_EQ(-1, unknown.setReport(3));
    EXPECT_EQ(nullptr, ImplementationDef::find(0x00630001));
    EXPECT_EQ(nullptr, ImplementationDef::find(String("nowhere"), 0));
    EXPECT_TRUE(hasMessage(ORB_MSG_UNKNOWN_IMPLEMENTATION));
}

TEST(ServerStatistics, WireFormAndBusyness) {
    ServerStatistics s;
    EXPECT_EQ(0.0, s.busyness());
    s.implemId = 0x00090001;
    s.protocol = "tcp";
    s.server = widget(4);
    s.startTime = 1000;
    s.tcpFactor = 2;
    s.tcpCount = 3;
    s.udpCount = 4;
    EncodeStream out;
    out << s;
    Bytes const expected = words({0x00090001}) + xdrText("tcp") + obidBytes(widget(4)) + words({1000, 2, 3, 4});
    EXPECT_EQ(expected, out.bytes());

    DecodeStream in(expected);
    ServerStatistics back;
    in >> back;
    EXPECT_TRUE(in.good());
    EXPECT_EQ(0x00090001u, back.implemId);
    EXPECT_EQ(widget(4), back.server);
    EXPECT_EQ(1000, back.startTime);
    EXPECT_EQ(4, back.udpCount);

    // Long after its start: the count per second squared, times the factor for tcp.
    double perSecond = 1.0 / (Clock_Time::now().sec() - 1000);
    EXPECT_DOUBLE_EQ(perSecond * 2 * 3 * 3, back.busyness());
    back.protocol = "udp";
    EXPECT_DOUBLE_EQ(perSecond * 4 * 4, back.busyness());
}
