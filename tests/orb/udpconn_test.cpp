/*
 * Runs whole calls against a scripted UDP peer and checks both what the caller gets and which
 * datagrams the peer received. A test scripts the peer, makes a router and a call, empties the
 * handler and then invokes; the request goes out over the router's connection, and the peer
 * answers or misbehaves as scripted while recording what arrives. invoke answers 0 with the result
 * filled in, or -1 with a message on the handler. How long a call may wait comes from
 * Vy_orb_timeout, which the tests that depend on waiting set before they make the router.
 */
#include "orb/udpconn.h"

#include "ipc/addr.h"
#include "base/message.h"
#include "base/messenger.h"
#include "orb/args.h"
#include "orb/classdesc.h"
#include "orb/implementation.h"
#include "orb/object.h"
#include "orb/orbmsgs.h"
#include "orb/request.h"
#include "orb/requestqueue.h"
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

namespace {

ORB_ClassDescriptor const gaugeClass = fake::classOf("Gauge", "GaugeKey", fake::RESIZE_METHODS);
// Its "GaugeKey" matches the class above, and its 11 is the number UdpRouter gives the server.
OBID const gaugeId(0x00010003u, 0x7f000001u, 0x5f000000u, "GaugeKey", 11, 0);

// The gauge server over UDP, whose quiet waits are made short so that
// resends come quickly.
class UdpRouter : public LoopbackRouter {
public:
    explicit UdpRouter(peer::OrbPeer const &peer)
        : LoopbackRouter(peer, loopServer(11, "gauges", "udp"), quickResends) {}
};

struct ResizeCall : ResizeCallOn {
    ResizeCall() : ResizeCallOn(gaugeId, gaugeClass) {}
};



}  // namespace

// The tests empty the handler just before the call, so numbers() and hasMessage() speak only of
// what the call itself added.
class UdpConnectionTest : public HandlerTest {};

TEST_F(UdpConnectionTest, AcceptedCallIsOneDatagramOfTheRecord) {
    peer::OrbPeer peer;
    ASSERT_TRUE(peer.ok());
    peer::Action accepted = peer::Action::accept(xdrInt(42));
    accepted.messages = {{WARNING, 120099, "disk 90% full"}};
    peer.script({accepted});
    UdpRouter router(peer);
    ResizeCall call;
    handler().clear();

    EXPECT_EQ(0, call.request.invoke(0));
    EXPECT_EQ(42, call.result);
    // The server's list joins the caller's handler.
    EXPECT_EQ(std::vector<int>{120099}, numbers());
    ASSERT_EQ(1u, peer.requests().size());
    peer::OrbRequest const r = peer.requests()[0];
    EXPECT_TRUE(r.udp);
    EXPECT_TRUE(r.decoded);
    // Id and credentials differ from run to run and are taken from the decoded request; the rest
    // is written by hand. The arguments, 640 and "wide", form a record of their own that goes in
    // as counted bytes. Comparing with the whole raw datagram also shows that nothing stands
    // before or after the request.
    Bytes expected = xdrInt(101) + words({r.id}) + r.credentials.bytes() + xdrInt(0) + xdrInt(0) + xdrInt(0) +
                     xdrInt(1) + obidBytes(gaugeId) + words({1}) + xdrText("GaugeKey") +
                     xdrCounted(xdrRecord(xdrInt(640) + xdrText("wide")));
    EXPECT_EQ(expected, r.raw);
}

