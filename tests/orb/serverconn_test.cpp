#include "orb/serverconn.h"

#include "ipc/addr.h"
#include "orb/adminreq.h"
#include "orb/udpconn.h"
#include "base/message.h"
#include "base/messenger.h"
#include "orb/args.h"
#include "orb/classdesc.h"
#include "orb/implementation.h"
#include "orb/object.h"
#include "orb/orbmsgs.h"
#include "orb/request.h"
#include "orb/requestqueue.h"
#include "orb/typestream.h"
#include "tests/support/envguard.h"
#include "tests/support/fakeclass.h"
#include "tests/support/handler.h"
#include "tests/support/loopconn.h"
#include "tests/support/orbpeer.h"
#include "tests/support/printed.h"
#include "tests/support/router.h"
#include "tests/support/xdrbytes.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <memory>

#include <dirent.h>

namespace {

ORB_ClassDescriptor const widgetClass = fake::classOf("Widget", "WidgetKey", fake::RESIZE_METHODS);
OBID const widgetId(0x00010002u, 0x7f000001u, 0x5f000000u, "WidgetKey", 9, 0);

const int SYSTEM_CONNECTION_RESET = 10054;

// The widget server over TCP.
class TestRouter : public LoopbackRouter {
public:
    explicit TestRouter(peer::OrbPeer const &peer) : LoopbackRouter(peer, loopServer(9, "widgets", "tcp")) {}
};

// The call every case makes.
struct ResizeCall : ResizeCallOn {
    ResizeCall() : ResizeCallOn(widgetId, widgetClass) {}
};

Bytes arguments() { return xdrCounted(xdrRecord(xdrInt(640) + xdrText("wide"))); }


}  // namespace

class ServerConnectionTest : public HandlerTest {};

TEST_F(ServerConnectionTest, AcceptedCallTravelsByteExactAndReadsItsResult) {
    peer::OrbPeer peer;
    ASSERT_TRUE(peer.ok());
    peer.script({peer::Action::accept(xdrInt(42)), peer::Action::accept(xdrInt(7))});
    TestRouter router(peer);
    ResizeCall call;
    handler().clear();

    EXPECT_EQ(0, call.request.invoke(0));
    EXPECT_EQ(42, call.result);
    EXPECT_EQ(std::vector<int>(), numbers());

    ASSERT_EQ(1u, peer.requests().size());
    peer::OrbRequest const r = peer.requests()[0];
    EXPECT_TRUE(r.decoded);
    peer::ClientCredentials credentials;
    EXPECT_TRUE(peer::decodeCredentials(r.credentials, credentials));
    // tag, id, full credentials, empty verifier, no deltas, the call
    Bytes expected = xdrInt(101) + words({r.id}) + r.credentials.bytes() + xdrInt(0) + xdrInt(0) + xdrInt(0) +
                     xdrInt(1) + obidBytes(widgetId) + words({1}) + xdrText("WidgetKey") + arguments();
    EXPECT_EQ(expected, r.raw);
    EXPECT_EQ(r.credentials.flavour, peer::CLIENT_FLAVOUR);

    // A record longer than one fragment arrives whole, on the same
    // connection, with the next id; the arguments keep their own 1020-byte
    // fragments inside it.
    std::string longLabel(9000, 'w');
    ResizeCall big;
    big.label = longLabel.c_str();
    EXPECT_EQ(0, big.request.invoke(0));
    EXPECT_EQ(7, big.result);
    ASSERT_EQ(2u, peer.requests().size());
    peer::OrbRequest const second = peer.requests()[1];
    EXPECT_TRUE(second.decoded);
    EXPECT_EQ(r.id + 1, second.id);
    EXPECT_EQ(xdrCounted(xdrRecord(xdrInt(640) + xdrText(longLabel), 1020)), second.arguments);
    EXPECT_EQ(1, peer.connectionsAccepted());
}

