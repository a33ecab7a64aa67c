#include "ipc/sock.h"

#include "ipc/session.h"
#include "base/message.h"
#include "platform/winerr.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/handler.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

INET_Addr loopbackAt(uint16_t port) { return INET_Addr(port, "127.0.0.1"); }

std::string bytesOf(Addr const &a) {
    return std::string(reinterpret_cast<char const *>(a.rawAddr()), static_cast<size_t>(a.size()));
}

}  // namespace

TEST(WinsockSession, StartsVersionOneOneOnce) {
    HandlerGuard guard;
    WinsockSession session;
    EXPECT_EQ(0, session.started());
    EXPECT_EQ(0, session.startup());
    EXPECT_EQ(1, session.started());
    EXPECT_EQ(win::MAKEWORD(1, 1), session.data().wVersion);
    EXPECT_EQ(0, session.startup());
    EXPECT_EQ(0, guard.count());
}

TEST(INET_Addr, LayoutIsTheSocketAddress) {
    INET_Addr a(7000, static_cast<unsigned long>((win::htonl)(0x0a010203U)));  // 10.1.2.3
    EXPECT_EQ(2, a.family());
    EXPECT_EQ(16, a.size());
    std::string expected("\x02\x00\x1b\x58\x0a\x01\x02\x03\0\0\0\0\0\0\0\0", 16);
    EXPECT_EQ(expected, bytesOf(a));
    EXPECT_EQ(7000, a.port());
    INET_Addr zero;
    EXPECT_EQ(std::string(16, '\0'), bytesOf(zero));
}

TEST(INET_Addr, SetReadsDottedTextElseLooksTheNameUp) {
    struct {
        char const *host;
        int result;
        char const *address;
    } cases[] = {{"127.0.0.1", 0, "127.0.0.1"},
                 {"255.255.255.255", 0, "255.255.255.255"},  // broadcast, no look-up
                 {"localhost", 0, "127.0.0.1"},
                 {"no-such-host.invalid", -1, "0.0.0.0"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.host);
        INET_Addr a;
        EXPECT_EQ(c.result, a.set(4242, c.host));
        win::in_addr in{a.ipAddress()};
        EXPECT_STREQ(c.address, win::inet_ntoa(in));
        EXPECT_EQ(4242, a.port());  // kept even when the name is unknown
        EXPECT_EQ(2, a.family());
    }
}

TEST(INET_Addr, HostNameIsTheReverseLookUp) {
    EXPECT_STREQ("localhost", loopbackAt(1).hostName());
}

TEST(INET_Addr, UnknownHostWritesPerrorLine) {
    testing::internal::CaptureStderr();
    INET_Addr a(1, "no-such-host.invalid");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0u, err.find("INET_Addr::INET_Addr: ")) << err;
    EXPECT_EQ('\n', err.back());
}

TEST(INET_Addr, RawBytesAreCopiedWithinTheAddress) {
    unsigned char bytes[40];
    for (int i = 0; i < 40; ++i)
        bytes[i] = static_cast<unsigned char>(i + 1);
    INET_Addr shortAddr(bytes, 6);
    EXPECT_EQ(6, shortAddr.size());
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), 6), bytesOf(shortAddr));
    INET_Addr longAddr(bytes, 40);  // a peer's count never overruns the address
    EXPECT_EQ(16, longAddr.size());
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), 16), bytesOf(longAddr));
    INET_Addr negative(bytes, -5);
    EXPECT_EQ(0, negative.size());
}

TEST(INET_Addr, EqualityNeedsSameSizeAndBytes) {
    INET_Addr a = loopbackAt(80), b = loopbackAt(80), c = loopbackAt(81);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_TRUE(a != c);
    INET_Addr prefix(a.rawAddr(), 8);  // the same first bytes, another size
    EXPECT_FALSE(a == prefix);
    EXPECT_FALSE(prefix == a);
    EXPECT_TRUE(a != Addr::any);
    EXPECT_TRUE(Addr::any == Addr(0, 0));
    EXPECT_FALSE(Addr::any == a);
}