// Each case runs one call through the queue and a fresh datagram
// connection; Vy_orb_timeout is short, and so is each quiet wait.
TEST_F(UdpConnectionTest, ScriptedDatagramsGiveStatusMessagesAndResends) {
    using peer::Action;
    // The right reply follows the stale one, so 42 with a single datagram shows that the call went
    // on waiting.
    Action stale = Action::accept(xdrInt(42));
    stale.staleFirst = true;
    Action info = Action::accept(xdrInt(42));
    info.info = {"warming up"};
    // The results belong to the proper reply that comes after the short datagram.
    Action shortFirst = Action::withFault(Action::SHORT_DATAGRAM);
    shortFirst.results = xdrInt(42);
    Action badOffset = Action::withFault(Action::BAD_OFFSET);
    badOffset.results = xdrInt(42);
    // This message must not reach the caller: the offset that leads to the list is bad, so 120099
    // is missing from the expected numbers although the result is 42.
    badOffset.messages = {{WARNING, 120099, "lost"}};
    Action duplicate = Action::withFault(Action::DUPLICATE);
    duplicate.results = xdrInt(42);
    // Both copies of the reply carry this message; finding 120099 a single time shows that the
    // second copy was not read into the handler.
    duplicate.messages = {{WARNING, 120099, "once"}};

    struct {
        char const *name;
        std::vector<Action> script;
        int answer;
        int result;
        std::vector<int> messages;  // on the caller's handler
        std::vector<int> printed;   // reported at once
        size_t datagrams;           // the peer got, all the same bytes
    } const cases[] = {
        {"accepted", {Action::accept(xdrInt(42))}, 0, 42, {}, {}, 1},
        {"first two dropped: the same datagram twice more",
         {Action::withFault(Action::DROP), Action::withFault(Action::DROP), Action::accept(xdrInt(42))}, 0, 42,
         {}, {}, 3},
        {"stale id: warned of nothing, waited on, no resend", {stale}, 0, 42, {}, {}, 1},
        {"information shown, then the answer", {info}, 0, 42, {}, {ORB_MSG_INFO}, 1},
        {"short datagram: a warning at once, then the reply", {shortFirst}, 0, 42, {}, {ORB_MSG_BAD_HEADER}, 1},
        {"message-list offset outside the datagram: the result stands, the list is not read", {badOffset}, 0, 42,
         {}, {ORB_MSG_BAD_HEADER}, 1},
        {"duplicate reply: the second is not taken for anything", {duplicate}, 0, 42, {120099}, {}, 1},
        {"rejected once, then accepted: sent again", {Action::reject(1, 1), Action::accept(xdrInt(42))}, 0, 42,
         {}, {}, 2},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        EnvGuard env;
        env.set("Vy_orb_timeout", "2000");
        peer::OrbPeer peer;
        ASSERT_TRUE(peer.ok());
        peer.script(c.script);
        UdpRouter router(peer);
        ResizeCall call;
        handler().clear();
        // Made right before the call, so that it collects only what the call reports at once and
        // does not leave on the handler.
        PrintedMessages printed;
        // Asking for an id uses one up, so the call must get the one after it. The request object
        // already exists here, which means the id is given during invoke; nothing that takes an id
        // may come between.
        uint32_t id = AbstractRequest::nextRequestId() + 1;

        EXPECT_EQ(c.answer, call.request.invoke(0));
        EXPECT_EQ(c.result, call.result);
        EXPECT_EQ(c.messages, numbers());
        EXPECT_EQ(c.printed, printed.numbers);
        // Waiting ensures that at least this many have been recorded; the size check after it
        // catches a resend too many.
        ASSERT_TRUE(peer.waitForRequests(c.datagrams));
        std::vector<peer::OrbRequest> const got = peer.requests();
        ASSERT_EQ(c.datagrams, got.size());
        for (auto const &r : got) {
            EXPECT_TRUE(r.decoded);
            EXPECT_EQ(id, r.id);
            // Resends after silence must repeat the first datagram byte for byte. A script that
            // opens with a rejection is left out, because the request that follows one may differ,
            // as in ResendAfterARejectionCarriesNoDeltas; its id is still compared.
            if (c.script[0].reply == Action::ACCEPT) {
                EXPECT_EQ(got[0].raw, r.raw);
            }
        }
    }
}