// Each case runs one resize call through the queue and a fresh TCP
// connection. ids are offsets from the id the call's first attempt gets.
TEST_F(ServerConnectionTest, ScriptedRepliesGiveStatusMessagesResendsAndIds) {
    using peer::Action;
    Action info = Action::accept(xdrInt(42));
    info.info = {"warming up"};
    Action stale = Action::accept(xdrInt(42));
    stale.staleFirst = true;
    Action wrongVerifier = Action::accept(xdrInt(42));
    wrongVerifier.verifier.flavour = 7;
    wrongVerifier.verifier.body = Bytes{1, 2, 3, 4};
    Action withList = Action::accept(xdrInt(42));
    withList.messages = {{WARNING, 120099, "disk 90% full"}};
    // Half an int where the result should be.
    Action undecodable = Action::accept(Bytes{0, 0});

    struct {
        char const *name;
        std::vector<Action> script;
        int answer;                   // invoke's
        int result;                   // the int result after the call
        std::vector<int> messages;    // numbers on the caller's handler
        std::vector<uint32_t> ids;    // of the records the peer got, as offsets
        int connections;              // accepted by the peer
        bool dropped;                 // the connection is gone afterwards
        int limit;                    // connections the router makes at most
    } const cases[] = {
        {"accepted", {Action::accept(xdrInt(42))}, 0, 42, {}, {0}, 1, false, -1},
        {"rejected once, then accepted under the same id",
         {Action::reject(1, 1), Action::accept(xdrInt(42))}, 0, 42, {}, {0, 0}, 1, false, -1},
        {"rejected four times: reported with the server's list",
         {Action::reject(1, 1), Action::reject(1, 2), Action::reject(1, 3), Action::reject(1, 4, true)},
         -1, -7, {ORB_MSG_VERIFIER_REFUSED}, {0, 0, 0, 0}, 1, false, -1},
        {"information text, then the answer", {info}, 0, 42, {}, {0}, 1, false, -1},
        {"stale id skipped", {stale}, 0, 42, {}, {0}, 1, false, -1},
        {"closed mid-reply: sent again on a new connection, the break forgotten",
         {Action::withFault(Action::CLOSE_MID_REPLY), Action::accept(xdrInt(42))}, 0, 42, {}, {0, 1}, 2,
         false, -1},
        {"closed after the header: sent again likewise",
         {Action::withFault(Action::CLOSE_AFTER_HEADER), Action::accept(xdrInt(42))}, 0, 42, {}, {0, 1}, 2,
         false, -1},
        {"closed three times: only the last break is told",
         {Action::withFault(Action::CLOSE), Action::withFault(Action::CLOSE), Action::withFault(Action::CLOSE)},
         -1, -7, {SYSTEM_CONNECTION_RESET, ORB_MSG_BROKEN}, {0, 1, 2}, 3, true, -1},
        {"verifier of an unknown flavour: no success", {wrongVerifier}, -1, -7, {ORB_MSG_VERIFIER}, {0}, 1,
         false, -1},
        {"undecodable results: no success", {undecodable}, -1, -7,
         {ORB_MSG_ARGUMENTS, ORB_MSG_MARSHAL}, {0}, 1, false, -1},
        {"malformed header: fails with its message, connection dropped",
         {Action::withFault(Action::BAD_HEADER)}, -1, -7, {ORB_MSG_BAD_HEADER, ORB_MSG_NO_REPLY}, {0}, 1,
         true, -1},
        {"closed, and no second connection: that attempt's messages only",
         {Action::withFault(Action::CLOSE)}, -1, -7,
         {ORB_MSG_UNKNOWN_IMPLEMENTATION, ORB_MSG_NO_CONNECTION, ORB_MSG_CALL_FAILED}, {0}, 1, true, 1},
        {"server's message list kept with the result", {withList}, 0, 42, {120099}, {0}, 1, false, -1},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        peer::OrbPeer peer;
        ASSERT_TRUE(peer.ok());
        peer.script(c.script);
        TestRouter router(peer);
        router.limit = c.limit;
        ResizeCall call;
        handler().clear();
        uint32_t first = AbstractRequest::nextRequestId() + 1;

        EXPECT_EQ(c.answer, call.request.invoke(0));
        EXPECT_EQ(c.result, call.result);
        EXPECT_EQ(c.messages, numbers());
        std::vector<uint32_t> ids;
        for (auto const &r : peer.requests()) {
            EXPECT_TRUE(r.decoded);
            ids.push_back(r.id - first);
        }
        EXPECT_EQ(c.ids, ids);
        EXPECT_EQ(c.connections, peer.connectionsAccepted());
        EXPECT_EQ(c.dropped, router.current() == nullptr);
    }
}