TEST(SOCK_Stream, RefusedConnectClosesAndLeavesHandleMinusOne) {
    INET_Addr closed = loopbackAt(peer::closedPort());
    SOCK_Stream s;
    EXPECT_EQ(-1, s.open(closed, 2, 0));
    EXPECT_EQ(-1, s.handle());
    EXPECT_EQ(win::WSAECONNREFUSED, win::WSAGetLastError());

    testing::internal::CaptureStderr();
    SOCK_Stream t(closed, 2, 0);
    EXPECT_EQ("SOCK_Stream::SOCK_Stream: Connection refused\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(-1, t.handle());
}

// The connections report a failed socket call as the system error; it
// must name the Sockets code and its text, not an errno or a stale error.
TEST(SOCK_Stream, FailedConnectIsNamedByTheSystemError) {
    INET_Addr closed = loopbackAt(peer::closedPort());
    SOCK_Stream s;
    win::SetLastError(win::ERROR_FILE_NOT_FOUND);
    errno = EACCES;
    EXPECT_EQ(-1, s.open(closed, 2, 0));
    Message &m = Message::systemError();
    EXPECT_EQ(int(win::WSAECONNREFUSED), m.number());
    EXPECT_STREQ("Connection refused", m.text());
    win::WSASetLastError(0);
    errno = 0;
}

TEST(SOCK, BadTypeWritesPerrorLine) {
    testing::internal::CaptureStderr();
    SOCK s(9, 2, 0);
    EXPECT_EQ("SOCK::SOCK: Socket type not supported\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(-1, s.handle());
    EXPECT_EQ(-1, s.close());
}

// A socket closed on the way out leaves the reason of the failure its owner
// is about to report.
TEST(SOCK, DestructorKeepsTheLastSocketError) {
    {
        SOCK s(2, 2, 0);
        ASSERT_NE(-1, s.handle());
        win::WSASetLastError(win::WSAECONNRESET);
    }
    EXPECT_EQ(win::WSAECONNRESET, win::WSAGetLastError());
    win::WSASetLastError(0);
}

TEST(SOCK_Stream, SendAllAndReceiveAllOverEcho) {
    peer::TcpPeer echo(peer::TcpPeer::echo);
    SOCK_Stream s(loopbackAt(echo.port()), 2, 0);
    ASSERT_NE(-1, s.handle());
    std::string data(100000, 'q');  // more than one send and one receive move
    for (size_t i = 0; i < data.size(); i += 7)
        data[i] = static_cast<char>('a' + i % 26);
    EXPECT_EQ(int(data.size()), s.sendAll(data.data(), int(data.size()), 0));
    std::string back(data.size(), '\0');
    EXPECT_EQ(int(data.size()), s.receiveAll(&back[0], int(back.size()), 0));
    EXPECT_EQ(data, back);

    INET_Addr local;
    EXPECT_EQ(0, s.localAddr(local));
    win::in_addr in{local.ipAddress()};
    EXPECT_STREQ("127.0.0.1", win::inet_ntoa(in));
    EXPECT_EQ(0, s.close());
    EXPECT_EQ(-1, s.handle());
}

TEST(SOCK_Stream, ReceiveAllStopsWhenPeerCloses) {
    peer::TcpPeer three(peer::TcpPeer::sendThenClose("abc"));
    SOCK_Stream s(loopbackAt(three.port()), 2, 0);
    ASSERT_NE(-1, s.handle());
    char buf[10];
    EXPECT_EQ(3, s.receiveAll(buf, 10, 0));
    EXPECT_EQ(std::string("abc"), std::string(buf, 3));
}

TEST(SOCK_Stream, ZeroCountsCallNothing) {
    SOCK_Stream none;  // handle -1: any real send or receive would fail
    EXPECT_EQ(0, none.sendAll("x", 0, 0));
    EXPECT_EQ(0, none.sendAll("x", -3, 0));
    char c;
    EXPECT_EQ(0, none.receiveAll(&c, 0, 0));
    EXPECT_EQ(-1, none.sendAll("x", 1, 0));
    EXPECT_EQ(-1, sendAllOn(-1, "x", 1, 0));
    EXPECT_EQ(-1, receiveAllOn(-1, &c, 1, 0));
}

TEST(SOCK_CODgram, ConnectedDatagramExchange) {
    peer::UdpEchoPeer echo;
    SOCK_CODgram s(loopbackAt(echo.port()), Addr::any, 2, 0);
    ASSERT_NE(-1, s.handle());
    EXPECT_EQ(4, win::send(s.handle(), "ping", 4, 0));
    char buf[16];
    EXPECT_EQ(4, win::recv(s.handle(), buf, sizeof buf, 0));
    EXPECT_EQ(std::string("ping"), std::string(buf, 4));
}

TEST(SOCK_Connect, BothAnyBindsAFreePort) {
    SOCK s(2, 2, 0);
    ASSERT_NE(-1, s.handle());
    EXPECT_EQ(0, SOCK_Connect::connect(s, Addr::any, Addr::any, 2));
    INET_Addr local;
    ASSERT_EQ(0, s.localAddr(local));
    EXPECT_EQ(SOCK_Connect::portCounter(), local.port());
    EXPECT_GT(local.port(), 1024);
}

// Two plain addresses of family 0 are not the any-address object: they are
// used as addresses, and a plain Addr has none.
TEST(SOCK_Connect, AnyIsRecognisedByIdentityOnly) {
    SOCK s(2, 2, 0);
    Addr remote(0, 0), local(0, 0);
    EXPECT_EQ(-1, SOCK_Connect::connect(s, remote, local, 2));
    EXPECT_EQ(win::WSAEFAULT, win::WSAGetLastError());
    SOCK t(2, 2, 0);
    EXPECT_EQ(0, SOCK_Connect::connect(t, Addr::any, Addr::any, 5));  // nothing to do
    EXPECT_EQ(-1, SOCK_Connect::connect(t, remote, Addr::any, 2));  // a connect is tried
    EXPECT_EQ(win::WSAEFAULT, win::WSAGetLastError());
    EXPECT_EQ(-1, SOCK_Connect::connect(t, Addr::any, local, 2));   // a bind is tried
}

TEST(SOCK_Connect, FreePortSearchWrapsBelow1025) {
    int saved = SOCK_Connect::portCounter();
    SOCK holder(2, 2, 0);
    SOCK_Connect::setPortCounter(1025);
    if (SOCK_Connect::bindFreePort(holder.handle()) != 0 || SOCK_Connect::portCounter() != 1025) {
        SOCK_Connect::setPortCounter(saved);
        GTEST_SKIP() << "port 1025 is taken on this host";
    }
    SOCK next(2, 2, 0);
    EXPECT_EQ(0, SOCK_Connect::bindFreePort(next.handle()));  // 1025 in use: 65535 next
    INET_Addr local;
    next.localAddr(local);
    EXPECT_EQ(SOCK_Connect::portCounter(), local.port());
    EXPECT_GE(local.port(), 65000);
    SOCK_Connect::setPortCounter(saved);
}

// A counter outside 1025..65535 would never come back to its start.
TEST(SOCK_Connect, FreePortSearchEndsFromACounterOutOfRange) {
    int saved = SOCK_Connect::portCounter();
    for (int start : {500, 70000}) {
        SCOPED_TRACE(start);
        SOCK s(2, 2, 0);
        SOCK_Connect::setPortCounter(start);
        EXPECT_EQ(0, SOCK_Connect::bindFreePort(s.handle()));
        EXPECT_GT(SOCK_Connect::portCounter(), 1024);
        EXPECT_LE(SOCK_Connect::portCounter(), 65535);
    }
    SOCK_Connect::setPortCounter(saved);
}

// The bounded connect: it connects and then blocks like the plain one,
// is refused as the plain one is, and a connect that the listener never
// answers (its queue is full, so the kernel drops the handshake) ends at
// the limit instead of the system's minutes of retries.
TEST(SOCK_Stream, BoundedConnectEndsAtItsLimit) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_LE(0, listener);
    ::sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<::sockaddr *>(&at), sizeof at));
    ASSERT_EQ(0, ::listen(listener, 0));
    ASSERT_EQ(0, ::getsockname(listener, reinterpret_cast<::sockaddr *>(&at), &length));
    INET_Addr address = loopbackAt(ntohs(at.sin_port));

    SOCK_Stream first;
    ASSERT_EQ(0, first.open(address, 2, 0, Clock_Time(1, 0)));
    EXPECT_EQ(1, first.sendAll("x", 1, 0));  // blocking again

    SOCK_Stream refused;
    EXPECT_EQ(-1, refused.open(loopbackAt(peer::closedPort()), 2, 0, Clock_Time(1, 0)));
    EXPECT_EQ(win::WSAECONNREFUSED, win::WSAGetLastError());
    EXPECT_EQ(-1, refused.handle());

    // Nothing is accepted: after the queue's few places every connect hangs.
    SOCK_Stream more[8];
    int timedOut = 0;
    for (auto &s : more) {
        if (s.open(address, 2, 0, Clock_Time(0, 100000)) == -1) {
            EXPECT_EQ(win::WSAETIMEDOUT, win::WSAGetLastError());
            EXPECT_EQ(-1, s.handle());
            ++timedOut;
            break;
        }
    }
    EXPECT_EQ(1, timedOut);
    ::close(listener);
}