TEST_F(UdpConnectionTest, SilenceEndsAtTheTimeOutWithItsMessage) {
    EnvGuard env;
    env.set("Vy_orb_timeout", "200");  // five quiet waits of 40 ms
    peer::OrbPeer peer;
    ASSERT_TRUE(peer.ok());
    // Eight drops are more than the five datagrams expected, so the script does not run out before
    // the call gives up.
    std::vector<peer::Action> drops(8, peer::Action::withFault(peer::Action::DROP));
    peer.script(drops);
    UdpRouter router(peer);
    ResizeCall call;
    handler().clear();

    EXPECT_EQ(-1, call.request.invoke(0));
    // The peer sent no reply, so this value cannot come from the wire: a failed call leaves the
    // result alone.
    EXPECT_EQ(-7, call.result);
    EXPECT_TRUE(hasMessage(ORB_MSG_TIMED_OUT));
    ASSERT_TRUE(peer.waitForRequests(5));
    std::vector<peer::OrbRequest> const got = peer.requests();
    // The first datagram and four resends, one for each 40 ms wait within the 200 ms; the end of
    // the fifth wait ends the call and sends nothing more.
    ASSERT_EQ(5u, got.size());
    for (auto const &r : got)
        EXPECT_EQ(got[0].raw, r.raw);
}

TEST_F(UdpConnectionTest, DeltasThatDoNotFitWaitForTheNextRequest) {
    peer::OrbPeer peer;
    ASSERT_TRUE(peer.ok());
    peer.script({peer::Action::accept(xdrInt(1)), peer::Action::accept(xdrInt(2)),
                 peer::Action::accept(xdrInt(3))});
    UdpRouter router(peer);
    ResizeCall first;
    handler().clear();
    // The connection is fetched before the call so that deltas can be queued on it; the call then
    // uses the same one, which is why its queue shrinks below.
    ServerConnection *connection = router.connection(gaugeId, 1, "");
    ASSERT_NE(nullptr, connection);
    const int queued = 300;  // far more than one datagram holds
    // Each release queues one delta, to be carried by a later request.
    for (int i = 0; i < queued; ++i)
        connection->proxyReleased(ORB_object());

    EXPECT_EQ(0, first.request.invoke(0));
    EXPECT_EQ(1, first.result);
    ASSERT_EQ(1u, peer.requests().size());
    size_t carried = peer.requests()[0].deltas.size();
    EXPECT_LT(0u, carried);
    EXPECT_GT(size_t(queued), carried);
    EXPECT_TRUE(peer.requests()[0].decoded);
    // What did not fit has to stay queued: if 120 went along, 180 must be left.
    EXPECT_EQ(queued - int(carried), connection->pendingDeltas().length());

    // The rest go with the following requests until none are left.
    ResizeCall second, third;
    // Three requests have to carry all 300 deltas between them, so a datagram that held fewer than
    // 100 would leave some behind and fail the checks below.
    EXPECT_EQ(0, second.request.invoke(0));
    EXPECT_EQ(0, third.request.invoke(0));
    // Putting deltas off is normal work and leaves no message for the caller.
    EXPECT_EQ(std::vector<int>(), numbers());
    size_t total = 0;
    for (auto const &r : peer.requests())
        total += r.deltas.size();
    // The sum over all requests shows that no delta was lost and none sent twice.
    EXPECT_EQ(size_t(queued), total);
    EXPECT_EQ(0, connection->pendingDeltas().length());
}

TEST_F(UdpConnectionTest, RequestTooLongForADatagramIsNeverSent) {
    peer::OrbPeer peer;
    ASSERT_TRUE(peer.ok());
    UdpRouter router(peer);
    ResizeCall call;
    // 5000 characters are more than the request's datagram can hold, so the call fails while the
    // request is being written.
    std::string longLabel(5000, 'w');
    call.label = longLabel.c_str();
    handler().clear();

    EXPECT_EQ(-1, call.request.invoke(0));
    EXPECT_TRUE(hasMessage(ORB_MSG_MARSHAL));
    // No script is needed, since the peer must not see even a part of the request.
    EXPECT_TRUE(peer.requests().empty());
}