TEST_F(ServerConnectionTest, InformationAndLongWaitsAreToldAtOnceAndTheWaitHasNoLimit) {
    EnvGuard env;
    env.set("Vy_orb_timeout", "50");  // milliseconds: the responder stalls for several of them
    peer::OrbPeer peer;
    ASSERT_TRUE(peer.ok());
    peer::Action slow = peer::Action::stalled(400);
    slow.results = xdrInt(42);
    slow.info = {"50% done"};
    peer.script({slow});
    TestRouter router(peer);
    ResizeCall call;
    handler().clear();
    PrintedMessages printed;

    EXPECT_EQ(0, call.request.invoke(0));
    EXPECT_EQ(42, call.result);
    EXPECT_EQ(std::vector<int>(), numbers());
    // Still waiting (at least once), the reply's arrival once, then the
    // server's text as it came, % included.
    ASSERT_LE(3u, printed.numbers.size());
    EXPECT_EQ(ORB_MSG_STILL_WAITING, printed.numbers.front());
    EXPECT_EQ(ORB_MSG_REPLY_RECEIVED, printed.numbers[printed.numbers.size() - 2]);
    EXPECT_EQ(ORB_MSG_INFO, printed.numbers.back());
    EXPECT_EQ("Message from widgets: 50% done", printed.texts.back());
    for (size_t i = 0; i + 2 < printed.numbers.size(); ++i)
        EXPECT_EQ(ORB_MSG_STILL_WAITING, printed.numbers[i]);
}

TEST_F(ServerConnectionTest, DeltasGoWithTheFirstSendOnlyAndUnusableOnesInRepliesAreSkipped) {
    peer::OrbPeer peer;
    ASSERT_TRUE(peer.ok());
    peer::Action accepted = peer::Action::accept(xdrInt(42));
    // A nil identity, and an object of a class this program does not know.
    peer::WireObid stranger;
    stranger.serial = 5;
    stranger.host = 0x7f000001u;
    stranger.time = 7;
    stranger.className = "NoSuchClassKey";
    stranger.implementation = 9;
    accepted.deltas = {{peer::WireObid(), 3}, {stranger, 4}};
    peer.script({peer::Action::reject(1, 1), accepted});
    TestRouter router(peer);
    ResizeCall call;
    ServerConnection *connection = router.connection(widgetId, 1, String());
    ASSERT_NE(nullptr, connection);
    connection->proxyReleased(ORB_object());
    handler().clear();

    EXPECT_EQ(0, call.request.invoke(0));
    EXPECT_EQ(42, call.result);
    EXPECT_EQ(std::vector<int>(), numbers());
    std::vector<peer::OrbRequest> const got = peer.requests();
    ASSERT_EQ(2u, got.size());
    ASSERT_EQ(1u, got[0].deltas.size());
    EXPECT_TRUE(got[0].deltas[0].object == peer::WireObid());
    EXPECT_EQ(0, got[0].deltas[0].kind);
    EXPECT_TRUE(got[1].deltas.empty());
    EXPECT_EQ(0, connection->pendingDeltas().length());
}

TEST_F(ServerConnectionTest, OneWayCallReturnsOnceSent) {
    peer::OrbPeer peer;
    ASSERT_TRUE(peer.ok());
    peer.script({peer::Action::withFault(peer::Action::DROP)});
    TestRouter router(peer);
    ResizeCall call;
    handler().clear();

    EXPECT_EQ(0, call.request.invoke(AbstractRequest::ONE_WAY));
    EXPECT_EQ(-7, call.result);
    EXPECT_EQ(std::vector<int>(), numbers());
    EXPECT_TRUE(peer.waitForRequests(1));
}

