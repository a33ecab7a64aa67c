#include "tests/support/orbpeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The responder is checked with raw sockets and bytes written here word by
// word: what it records of a hand-made request, and the exact bytes of the
// answers its scripts give, so that the client's tests can lean on it.

namespace {

using peer::Action;
using peer::OrbPeer;
using peer::OrbRequest;
using peer::WireAuth;
using peer::WireDelta;
using peer::WireMessage;
using peer::WireObid;

// A client socket of either kind, connected to the responder.
class Client {
public:
    Client(OrbPeer const &p, int type) {
        fd_ = ::socket(AF_INET, type, 0);
        ::sockaddr_in a;
        std::memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_port = htons(p.port());
        a.sin_addr.s_addr = htonl(p.address());
        connected_ = ::connect(fd_, reinterpret_cast<::sockaddr *>(&a), sizeof a) == 0;
    }
    Client(Client const &) = delete;
    Client &operator=(Client const &) = delete;
    ~Client() { ::close(fd_); }

    bool connected() const { return connected_; }
    void send(Bytes const &b) { peer::writeAll(fd_, b.data(), b.size()); }
    // Up to n bytes of the stream, fewer when it ends or stays silent.
    Bytes read(size_t n) {
        Bytes got;
        unsigned char buf[4096];
        while (got.size() < n && peer::waitReadable(fd_, -1)) {
            ssize_t k = ::recv(fd_, buf, std::min(sizeof buf, n - got.size()), 0);
            if (k <= 0)
                break;
            got.insert(got.end(), buf, buf + k);
        }
        return got;
    }
    // True when the responder closed its end.
    bool closedByPeer() {
        unsigned char c;
        return peer::waitReadable(fd_, -1) && ::recv(fd_, &c, 1, 0) == 0;
    }
    Bytes datagram() {
        Bytes buf(65536);
        if (!peer::waitReadable(fd_, -1))
            return Bytes();
        ssize_t k = ::recv(fd_, buf.data(), buf.size(), 0);
        buf.resize(k > 0 ? size_t(k) : 0);
        return buf;
    }

private:
    int fd_;
    bool connected_ = false;
};

WireObid target() {
    WireObid o;
    o.serial = 0x8001000a;  // above 2^31: read back unsigned
    o.host = 0x7f000001;
    o.time = 1700000000;
    o.className = "Config";
    o.implementation = 12;
    o.extra = 3;
    return o;
}

Bytes clientCredentials() {
    return xdrInt(peer::CLIENT_FLAVOUR) +
           xdrCounted(words({1700000001, 4242, 0}) + xdrText("buildhost") + xdrText("alice"));
}

// The request record of a method call, as the client writes it.
Bytes methodCall(uint32_t id, Bytes const &arguments) {
    WireObid released;
    released.serial = 5;
    released.className = "Phase";
    return xdrInt(101) + words({id}) + clientCredentials() + words({0, 0}) + xdrInt(1) + released.bytes() +
           xdrInt(0) + xdrInt(1) + target().bytes() + words({4}) + xdrText("Config") +
           xdrCounted(xdrRecord(arguments));
}

TEST(OrbPeer, RecordsATcpRequestAndAnswersItByteExact) {
    OrbPeer responder;
    ASSERT_TRUE(responder.ok());
    Action a = Action::accept(xdrInt(-1) + xdrText("ok"));
    a.verifier = WireAuth{peer::SHORT_FLAVOUR, {1, 2, 3, 4, 5}};
    a.deltas = {WireDelta{target(), 3}, WireDelta{WireObid(), 4}};
    a.messages = {{2, 120036, "50% done"}};
    responder.script({a});

    Client client(responder, SOCK_STREAM);
    ASSERT_TRUE(client.connected());
    Bytes arguments = xdrText("trunk") + xdrInt(7);
    // Three fragments: the responder joins them into one record.
    client.send(xdrRecord(methodCall(9, arguments), 20));

    Bytes reply = words({9, 0, 1}) + xdrInt(2) + xdrCounted({1, 2, 3, 4, 5}) + xdrInt(2) + target().bytes() +
                  xdrInt(3) + WireObid().bytes() + xdrInt(4) + xdrCounted(xdrRecord(xdrInt(-1) + xdrText("ok")));
    Bytes list = words({1, 2, 120036}) + xdrText("50% done");
    Bytes expected = xdrRecord(reply) + xdrRecord(list);
    EXPECT_EQ(expected, client.read(expected.size()));

    ASSERT_TRUE(responder.waitForRequests(1));
    OrbRequest r = responder.requests().at(0);
    EXPECT_TRUE(r.decoded);
    EXPECT_FALSE(r.udp);
    EXPECT_EQ(101, r.tag);
    EXPECT_EQ(9u, r.id);
    peer::ClientCredentials who;
    ASSERT_TRUE(decodeCredentials(r.credentials, who));
    EXPECT_EQ(1700000001u, who.stamp);
    EXPECT_EQ(4242u, who.pid);
    EXPECT_EQ("buildhost", who.host);
    EXPECT_EQ("alice", who.user);
    EXPECT_EQ(0, r.verifier.flavour);
    EXPECT_TRUE(r.verifier.body.empty());
    ASSERT_EQ(1u, r.deltas.size());
    EXPECT_EQ("Phase", r.deltas[0].object.className);
    EXPECT_EQ(5u, r.deltas[0].object.serial);
    EXPECT_EQ(0, r.deltas[0].kind);
    EXPECT_EQ(1, r.kind);
    EXPECT_TRUE(r.target == target());
    EXPECT_EQ(4u, r.method);
    EXPECT_EQ("Config", r.className);
    EXPECT_EQ(xdrCounted(xdrRecord(arguments, 0)), r.arguments);
    EXPECT_EQ(arguments, r.argumentData());
}

// Each record takes the next action; a resend keeps its id, so the answers
// of one connection are told apart by their bytes alone.
TEST(OrbPeer, RejectionsFollowTheScriptAndOnlyTheReportedOneHasAMessageList) {
    OrbPeer responder;
    ASSERT_TRUE(responder.ok());
    responder.script({Action::reject(1, 2), Action::reject(0, 9), Action::reject(1, 5, true), Action::accept()});
    Client client(responder, SOCK_STREAM);
    ASSERT_TRUE(client.connected());
    struct {
        char const *what;
        Bytes expected;
    } cases[] = {
        {"resent after it", xdrRecord(words({3, 1, 1, 2}))},
        {"reason 0 has no detail", xdrRecord(words({3, 1, 0}))},
        {"the reported one", xdrRecord(words({3, 1, 1, 5})) + xdrRecord(words({0}))},
        {"then accepted", xdrRecord(words({3, 0, 1, 0, 0, 0}) + xdrCounted(xdrRecord({}))) + xdrRecord(words({0}))},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        client.send(xdrRecord(methodCall(3, Bytes())));
        EXPECT_EQ(c.expected, client.read(c.expected.size()));
    }
    ASSERT_TRUE(responder.waitForRequests(4));
    for (OrbRequest const &r : responder.requests())
        EXPECT_EQ(3u, r.id);
}

// The answers around and instead of a reply, each on a connection of its
// own: what comes before the end, and whether the responder then closes.
TEST(OrbPeer, TcpFaultsSendWhatTheyPromise) {
    Bytes results = xdrRecord(xdrInt(5));
    Bytes header = words({8, 0, 1, 0, 0, 0});
    Bytes reply = header + xdrCounted(results);
    Bytes emptyList = xdrRecord(words({0}));
    Action info = Action::accept(xdrInt(5));
    info.info = {"starting", "still starting"};
    Action stale = Action::accept(xdrInt(5));
    stale.staleFirst = true;
    Action silentList = Action::accept(xdrInt(5));
    silentList.messageList = false;
    Action late = Action::stalled(20);
    late.info = {"held"};
    auto endless = [](Action::Endless kind) {
        Action a = Action::accept(xdrInt(5));
        a.endless = kind;
        return a;
    };
    Bytes busy = xdrRecord(words({8, 2}) + xdrText("still busy"));
    Bytes staleReply = xdrRecord(words({7, 0, 1, 0, 0, 0}) + xdrCounted(xdrRecord({})));
    Bytes moreFragment = words({4, 0});
    Action counts = Action::accept(xdrInt(5));
    counts.deltaCount = 0x7fffffff;
    counts.listCount = 5;
    struct {
        char const *what;
        Action action;
        Bytes expected;
        bool closes;
    } cases[] = {
        {"information first", info,
         xdrRecord(words({8, 2}) + xdrText("starting")) + xdrRecord(words({8, 2}) + xdrText("still starting")) +
             xdrRecord(reply) + emptyList,
         false},
        {"stale id first", stale, xdrRecord(words({7, 0, 1, 0, 0, 0}) + xdrCounted(xdrRecord({}))) + xdrRecord(reply) + emptyList,
         false},
        {"no message list", silentList, xdrRecord(reply), false},
        {"stalled, then all of it", late, xdrRecord(words({8, 2}) + xdrText("held")) + xdrRecord(reply) + emptyList,
         false},
        {"endless information", endless(Action::ENDLESS_INFO), busy + busy + busy, false},
        {"endless stale ids", endless(Action::ENDLESS_STALE), staleReply + staleReply + staleReply, false},
        {"endless fragments after the reply", endless(Action::ENDLESS_FRAGMENTS),
         words({uint32_t(reply.size())}) + reply + moreFragment + moreFragment + moreFragment, false},
        {"count words as given", counts,
         xdrRecord(words({8, 0, 1, 0, 0, 0x7fffffff}) + xdrCounted(results)) + xdrRecord(words({5})), false},
        {"malformed header", Action::withFault(Action::BAD_HEADER), xdrRecord(words({8, 7})), false},
        {"raw bytes", Action::withFault(Action::RAW, {1, 2, 3}), Bytes{1, 2, 3}, false},
        {"close", Action::withFault(Action::CLOSE), Bytes(), true},
        {"close after the header", Action::withFault(Action::CLOSE_AFTER_HEADER), words({24}) + header, true},
        {"close mid-reply", Action::withFault(Action::CLOSE_MID_REPLY),
         words({uint32_t(reply.size()) | 0x80000000u}) + Bytes(reply.begin(), reply.begin() + long(reply.size() / 2)),
         true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        OrbPeer responder;
        ASSERT_TRUE(responder.ok());
        Action a = c.action;
        if (!a.results)
            a.results = xdrInt(5);
        responder.script({a});
        Client client(responder, SOCK_STREAM);
        ASSERT_TRUE(client.connected());
        client.send(xdrRecord(methodCall(8, Bytes())));
        EXPECT_EQ(c.expected, client.read(c.expected.size()));
        if (!c.closes)
            continue;
        EXPECT_TRUE(client.closedByPeer());
        // The client's next attempt comes on a new connection.
        Client again(responder, SOCK_STREAM);
        again.send(xdrRecord(methodCall(9, Bytes())));
        Bytes next = xdrRecord(words({9, 0, 1, 0, 0, 0}) + xdrCounted(xdrRecord({}))) + emptyList;
        EXPECT_EQ(next, again.read(next.size()));
        EXPECT_EQ(2, responder.connectionsAccepted());
    }
}

// A stall without end holds the answer until the responder goes; going, it
// closes the connection and does not wait for the stall.
TEST(OrbPeer, EndlessStallEndsWithTheResponder) {
    std::unique_ptr<OrbPeer> responder(new OrbPeer);
    ASSERT_TRUE(responder->ok());
    responder->script({Action::stalled(-1)});
    Client client(*responder, SOCK_STREAM);
    ASSERT_TRUE(client.connected());
    client.send(xdrRecord(methodCall(4, Bytes())));
    ASSERT_TRUE(responder->waitForRequests(1));
    responder.reset();
    EXPECT_TRUE(client.closedByPeer());
}

// A getAddrFor to the broker on one host is answered with the address of a
// server on another; the broker drops the first datagram, so the answer
// that comes is the one to the resend.
TEST(OrbPeer, UdpBrokerDropsThenAnswersWithAnotherRespondersAddress) {
    OrbPeer server("127.0.0.2");
    OrbPeer broker;
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(broker.ok());
    EXPECT_NE(server.address(), broker.address());
    broker.script({Action::withFault(Action::DROP)});
    broker.onMethod("Broker", 4, OrbPeer::answerAddress(server));

    Client client(broker, SOCK_DGRAM);
    ASSERT_TRUE(client.connected());
    Bytes ask = xdrInt(101) + words({21}) + clientCredentials() + words({0, 0}) + xdrInt(0) + xdrInt(1) +
                WireObid().bytes() + words({4}) + xdrText("Broker") +
                xdrCounted(xdrRecord(target().bytes() + words({1}) + xdrText("udp")));
    client.send(ask);
    ASSERT_TRUE(broker.waitForRequests(1));
    client.send(ask);

    Bytes raw(16, 0);
    uint16_t family = AF_INET;
    std::memcpy(raw.data(), &family, 2);
    raw[2] = static_cast<unsigned char>(server.port() >> 8);
    raw[3] = static_cast<unsigned char>(server.port());
    raw[4] = 127, raw[7] = 2;
    Bytes reply = words({21, 0, 1, 0, 0, 0}) + xdrCounted(xdrRecord(xdrInt(0) + xdrInt(2) + xdrCounted(raw)));
    EXPECT_EQ(words({uint32_t(reply.size())}) + reply + words({0}), client.datagram());

    ASSERT_TRUE(broker.waitForRequests(2));
    std::vector<OrbRequest> got = broker.requests();
    for (OrbRequest const &r : got) {
        EXPECT_TRUE(r.udp);
        EXPECT_TRUE(r.decoded);
        EXPECT_EQ(21u, r.id);
        EXPECT_EQ("Broker", r.className);
        Bytes data = r.argumentData();
        XdrReader in(data);
        EXPECT_TRUE(WireObid::read(in) == target());
        EXPECT_EQ(1u, in.word());
        EXPECT_EQ("udp", in.text());
        EXPECT_TRUE(in.atEnd());
    }
    EXPECT_TRUE(server.requests().empty());
}

// The datagram faults: what the client receives, in order.
TEST(OrbPeer, UdpFaultsShapeTheDatagrams) {
    Bytes reply = words({6, 0, 1, 0, 0, 0}) + xdrCounted(xdrRecord({}));
    Bytes list = peer::messageList({{3, 120001, "kept"}});
    Bytes good = words({uint32_t(reply.size())}) + reply + list;
    struct {
        char const *what;
        Action::Fault fault;
        std::vector<Bytes> expected;
    } cases[] = {
        {"duplicate", Action::DUPLICATE, {good, good}},
        {"short datagram", Action::SHORT_DATAGRAM, {Bytes{0, 0, 0}, good}},
        {"bad offset", Action::BAD_OFFSET, {words({0x7ffffff0u}) + reply + list}},
        {"malformed header", Action::BAD_HEADER, {words({8, 6, 7})}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        OrbPeer responder;
        ASSERT_TRUE(responder.ok());
        Action a = Action::withFault(c.fault);
        a.results = Bytes();
        a.messages = {{3, 120001, "kept"}};
        responder.script({a});
        Client client(responder, SOCK_DGRAM);
        ASSERT_TRUE(client.connected());
        client.send(methodCall(6, Bytes()));
        for (Bytes const &e : c.expected)
            EXPECT_EQ(e, client.datagram());
    }
}

// The identity text is the peer's own too, so a test can name a well-known
// identity by its text and compare what was sent field by field.
TEST(OrbPeer, IdentityTextsAreReadAndWrittenApartFromTheClient) {
    WireObid host;
    host.className = "X";
    host.host = 0x61626300;  // "abc" first: the host word leads the bytes
    struct {
        WireObid id;
        std::string text;
    } cases[] = {
        {WireObid(), ":U" + std::string(28, 'A')},
        {host, "X:UYWJj" + std::string(24, 'A')},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.text, c.id.text());
        WireObid back = target();
        ASSERT_TRUE(WireObid::fromText(c.text, back));
        EXPECT_TRUE(back == c.id);
    }
    WireObid back;
    ASSERT_TRUE(WireObid::fromText(target().text(), back));
    EXPECT_TRUE(back == target());
    for (char const *bad : {"NoColon", "X:U", "X:T" "AAAAAAAAAAAAAAAAAAAAAAAAAAAA", "X:U+AAAAAAAAAAAAAAAAAAAAAAAAAAA"})
        EXPECT_FALSE(WireObid::fromText(bad, back)) << bad;
}

// Bytes that are no request are recorded as such and never stop the
// responder: it answers the next good record on the same connection.
TEST(OrbPeer, MalformedRequestsAreRecordedNotTrusted) {
    OrbPeer responder;
    ASSERT_TRUE(responder.ok());
    responder.script({Action::withFault(Action::DROP), Action::withFault(Action::DROP)});
    Client client(responder, SOCK_STREAM);
    ASSERT_TRUE(client.connected());
    client.send(xdrRecord(xdrInt(101) + words({1}) + xdrInt(0) + words({0x7fffffff})));  // huge credentials
    client.send(xdrRecord(xdrInt(101) + words({2, 0, 0, 0, 0}) + xdrInt(0x10000000)));   // huge delta count
    client.send(xdrRecord(methodCall(3, Bytes())));
    Bytes expected = xdrRecord(words({3, 0, 1, 0, 0, 0}) + xdrCounted(xdrRecord({}))) + xdrRecord(words({0}));
    EXPECT_EQ(expected, client.read(expected.size()));
    ASSERT_TRUE(responder.waitForRequests(3));
    std::vector<OrbRequest> got = responder.requests();
    EXPECT_FALSE(got[0].decoded);
    EXPECT_FALSE(got[1].decoded);
    EXPECT_TRUE(got[1].deltas.empty());
    EXPECT_TRUE(got[2].decoded);
}

}  // namespace