TEST_F(UdpConnectionTest, ResendAfterARejectionCarriesNoDeltas) {
    peer::OrbPeer peer;
    ASSERT_TRUE(peer.ok());
    peer.script({peer::Action::reject(1, 1), peer::Action::accept(xdrInt(42))});
    UdpRouter router(peer);
    ResizeCall call;
    handler().clear();
    ServerConnection *connection = router.connection(gaugeId, 1, "");
    ASSERT_NE(nullptr, connection);
    // One delta is waiting when the call starts, and the first datagram takes it along.
    connection->proxyReleased(ORB_object());

    EXPECT_EQ(0, call.request.invoke(0));
    EXPECT_EQ(42, call.result);
    ASSERT_EQ(2u, peer.requests().size());
    EXPECT_EQ(1u, peer.requests()[0].deltas.size());
    // The delta counts as delivered although its request was rejected: the second datagram, under
    // the same id, leaves it out, so one release is reported once.
    EXPECT_EQ(0u, peer.requests()[1].deltas.size());
    EXPECT_EQ(peer.requests()[0].id, peer.requests()[1].id);
    EXPECT_EQ(0, connection->pendingDeltas().length());
}

// A peer that never stops sending datagrams other than the reply: each one
// starts a new wait, none is quiet, so only the clock can end the call.
TEST_F(UdpConnectionTest, EndlessChatterEndsAtTheTimeOut) {
    // The third word tells the three datagrams apart: 2 brings a text to show, 1 a reply whose id
    // is not the call's, and 7 is no kind the connection can read.
    Bytes const info = words({0}) + words({0}) + xdrInt(2) + xdrText("busy");
    Bytes const stale = words({0}) + words({0}) + xdrInt(1) + xdrInt(0);
    Bytes const undecodable = words({0}) + words({0}) + xdrInt(7);
    struct {
        char const *name;
        Bytes datagram;
    } const cases[] = {{"information", info}, {"another id", stale}, {"no header", undecodable}};
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        EnvGuard env;
        env.set("Vy_orb_timeout", "200");
        peer::OrbPeer peer;
        ASSERT_TRUE(peer.ok());
        peer::Action chatter = peer::Action::withFault(peer::Action::RAW, c.datagram);
        // About eight datagrams fall within one wait, so a late one or two still do not make it
        // quiet.
        chatter.repeatMs = 5;  // well inside each 40 ms wait
        peer.script({chatter});
        UdpRouter router(peer);
        ResizeCall call;
        handler().clear();
        PrintedMessages printed;

        EXPECT_EQ(-1, call.request.invoke(0));
        EXPECT_TRUE(hasMessage(ORB_MSG_TIMED_OUT));
        // No wait was quiet: the datagram never went again.
        EXPECT_EQ(1u, peer.requests().size());
    }
}

// The socket is connected to the server: a reply from another port of the
// same host is not the server's, however well it matches.
TEST_F(UdpConnectionTest, ReplyFromAnotherPortIsNotTaken) {
    EnvGuard env;
    // Long enough for a quiet wait to pass and the second request to be answered before the call
    // gives up.
    env.set("Vy_orb_timeout", "2000");
    peer::OrbPeer peer;
    ASSERT_TRUE(peer.ok());
    // 13 differs from the proper 42, so the result tells which reply was taken.
    peer::Action foreign = peer::Action::accept(xdrInt(13));
    foreign.foreign = true;
    // The first request gets only the foreign reply; the proper one comes in answer to the resend.
    peer.script({foreign, peer::Action::accept(xdrInt(42))});
    UdpRouter router(peer);
    ResizeCall call;
    handler().clear();

    EXPECT_EQ(0, call.request.invoke(0));
    EXPECT_EQ(42, call.result);
    // The forged reply went unseen; the quiet wait sent the request again.
    EXPECT_EQ(2u, peer.requests().size());
}