TEST_F(ServerConnectionTest, ConnectionThatCannotBeMadeSaysWhyAndNothingIsSent) {
    int port = 0;
    {
        // A port that was just free on the loopback address, and is again.
        peer::OrbPeer gone;
        ASSERT_TRUE(gone.ok());
        port = gone.port();
    }
    tcp_ServerConnection connection(nullptr, INET_Addr(static_cast<unsigned short>(port), "127.0.0.1"), 2, 0);
    EXPECT_EQ(1, connection.failed());
    ASSERT_EQ(2, messageCount());
    EXPECT_EQ(SYSERR, severities()[0]);
    EXPECT_EQ(ORB_MSG_DATA_CONNECTION, numbers()[1]);

    // "udp" takes the datagram road (a connected datagram socket needs no
    // listener); an unknown protocol, and a plain address with no socket
    // address to go to, make nothing and say nothing.
    handler().clear();
    INET_Addr loopback(static_cast<unsigned short>(port), "127.0.0.1");
    ServerConnection *datagram = ORB_makeServerConnection(nullptr, "udp", loopback);
    EXPECT_NE(nullptr, datagram);
    delete datagram;
    EXPECT_EQ(nullptr, ORB_makeServerConnection(nullptr, "sctp", loopback));
    EXPECT_EQ(nullptr, ORB_makeServerConnection(nullptr, "tcp", Addr()));
    EXPECT_EQ(0, messageCount());
}

TEST(RequestQueue, AsynchronousHalvesAndRefusedRequestsAreNotSent) {
    HandlerGuard guard;
    RequestQueue queue;
    EXPECT_EQ(-1, queue.send(nullptr, 0, 0));
    EXPECT_EQ(-1, queue.receive(nullptr, 0));
    EXPECT_EQ((std::vector<int>{ORB_MSG_NOT_SUPPORTED, ORB_MSG_NOT_SUPPORTED}), guard.numbers());
    std::string told = static_cast<char const *>(guard.text(0));
    EXPECT_NE(std::string::npos, told.find("requestque"));
    EXPECT_NE(std::string::npos, told.find("130"));

    // No router connection: status 0, nothing else said by the queue.
    ScriptedRouter none;
    ResizeCall call;
    guard.handler().clear();
    EXPECT_EQ(AbstractRequest::NO_CONNECTION, queue.invoke(&call.request, 0));
    EXPECT_EQ(0, guard.count());
}

TEST(RequestQueue, PendingListFindsTheFirstMatchAndOwnsWhatItHolds) {
    RequestQueue queue;
    ResizeCall a, b;
    ServerConnection *line = reinterpret_cast<ServerConnection *>(&b);  // compared, never used
    auto first = std::make_unique<PendingRequest>(&a.request, line, 0);
    auto second = std::make_unique<PendingRequest>(&b.request, line, 0);
    PendingRequest *p1 = first.get();
    PendingRequest *p2 = second.get();
    queue.queue(std::move(first));
    queue.queue(std::move(second));

    EXPECT_EQ(p2, queue.findByRequest(&b.request));
    EXPECT_EQ(p2, queue.findById(p2->id()));
    EXPECT_EQ(nullptr, queue.findById(p2->id() + 1));
    EXPECT_EQ(nullptr, queue.findFinished());
    p1->setStatus(PendingRequest::SENT);
    EXPECT_EQ(p2, queue.findByConnection(line));  // only the unsent and those awaiting credentials
    p1->retry();
    EXPECT_EQ(p1, queue.findByConnection(line));
    p2->setStatus(PendingRequest::DONE);
    EXPECT_EQ(p2, queue.findFinished());
    queue.remove(p1);
    EXPECT_EQ(nullptr, queue.findByRequest(&a.request));
    EXPECT_EQ(p2, queue.findFinished());
}  // the queue deletes the one left: the sanitizers see no leak

namespace {

// A result whose decoding makes a call of its own, as an image fetch does.
class NestedCallResult : public ORB_AbstractArgument {
public:
    NestedCallResult() : ORB_AbstractArgument(RETURNED) {}
    void write(ORB_ostream &) override {}
    void read(ORB_istream &in) override {
        in >> value;
        nestedAnswer = nested.request.invoke(0);
    }
    void release() override {}

    int value = 0;
    ResizeCall nested;
    int nestedAnswer = 99;
};

}  // namespace

TEST_F(ServerConnectionTest, CallMadeWhileResultsDecodeUsesTheSameConnectionAndTheNextId) {
    struct {
        char const *name;
        peer::Action nested;
        int nestedAnswer;
        int nestedResult;
        std::vector<int> messages;  // the outer call's server message comes last, once
        bool dropped;
    } const cases[] = {
        {"nested call answered", peer::Action::accept(xdrInt(42)), 0, 42, {120099}, false},
        // The break cannot be mended from within: the nested call fails, the
        // enclosing one keeps its result, and the connection goes after it.
        {"connection breaks under the nested call", peer::Action::withFault(peer::Action::CLOSE), -1, -7,
         {SYSTEM_CONNECTION_RESET, ORB_MSG_BROKEN, 120099}, true},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        peer::OrbPeer peer;
        ASSERT_TRUE(peer.ok());
        peer::Action outer = peer::Action::accept(xdrInt(5));
        outer.messages = {{WARNING, 120099, "outer's own"}};
        peer.script({outer, c.nested});
        TestRouter router(peer);
        NestedCallResult result;
        ORB_AbstractArgument *list[] = {&result, nullptr};
        ORB_Args args(list, 0);
        ORB_Request request(widgetId, widgetClass, 1, args);
        handler().clear();
        uint32_t first = AbstractRequest::nextRequestId() + 1;

        EXPECT_EQ(0, request.invoke(0));
        EXPECT_EQ(5, result.value);
        EXPECT_EQ(c.nestedAnswer, result.nestedAnswer);
        EXPECT_EQ(c.nestedResult, result.nested.result);
        EXPECT_EQ(c.messages, numbers());
        std::vector<peer::OrbRequest> const got = peer.requests();
        ASSERT_EQ(2u, got.size());
        EXPECT_EQ(first, got[0].id);
        EXPECT_EQ(first + 1, got[1].id);
        EXPECT_EQ(1, peer.connectionsAccepted());
        EXPECT_EQ(c.dropped, router.current() == nullptr);
    }
}

namespace {

// A sent argument that fails its stream.
class FailingArg : public ORB_AbstractArgument {
public:
    FailingArg() : ORB_AbstractArgument(SENT) {}
    void write(ORB_ostream &out) override { out.setState(ORB_streamBase::CODING_FAILED); }
    void read(ORB_istream &) override {}
    void release() override {}
};

}  // namespace

TEST_F(ServerConnectionTest, RequestThatFailsToEncodeSendsNothingAndTheConnectionStaysUsable) {
    peer::OrbPeer peer;
    ASSERT_TRUE(peer.ok());
    peer.script({peer::Action::accept(xdrInt(42))});
    TestRouter router(peer);
    FailingArg failing;
    ORB_AbstractArgument *list[] = {&failing, nullptr};
    ORB_Args args(list, 0);
    ORB_Request bad(widgetId, widgetClass, 1, args);
    handler().clear();

    EXPECT_EQ(-1, bad.invoke(0));
    EXPECT_EQ((std::vector<int>{ORB_MSG_ARGUMENTS, ORB_MSG_MARSHAL, ORB_MSG_NOT_SENT, ORB_MSG_CALL_FAILED}),
              numbers());
    EXPECT_NE(nullptr, router.current());

    // Had any byte of it gone, this record would not decode.
    ResizeCall good;
    handler().clear();
    EXPECT_EQ(0, good.request.invoke(0));
    EXPECT_EQ(42, good.result);
    ASSERT_EQ(1u, peer.requests().size());
    EXPECT_TRUE(peer.requests()[0].decoded);
    EXPECT_EQ(1, peer.connectionsAccepted());
}

namespace {

// Descriptors this process holds now (the directory's own one included,
// which is the same each time).
int openDescriptors() {
    DIR *dir = ::opendir("/proc/self/fd");
    if (dir == nullptr)
        return -1;
    int n = 0;
    while (::readdir(dir) != nullptr)
        ++n;
    ::closedir(dir);
    return n;
}

}  // namespace

// Whatever a server does to a call, the connections it costs are closed
// again: peer and router gone, the process holds what it held before.
TEST_F(ServerConnectionTest, FailedCallsLeaveNoDescriptorOpen) {
    using peer::Action;
    struct {
        char const *name;
        std::vector<Action> script;
        char const *protocol;
    } const cases[] = {
        {"closed three times", {Action::withFault(Action::CLOSE), Action::withFault(Action::CLOSE),
                                Action::withFault(Action::CLOSE)}, "tcp"},
        {"closed mid-reply, then answered", {Action::withFault(Action::CLOSE_MID_REPLY)}, "tcp"},
        {"malformed header", {Action::withFault(Action::BAD_HEADER)}, "tcp"},
        {"garbage instead of a record", {Action::withFault(Action::RAW, Bytes(64, 0xff))}, "tcp"},
        {"datagram never answered", {Action::withFault(Action::DROP), Action::withFault(Action::DROP)}, "udp"},
    };
    int before = openDescriptors();
    ASSERT_LT(0, before);
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        {
            EnvGuard env;
            env.set("Vy_orb_timeout", "100");
            peer::OrbPeer peer;
            ASSERT_TRUE(peer.ok());
            peer.script(c.script);
            LoopbackRouter router(peer, loopServer(9, "widgets", c.protocol), quickResends);
            ResizeCall call;
            handler().clear();
            call.request.invoke(0);
        }
        EXPECT_EQ(before, openDescriptors());
    }
    // A connection that cannot be made leaves nothing open either.
    int port = 0;
    {
        peer::OrbPeer gone;
        ASSERT_TRUE(gone.ok());
        port = gone.port();
    }
    {
        tcp_ServerConnection refused(nullptr, INET_Addr(static_cast<unsigned short>(port), "127.0.0.1"), 2, 0);
        EXPECT_EQ(1, refused.failed());
    }
    EXPECT_EQ(before, openDescriptors());
}

// A server that drops the connection while a long request is still going
// out breaks the call (the send fails with the reset), never the process
// (no SIGPIPE), and each try costs one connection.
TEST_F(ServerConnectionTest, ConnectionDroppedDuringTheSendBreaksTheCallOnly) {
    peer::OrbPeer peer;  // drops any record of more than 1 MiB unread
    ASSERT_TRUE(peer.ok());
    TestRouter router(peer);
    ResizeCall call;
    std::string label(8u << 20, 'w');
    call.label = label.c_str();
    handler().clear();

    EXPECT_EQ(-1, call.request.invoke(0));
    EXPECT_EQ((std::vector<int>{SYSTEM_CONNECTION_RESET, ORB_MSG_BROKEN}), numbers());
    EXPECT_EQ(3, peer.connectionsAccepted());
    EXPECT_EQ(nullptr, router.current());

    // The next call is carried on a fresh connection as usual.
    peer.script({peer::Action::accept(xdrInt(42))});
    ResizeCall next;
    EXPECT_EQ(0, next.request.invoke(0));
    EXPECT_EQ(42, next.result);
}

// A message list past what is kept is cut with a warning; the rest of its
// record is skipped by the next call, which reads its own reply.
TEST_F(ServerConnectionTest, OverlongMessageListIsCutAndTheConnectionStaysInStep) {
    peer::OrbPeer peer;
    ASSERT_TRUE(peer.ok());
    peer::Action chatty = peer::Action::accept(xdrInt(42));
    chatty.messages.assign(ORB_LIST_MESSAGES + 500, peer::WireMessage{WARNING, 120099, "again"});
    peer.script({chatty, peer::Action::accept(xdrInt(7))});
    TestRouter router(peer);
    ResizeCall call;
    handler().clear();

    EXPECT_EQ(0, call.request.invoke(0));
    EXPECT_EQ(42, call.result);
    ASSERT_EQ(ORB_LIST_MESSAGES + 1, handler().count());
    EXPECT_EQ(ORB_MSG_LIST_CUT, numbers().back());

    handler().clear();
    ResizeCall next;
    EXPECT_EQ(0, next.request.invoke(0));
    EXPECT_EQ(7, next.result);
    EXPECT_EQ(0, messageCount());
    EXPECT_EQ(1, peer.connectionsAccepted());
}

namespace {

// The widget server over either protocol; datagram waits are short, so
// that a resend after an unreadable reply comes quickly.
class EitherRouter : public LoopbackRouter {
public:
    EitherRouter(peer::OrbPeer const &peer, char const *protocol)
        : LoopbackRouter(peer, loopServer(9, "widgets", protocol), quickResends) {}
};

peer::Action endless(peer::Action::Endless kind) {
    peer::Action a = peer::Action::accept(xdrInt(42));
    a.endless = kind;
    return a;
}

}  // namespace

// A server that never stops sending something other than the reply holds
// a call no longer than a quiet one would be given: the call ends as timed
// out, with few information texts shown, and the next call is answered as
// usual (over TCP on a new connection: the old one was out of step).
TEST_F(ServerConnectionTest, EndlessTrafficOtherThanTheReplyEndsAsTimedOut) {
    using peer::Action;
    struct {
        char const *name;
        Action::Endless kind;
        char const *protocol;
        int connections;  // after the next call
    } const cases[] = {
        {"information replies, tcp", Action::ENDLESS_INFO, "tcp", 2},
        {"stale ids, tcp", Action::ENDLESS_STALE, "tcp", 2},
        {"fragments after the reply, tcp", Action::ENDLESS_FRAGMENTS, "tcp", 2},
        {"information replies, udp", Action::ENDLESS_INFO, "udp", 0},
        {"stale ids, udp", Action::ENDLESS_STALE, "udp", 0},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        EnvGuard env;
        env.set("Vy_orb_timeout", "200");
        peer::OrbPeer peer;
        ASSERT_TRUE(peer.ok());
        peer.script({endless(c.kind), Action::accept(xdrInt(7))});
        EitherRouter router(peer, c.protocol);
        ResizeCall call;
        handler().clear();
        PrintedMessages printed;

        EXPECT_EQ(-1, call.request.invoke(0));
        EXPECT_TRUE(hasMessage(ORB_MSG_TIMED_OUT));
        EXPECT_LE(printed.count(ORB_MSG_INFO), ORB_INFO_SHOWN);
        EXPECT_LE(printed.count(ORB_MSG_INFO_HELD), 1);
        EXPECT_EQ(0, printed.count(ORB_MSG_STILL_WAITING));

        handler().clear();
        ResizeCall next;
        EXPECT_EQ(0, next.request.invoke(0));
        EXPECT_EQ(7, next.result);
        EXPECT_EQ(c.connections, peer.connectionsAccepted());
    }
}

// However many information replies come before the reply, only the first
// few are shown, then one note that the rest are not.
TEST_F(ServerConnectionTest, OnlyTheFirstInformationTextsOfACallAreShown) {
    for (char const *protocol : {"tcp", "udp"}) {
        SCOPED_TRACE(protocol);
        peer::OrbPeer peer;
        ASSERT_TRUE(peer.ok());
        peer::Action chatty = peer::Action::accept(xdrInt(42));
        chatty.info.assign(ORB_INFO_SHOWN + 12, "working");
        peer.script({chatty});
        EitherRouter router(peer, protocol);
        ResizeCall call;
        handler().clear();
        PrintedMessages printed;

        EXPECT_EQ(0, call.request.invoke(0));
        EXPECT_EQ(42, call.result);
        std::vector<int> expected(ORB_INFO_SHOWN, ORB_MSG_INFO);
        expected.push_back(ORB_MSG_INFO_HELD);
        EXPECT_EQ(expected, printed.numbers);
        EXPECT_EQ("Further messages from widgets are not shown.", printed.texts.back());
    }
}

// A change list past its limits is refused before it is kept: over TCP the
// call fails with the limits named, and the connection goes; a datagram
// that does not read is told at once and the call waits on, resending.
TEST_F(ServerConnectionTest, HugeChangeListsAreRefusedWithTheirLimits) {
    peer::WireDelta big;
    big.object.className = std::string(4u << 20, 'C');
    big.kind = 3;
    peer::Action longTexts = peer::Action::accept(xdrInt(42));
    longTexts.deltas.assign(5, big);  // 20 MiB of class names
    peer::Action manyAnnounced = peer::Action::accept(xdrInt(42));
    manyAnnounced.deltaCount = static_cast<int32_t>(ORB_REPLY_CHANGES + 1);
    peer::Action negative = peer::Action::accept(xdrInt(42));
    negative.deltaCount = -1;
    struct {
        char const *name;
        peer::Action reply;
        bool limit;  // 120073 told
    } const cases[] = {
        {"more bytes than taken", longTexts, true},
        {"a count past the limit", manyAnnounced, true},
        {"a negative count", negative, false},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("tcp");
            peer::OrbPeer peer;
            ASSERT_TRUE(peer.ok());
            peer.script({c.reply, peer::Action::accept(xdrInt(7))});
            EitherRouter router(peer, "tcp");
            ResizeCall call;
            handler().clear();

            EXPECT_EQ(-1, call.request.invoke(0));
            EXPECT_EQ(c.limit, hasMessage(ORB_MSG_CHANGES_CUT));
            EXPECT_TRUE(hasMessage(ORB_MSG_BAD_HEADER));
            ResizeCall next;
            EXPECT_EQ(0, next.request.invoke(0));
            EXPECT_EQ(7, next.result);
            EXPECT_EQ(2, peer.connectionsAccepted());
        }
        if (c.reply.deltas.empty()) {
            SCOPED_TRACE("udp");
            peer::OrbPeer peer;
            ASSERT_TRUE(peer.ok());
            peer.script({c.reply, peer::Action::accept(xdrInt(7))});
            EitherRouter router(peer, "udp");
            ResizeCall call;
            handler().clear();
            PrintedMessages printed;

            EXPECT_EQ(0, call.request.invoke(0));
            EXPECT_EQ(7, call.result);
            EXPECT_EQ(0, messageCount());
            EXPECT_EQ(c.limit ? 1 : 0, printed.count(ORB_MSG_CHANGES_CUT));
            EXPECT_EQ(1, printed.count(ORB_MSG_BAD_HEADER));
        }
    }
}

// A message list that announces more messages than it carries loses the
// server's messages, and the user is told at once; the call stands and
// the connection stays in step.
TEST_F(ServerConnectionTest, MessageListShortOfItsCountIsWarned) {
    struct {
        char const *name;
        int32_t count;
        std::vector<peer::WireMessage> messages;
        std::vector<int> kept;
    } const cases[] = {
        {"a huge count and nothing behind it", 0x7fffffff, {}, {}},
        {"two announced, one sent", 2, {{WARNING, 120099, "first"}}, {120099}},
    };
    for (auto const &c : cases) {
        for (char const *protocol : {"tcp", "udp"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + protocol);
            peer::OrbPeer peer;
            ASSERT_TRUE(peer.ok());
            peer::Action shortList = peer::Action::accept(xdrInt(42));
            shortList.listCount = c.count;
            shortList.messages = c.messages;
            peer.script({shortList, peer::Action::accept(xdrInt(7))});
            EitherRouter router(peer, protocol);
            ResizeCall call;
            handler().clear();
            PrintedMessages printed;

            EXPECT_EQ(0, call.request.invoke(0));
            EXPECT_EQ(42, call.result);
            EXPECT_EQ(c.kept, numbers());
            EXPECT_EQ(std::vector<int>{ORB_MSG_LIST_UNREAD}, printed.numbers);
            EXPECT_EQ("The message list from widgets could not be read; its messages are lost.",
                      printed.texts.front());

            handler().clear();
            ResizeCall next;
            EXPECT_EQ(0, next.request.invoke(0));
            EXPECT_EQ(7, next.result);
            EXPECT_EQ(std::string(protocol) == "tcp" ? 1 : 0, peer.connectionsAccepted());
        }
    }
}
