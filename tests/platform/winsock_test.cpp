/*
 * Runs the Windows Sockets layer in namespace win against real sockets, mostly over loopback, and
 * checks return values, last-error codes and the structures it fills in. Tests build addresses
 * with loopbackAddr, pass them through raw, and often reach a helper peer through connectTo; the
 * peers echo, keep silent, send late or close as the case needs. An error code is read straight
 * after the call that set it, because a later success clears it. Several tests hand a win::SOCKET
 * to the host's own getsockopt, setsockopt or recv, so they rely on it being the host's
 * descriptor. Within a test the order of steps matters, since one socket, set or length variable
 * is carried through many of them.
 */
#include "platform/winsock.h"

#include "platform/winerr.h"
#include "tests/support/loopback_peer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

// The port comes in host order and is stored in network order, so port 7000 (0x1b58) lies in
// memory as 1b 58. Clearing the whole structure first leaves no stray bytes in its padding.
win::sockaddr_in loopbackAddr(uint16_t port) {
    win::sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = win::WS_AF_INET;
    // The parentheses around the name keep a function-like macro of that name in the host's
    // headers from expanding; an expansion after win:: could fail to compile.
    a.sin_port = (win::htons)(port);
    a.sin_addr.s_addr = (win::htonl)(win::WS_INADDR_LOOPBACK);
    return a;
}

// This is a cast and no copy: the pointer is good only while the address object lives, so the
// tests keep the address in a local variable across the call.
win::sockaddr const *raw(win::sockaddr_in const &a) {
    return reinterpret_cast<win::sockaddr const *>(&a);
}

// A stream socket connected to the port, or INVALID_SOCKET.
win::SOCKET connectTo(uint16_t port) {
    win::SOCKET s = win::socket(win::WS_AF_INET, win::WS_SOCK_STREAM, 0);
    win::sockaddr_in a = loopbackAddr(port);
    // A socket that failed to connect is closed here, so a caller that gets INVALID_SOCKET has
    // nothing to release. On success the caller owns the socket and must close it.
    if (win::connect(s, raw(a), sizeof a) != 0) {
        win::closesocket(s);
        return win::INVALID_SOCKET;
    }
    return s;
}

// The steady clock is not moved by changes to the system time. Fractions are dropped: 99.9 ms
// counts as 99, which matters to a test that sets a lower bound.
long msSince(std::chrono::steady_clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
}

}  // namespace

TEST(WinSock, ByteOrderIsNetworkOrder) {
    uint32_t l = (win::htonl)(0x0a010203U);
    uint16_t s = (win::htons)(7000);
    // Reading the values through byte pointers shows their order in memory, so the expectations
    // hold on a host of either byte order. For example 7000 is 27 * 256 + 88, the bytes 0x1b and
    // 0x58.
    unsigned char const *lb = reinterpret_cast<unsigned char const *>(&l);
    unsigned char const *sb = reinterpret_cast<unsigned char const *>(&s);
    EXPECT_EQ((std::vector<int>{10, 1, 2, 3}), (std::vector<int>{lb[0], lb[1], lb[2], lb[3]}));
    EXPECT_EQ((std::vector<int>{0x1b, 0x58}), (std::vector<int>{sb[0], sb[1]}));
    EXPECT_EQ(0x0a010203U, (win::ntohl)(l));
    EXPECT_EQ(7000, (win::ntohs)(s));
}

TEST(WinSock, InetAddrReadsDottedTextOnly) {
    struct {
        char const *text;
        uint32_t hostOrder;
    } cases[] = {{"127.0.0.1", 0x7f000001U},
                 {"10.1.2.3", 0x0a010203U},
                 {"255.255.255.255", 0xffffffffU},  // a real address that reads as the error value
                 {"0.0.0.0", 0},
                 {"localhost", 0xffffffffU},
                 {"1.2.3.4.5", 0xffffffffU},
                 {"", 0xffffffffU}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        // inet_addr answers in network order, hence the conversion before comparing. All ones and
        // zero read the same in either order.
        EXPECT_EQ(c.hostOrder, (win::ntohl)(win::inet_addr(c.text)));
    }
    EXPECT_EQ(win::WS_INADDR_NONE, win::inet_addr(nullptr));
    win::in_addr a{(win::htonl)(0x0a010203U)};
    EXPECT_STREQ("10.1.2.3", win::inet_ntoa(a));
}

TEST(WinSock, FdSetHelpersKeepCountAndOrder) {
    win::fd_set set;
    win::fdZero(&set);
    win::fdSet(5, &set);
    win::fdSet(7, &set);
    win::fdSet(5, &set);  // already there
    win::fdSet(9, &set);
    // An assertion and not an expectation, as are the counts below: the array is read by index
    // afterwards, and slots past fd_count hold nothing defined.
    ASSERT_EQ(3u, set.fd_count);
    win::fdClr(5, &set);  // the gap closes
    ASSERT_EQ(2u, set.fd_count);
    // Removing 5 from 5, 7, 9 moves the later entries down one slot and keeps their order, so 7
    // goes from slot 1 to slot 0.
    EXPECT_EQ(7, set.fd_array[0]);
    EXPECT_EQ(9, set.fd_array[1]);
    EXPECT_TRUE(win::fdIsSet(9, &set));
    EXPECT_FALSE(win::fdIsSet(5, &set));
    // Two entries, 7 and 9, are still in the set, so the first 62 of these hundred values fill it
    // to 64 and the other 38 are dropped without harm to the count.
    for (int i = 0; i < 100; ++i)
        win::fdSet(100 + i, &set);
    EXPECT_EQ(64u, set.fd_count);  // a full set takes no more
}

TEST(WinSock, StartupGrantsAskedVersionAndCleanupBalances) {
    win::WSADATA data;
    // The counting that follows needs no other startup to be outstanding when the test begins; one
    // left open elsewhere would let the second cleanup succeed.
    ASSERT_EQ(0, win::WSAStartup(win::MAKEWORD(1, 1), &data));
    EXPECT_EQ(win::MAKEWORD(1, 1), data.wVersion);
    // MAKEWORD puts the major version in the low byte, so this asks for 0.9. A refused startup
    // must not count: only the first one is open, so one cleanup balances it and the next fails.
    EXPECT_EQ(win::WSAVERNOTSUPPORTED, win::WSAStartup(win::MAKEWORD(0, 9), &data));
    EXPECT_EQ(0, win::WSACleanup());
    EXPECT_EQ(win::SOCKET_ERROR, win::WSACleanup());
    EXPECT_EQ(win::WSANOTINITIALISED, win::WSAGetLastError());
    // The last-error code outlives the test body, so the one provoked above is taken away again.
    win::WSASetLastError(0);
}

// The refusal names its Sockets code, errno is left alone, and a later
// success clears the stale code.
TEST(WinSock, RefusedConnectSetsSocketErrorNotErrno) {
    uint16_t port = peer::closedPort();
    win::SOCKET s = win::socket(win::WS_AF_INET, win::WS_SOCK_STREAM, 0);
    ASSERT_NE(win::INVALID_SOCKET, s);
    // Set to zero just before the call, so that any errno the host's failing connect leaves behind
    // would show in the check below.
    errno = 0;
    win::sockaddr_in a = loopbackAddr(port);
    EXPECT_EQ(win::SOCKET_ERROR, win::connect(s, raw(a), sizeof a));
    EXPECT_EQ(win::WSAECONNREFUSED, win::WSAGetLastError());
    EXPECT_EQ(0, errno);
    // This call has nothing to do with the refused socket. It is here as a success, which must
    // reset the code the failed connect left.
    win::SOCKET other = win::socket(win::WS_AF_INET, win::WS_SOCK_DGRAM, 0);
    EXPECT_NE(win::INVALID_SOCKET, other);
    EXPECT_EQ(0, win::WSAGetLastError());
    EXPECT_EQ(0, win::closesocket(other));
    EXPECT_EQ(0, win::closesocket(s));
    // The second close has to come before any new socket is opened: the host hands out freed
    // descriptor numbers again, and the stale handle could then name a live socket.
    EXPECT_EQ(win::SOCKET_ERROR, win::closesocket(s));
    EXPECT_EQ(win::WSAENOTSOCK, win::WSAGetLastError());
}

// The system-error message reads the Win32 error before the Sockets one: a
// stale Win32 error left by some earlier call must not stand for this one.
TEST(WinSock, FailureClearsStaleWin32Error) {
    win::SOCKET s = win::socket(win::WS_AF_INET, win::WS_SOCK_STREAM, 0);
    ASSERT_NE(win::INVALID_SOCKET, s);
    // Planted after the socket was made and before the connect, so it is the failing connect that
    // has to wipe it. The Sockets code must be set and the Win32 error must read 0 at the same
    // time.
    win::SetLastError(win::ERROR_FILE_NOT_FOUND);
    win::sockaddr_in a = loopbackAddr(peer::closedPort());
    EXPECT_EQ(win::SOCKET_ERROR, win::connect(s, raw(a), sizeof a));
    EXPECT_EQ(win::WSAECONNREFUSED, win::WSAGetLastError());
    EXPECT_EQ(0u, win::GetLastError());
    win::closesocket(s);
}

TEST(WinSock, BadArgumentsAreRefusedWithTheirCodes) {
    win::SOCKET s = win::socket(win::WS_AF_INET, win::WS_SOCK_STREAM, 0);
    // Port 1 is only a filler: the connect and bind calls below are refused for their arguments,
    // so whether something listens there plays no part.
    win::sockaddr_in a = loopbackAddr(1);
    EXPECT_EQ(win::SOCKET_ERROR, win::connect(s, nullptr, 0));
    EXPECT_EQ(win::WSAEFAULT, win::WSAGetLastError());
    EXPECT_EQ(win::SOCKET_ERROR, win::bind(s, raw(a), 8));  // shorter than an address
    EXPECT_EQ(win::WSAEFAULT, win::WSAGetLastError());
    win::sockaddr_in other = a;
    // Only the family differs from a well-formed address, so the refusal can come from nothing
    // else.
    other.sin_family = 23;
    EXPECT_EQ(win::SOCKET_ERROR, win::connect(s, raw(other), sizeof other));
    EXPECT_EQ(win::WSAEAFNOSUPPORT, win::WSAGetLastError());
    EXPECT_EQ(win::INVALID_SOCKET, win::socket(23, win::WS_SOCK_STREAM, 0));
    EXPECT_EQ(win::WSAEAFNOSUPPORT, win::WSAGetLastError());
    char byte = 0;
    // The socket is not connected here either, yet the flags are what gets reported: they are
    // judged before the connection state. The same send with flags 0 then gives WSAENOTCONN.
    EXPECT_EQ(win::SOCKET_ERROR, win::send(s, &byte, 1, 0x8000));
    EXPECT_EQ(win::WSAEOPNOTSUPP, win::WSAGetLastError());
    EXPECT_EQ(win::SOCKET_ERROR, win::send(s, &byte, 1, 0));  // not connected
    EXPECT_EQ(win::WSAENOTCONN, win::WSAGetLastError());
    win::closesocket(s);
}

TEST(WinSock, StreamRoundTripAndAddresses) {
    peer::TcpPeer echo(peer::TcpPeer::echo);
    win::SOCKET s = connectTo(echo.port());
    ASSERT_NE(win::INVALID_SOCKET, s);
    EXPECT_EQ(5, win::send(s, "hello", 5, 0));
    char buf[16] = {};
    int got = 0;
    // A stream may deliver the five bytes in pieces, so reading goes on until all are there, each
    // time offering only the room left. A result of 0 or below ends the test, which keeps a closed
    // connection from looping forever.
    while (got < 5) {
        int n = win::recv(s, buf + got, sizeof buf - got, 0);
        ASSERT_GT(n, 0);
        got += n;
    }
    EXPECT_EQ(std::string("hello"), std::string(buf, 5));

    win::sockaddr_in local, remote;
    // The length goes both ways: the room offered on the way in, the size written on the way out.
    // It must therefore be set again before each call.
    int len = sizeof local;
    ASSERT_EQ(0, win::getsockname(s, reinterpret_cast<win::sockaddr *>(&local), &len));
    EXPECT_EQ(16, len);
    EXPECT_EQ(win::WS_AF_INET, local.sin_family);
    EXPECT_STREQ("127.0.0.1", win::inet_ntoa(local.sin_addr));
    // No bind was made, so the port is the one the host chose while connecting; all that can be
    // said of it is that it is not zero.
    EXPECT_NE(0, local.sin_port);
    len = sizeof remote;
    ASSERT_EQ(0, win::getpeername(s, reinterpret_cast<win::sockaddr *>(&remote), &len));
    EXPECT_EQ(echo.port(), (win::ntohs)(remote.sin_port));
    // Eight bytes of room cannot hold the 16-byte address, and the call must refuse instead of
    // writing part of it.
    len = 8;
    EXPECT_EQ(win::SOCKET_ERROR, win::getsockname(s, reinterpret_cast<win::sockaddr *>(&local), &len));
    EXPECT_EQ(win::WSAEFAULT, win::WSAGetLastError());
    win::closesocket(s);
}

// The host's quick-acknowledgement state of a socket, read from the host
// itself: 1 armed, 0 holding acknowledgements back.
int quickAck(win::SOCKET s) {
    // A failed query gives -1, which can be mistaken for neither state.
    int on = -1;
    socklen_t len = sizeof on;
    return ::getsockopt(s, IPPROTO_TCP, TCP_QUICKACK, &on, &len) == 0 ? on : -1;
}

// Once the host takes a connection of request and answer for interactive it
// holds acknowledgements back; every receive through the layer arms them
// again. The host's own recv on the same kind of connection shows that the
// state was lost there.
TEST(WinSock, StreamReceiveRearmsQuickAcknowledgement) {
    // The host's own recv goes first, as the control. If it never loses the state, the layer's
    // pass would prove nothing, and the skip at the end of the first round leaves the test before
    // that pass is tried.
    for (bool throughLayer : {false, true}) {
        SCOPED_TRACE(throughLayer ? "win::recv" : "the host's recv");
        peer::TcpPeer echo(peer::TcpPeer::echo);  // one connection each
        win::SOCKET s = connectTo(echo.port());
        ASSERT_NE(win::INVALID_SOCKET, s);
        // One state is noted per round, after the whole echo has been read. Through the layer all
        // eight must be 1; with the host's recv a single 0 is enough.
        std::vector<int> states;
        for (int round = 0; round < 8; ++round) {
            ASSERT_EQ(5, win::send(s, "hello", 5, 0));
            char buf[16];
            int got = 0;
            while (got < 5) {
                int n = throughLayer ? win::recv(s, buf + got, sizeof buf - got, 0)
                                     : int(::recv(s, buf + got, sizeof buf - got, 0));
                ASSERT_GT(n, 0);
                got += n;
            }
            states.push_back(quickAck(s));
        }
        // Closed before the verdict, because GTEST_SKIP returns from the test at once and would
        // leave the socket open.
        win::closesocket(s);
        if (throughLayer)
            EXPECT_EQ(std::vector<int>(8, 1), states);
        else if (std::count(states.begin(), states.end(), 0) == 0)
            GTEST_SKIP() << "this host never held an acknowledgement back";
    }
}

// The layer tells a stream from a datagram by what each receive brings, not
// by asking the host first. A stream's bytes never go the way of a cut
// datagram (the host's MSG_TRUNC would discard them) and its sender is not
// written; a datagram too long for the buffer is still refused, through
// either call, and only a stream receive re-arms quick acknowledgement.
TEST(WinSock, ReceiveTellsStreamFromDatagram) {
    for (bool withFrom : {false, true}) {
        SCOPED_TRACE(withFrom ? "recvfrom" : "recv");
        // With recv, from and fromLen are not passed on, so they keep what the caller put there.
        // The stream checks below can then be the same for both calls.
        auto receive = [withFrom](win::SOCKET s, char *buf, int len, win::sockaddr_in &from, int &fromLen) {
            return withFrom ? win::recvfrom(s, buf, len, 0, reinterpret_cast<win::sockaddr *>(&from), &fromLen)
                            : win::recv(s, buf, len, 0);
        };

        peer::TcpPeer echo(peer::TcpPeer::echo);
        win::SOCKET s = connectTo(echo.port());
        ASSERT_NE(win::INVALID_SOCKET, s);
        int off = 0;  // acknowledgements held back, as on an interactive connection
        ASSERT_EQ(0, ::setsockopt(s, IPPROTO_TCP, TCP_QUICKACK, &off, sizeof off));
        ASSERT_EQ(10, win::send(s, "0123456789", 10, 0));
        win::u_long waiting = 0;
        // Each turn waits up to 10 ms, so an echo that does not come is given up after about 3
        // seconds. With all ten bytes queued, the two receives must bring exactly 4 and 6; a
        // partly arrived echo would make those counts a matter of timing.
        for (int i = 0; i < 300 && waiting < 10; ++i) {  // all ten echoed before the first receive
            win::fd_set read;
            // select rewrites the set it is given, and a wait that runs out leaves it empty, so
            // the set is built anew on each turn.
            win::fdZero(&read);
            win::fdSet(s, &read);
            win::timeval wait{0, 10000};
            win::select(0, &read, nullptr, nullptr, &wait);
            ASSERT_EQ(0, win::ioctlsocket(s, win::WS_FIONREAD, &waiting));
        }
        ASSERT_EQ(10u, waiting);
        char buf[16];
        win::sockaddr_in from;
        // A recognisable filling: if the receive leaves the address alone, the two bytes of
        // sin_family still read 0x5a5a, and fromLen still holds the full size.
        std::memset(&from, 0x5a, sizeof from);
        int fromLen = sizeof from;
        // A stream that has more than the buffer takes is no error: four bytes come out and six
        // must stay queued. Bytes discarded here would be missed by the next receive.
        ASSERT_EQ(4, receive(s, buf, 4, from, fromLen));
        EXPECT_EQ(std::string("0123"), std::string(buf, 4));
        EXPECT_EQ(int(sizeof from), fromLen);
        EXPECT_EQ(0x5a5a, static_cast<uint16_t>(from.sin_family));
        if (!withFrom) {
            EXPECT_EQ(1, quickAck(s));
        }
        ASSERT_EQ(6, receive(s, buf, sizeof buf, from, fromLen));
        EXPECT_EQ(std::string("456789"), std::string(buf, 6));
        win::closesocket(s);

        peer::UdpEchoPeer udp(1);
        win::SOCKET d = win::socket(win::WS_AF_INET, win::WS_SOCK_DGRAM, 0);
        win::sockaddr_in to = loopbackAddr(udp.port());
        // Connecting a datagram socket fixes its peer, so that send, and recv in the first round,
        // work without an address.
        ASSERT_EQ(0, win::connect(d, raw(to), sizeof to));
        ASSERT_EQ(10, win::send(d, "0123456789", 10, 0));
        std::memset(&from, 0, sizeof from);
        fromLen = sizeof from;
        // The same sizes as above, ten bytes into room for four, but on a datagram this is a
        // failure. The first four bytes are delivered all the same.
        EXPECT_EQ(win::SOCKET_ERROR, receive(d, buf, 4, from, fromLen));
        EXPECT_EQ(win::WSAEMSGSIZE, win::WSAGetLastError());
        EXPECT_EQ(std::string("0123"), std::string(buf, 4));
        if (withFrom) {
            // The sender is filled in even though the call reports an error, so a caller can still
            // tell whose datagram was too long.
            EXPECT_EQ(16, fromLen);
            EXPECT_EQ(udp.port(), (win::ntohs)(from.sin_port));
        }
        win::closesocket(d);
    }
}

// A send to a peer that went away must come back as an error, not kill the
// process with SIGPIPE.
TEST(WinSock, SendToClosedPeerIsResetNotSignal) {
    peer::TcpPeer closer(peer::TcpPeer::sendThenClose(""));
    win::SOCKET s = connectTo(closer.port());
    ASSERT_NE(win::INVALID_SOCKET, s);
    char buf[1];
    // Waiting for the end of the stream makes sure the peer's close has arrived before anything is
    // sent.
    EXPECT_EQ(0, win::recv(s, buf, 1, 0));  // the peer closed
    char data[1024] = {};
    int result = 0;
    // The first sends may still succeed, since the host only queues the data and the peer's reset
    // comes back later. The loop stops at the first error, or after 50 blocks of 1024 bytes.
    for (int i = 0; i < 50 && result != win::SOCKET_ERROR; ++i)
        result = win::send(s, data, sizeof data, 0);
    EXPECT_EQ(win::SOCKET_ERROR, result);
    EXPECT_EQ(win::WSAECONNRESET, win::WSAGetLastError());
    win::closesocket(s);
}

TEST(WinSock, SelectUsesCountedSetsAndTimeval) {
    peer::TcpPeer late(peer::TcpPeer::sendAfter(300, "x"));
    win::SOCKET s = connectTo(late.port());
    ASSERT_NE(win::INVALID_SOCKET, s);

    win::fd_set read;
    win::fdZero(&read);
    win::fdSet(s, &read);
    // The second field is in microseconds, so this is 100 ms, meant to run out before the peer's
    // late byte arrives.
    win::timeval shortWait{0, 100000};
    auto start = std::chrono::steady_clock::now();
    // The first argument is 0 in every select here: Windows Sockets ignores it and takes the
    // sockets from the counted sets.
    EXPECT_EQ(0, win::select(0, &read, nullptr, nullptr, &shortWait));
    // 95 leaves a little slack below the 100 ms asked for, as msSince drops fractions.
    EXPECT_GE(msSince(start), 95);
    EXPECT_EQ(0u, read.fd_count);  // nothing ready: the set comes back empty

    // The timeout emptied the set, so the socket must be put back before the set is used again.
    win::fdSet(s, &read);
    win::fd_set write;
    win::fdZero(&write);
    win::fdSet(s, &write);
    win::timeval longWait{3, 0};
    EXPECT_EQ(1, win::select(0, nullptr, &write, nullptr, &longWait));  // writable at once
    ASSERT_EQ(1u, write.fd_count);
    EXPECT_EQ(1, win::select(0, &read, nullptr, nullptr, &longWait));
    ASSERT_EQ(1u, read.fd_count);
    EXPECT_EQ(s, read.fd_array[0]);
    // Well below the 3 seconds of longWait, so the read was ended by the late byte and not by a
    // timeout.
    EXPECT_LT(msSince(start), 2500);

    win::timeval bad{-1, 0};
    EXPECT_EQ(win::SOCKET_ERROR, win::select(0, &read, nullptr, nullptr, &bad));
    EXPECT_EQ(win::WSAEINVAL, win::WSAGetLastError());
    win::closesocket(s);
    win::fdZero(&read);
    // No socket may be opened between the close and this select, or the old number could be in use
    // again and the set would be valid.
    win::fdSet(s, &read);  // closed
    EXPECT_EQ(win::SOCKET_ERROR, win::select(0, &read, nullptr, nullptr, &shortWait));
    EXPECT_EQ(win::WSAENOTSOCK, win::WSAGetLastError());
}

TEST(WinSock, DatagramsAndOversizedDatagram) {
    peer::UdpEchoPeer echo(2);
    win::SOCKET s = win::socket(win::WS_AF_INET, win::WS_SOCK_DGRAM, 0);
    win::sockaddr_in to = loopbackAddr(echo.port());
    // The socket was never bound; the host gives it a port on this first send, and the echo comes
    // back to that port.
    EXPECT_EQ(4, win::sendto(s, "ping", 4, 0, raw(to), sizeof to));
    char buf[16];
    win::sockaddr_in from;
    int fromLen = sizeof from;
    EXPECT_EQ(4, win::recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<win::sockaddr *>(&from), &fromLen));
    EXPECT_EQ(std::string("ping"), std::string(buf, 4));
    EXPECT_EQ(echo.port(), (win::ntohs)(from.sin_port));

    // Windows Sockets does not cut a datagram silently.
    EXPECT_EQ(10, win::sendto(s, "0123456789", 10, 0, raw(to), sizeof to));
    EXPECT_EQ(win::SOCKET_ERROR, win::recv(s, buf, 4, 0));
    EXPECT_EQ(win::WSAEMSGSIZE, win::WSAGetLastError());
    // The buffer held "ping" until now, so these bytes show that the start of the long datagram
    // was copied although the call failed.
    EXPECT_EQ(std::string("0123"), std::string(buf, 4));
    win::closesocket(s);
}

TEST(WinSock, OptionsAreConvertedBothWays) {
    win::SOCKET s = win::socket(win::WS_AF_INET, win::WS_SOCK_STREAM, 0);
    int on = 1, value = 0, len = sizeof value;
    ASSERT_EQ(0, win::setsockopt(s, win::WS_SOL_SOCKET, win::WS_SO_REUSEADDR,
                                 reinterpret_cast<char *>(&on), sizeof on));
    ASSERT_EQ(0, win::getsockopt(s, win::WS_SOL_SOCKET, win::WS_SO_REUSEADDR,
                                 reinterpret_cast<char *>(&value), &len));
    EXPECT_NE(0, value);
    // Setting and reading through the layer would also agree if both used the same wrong option,
    // so the host is asked directly.
    int native = 0;
    socklen_t nativeLen = sizeof native;
    ::getsockopt(s, SOL_SOCKET, SO_REUSEADDR, &native, &nativeLen);
    EXPECT_NE(0, native);  // it reached the host's option, not another

    win::linger l{1, 7}, back{0, 0};
    ASSERT_EQ(0, win::setsockopt(s, win::WS_SOL_SOCKET, win::WS_SO_LINGER,
                                 reinterpret_cast<char *>(&l), sizeof l));
    // getsockopt may have changed len, and the next structure has another size, so it is set
    // before every query.
    len = sizeof back;
    ASSERT_EQ(0, win::getsockopt(s, win::WS_SOL_SOCKET, win::WS_SO_LINGER,
                                 reinterpret_cast<char *>(&back), &len));
    EXPECT_EQ(1, back.l_onoff);
    EXPECT_EQ(7, back.l_linger);

    // Windows Sockets takes this timeout as whole milliseconds, the host as seconds and
    // microseconds: 1500 becomes 1 s and 500000 us, and must come back as 1500. A conversion that
    // lost the fraction would read 1000.
    uint32_t ms = 1500;
    ASSERT_EQ(0, win::setsockopt(s, win::WS_SOL_SOCKET, win::WS_SO_RCVTIMEO,
                                 reinterpret_cast<char *>(&ms), sizeof ms));
    len = sizeof value;
    ASSERT_EQ(0, win::getsockopt(s, win::WS_SOL_SOCKET, win::WS_SO_RCVTIMEO,
                                 reinterpret_cast<char *>(&value), &len));
    EXPECT_EQ(1500, value);

    len = sizeof value;
    ASSERT_EQ(0, win::getsockopt(s, win::WS_SOL_SOCKET, win::WS_SO_TYPE,
                                 reinterpret_cast<char *>(&value), &len));
    EXPECT_EQ(win::WS_SOCK_STREAM, value);

    // An unknown level and an unknown option under a known level are told apart: WSAEINVAL for the
    // first, WSAENOPROTOOPT for the second.
    EXPECT_EQ(win::SOCKET_ERROR, win::setsockopt(s, 77, 1, reinterpret_cast<char *>(&on), sizeof on));
    EXPECT_EQ(win::WSAEINVAL, win::WSAGetLastError());
    EXPECT_EQ(win::SOCKET_ERROR, win::setsockopt(s, win::WS_SOL_SOCKET, 0x3000,
                                                 reinterpret_cast<char *>(&on), sizeof on));
    EXPECT_EQ(win::WSAENOPROTOOPT, win::WSAGetLastError());
    win::closesocket(s);
}

TEST(WinSock, NonBlockingSocketAndPendingErrors) {
    win::SOCKET s = win::socket(win::WS_AF_INET, win::WS_SOCK_STREAM, 0);
    win::u_long on = 1;
    ASSERT_EQ(0, win::ioctlsocket(s, win::WS_FIONBIO, &on));
    win::sockaddr_in a = loopbackAddr(peer::closedPort());
    int rc = win::connect(s, raw(a), sizeof a);
    // Loopback may refuse at once or leave the connect under way, and both are accepted. In the
    // second case the failure shows up in the except set, which is where Windows Sockets reports a
    // failed connect.
    if (rc == win::SOCKET_ERROR && win::WSAGetLastError() == win::WSAEWOULDBLOCK) {
        win::fd_set except;
        win::fdZero(&except);
        win::fdSet(s, &except);
        win::timeval wait{3, 0};
        win::select(0, nullptr, nullptr, &except, &wait);
    } else {
        EXPECT_EQ(win::WSAECONNREFUSED, win::WSAGetLastError());
    }
    int pending = 0, len = sizeof pending;
    ASSERT_EQ(0, win::getsockopt(s, win::WS_SOL_SOCKET, win::WS_SO_ERROR,
                                 reinterpret_cast<char *>(&pending), &len));
    // Either the connect answered the refusal itself or SO_ERROR holds it,
    // as a Sockets code.
    EXPECT_TRUE(pending == 0 || pending == win::WSAECONNREFUSED) << pending;
    win::closesocket(s);

    peer::TcpPeer silent(peer::TcpPeer::silent);
    win::SOCKET c = connectTo(silent.port());
    ASSERT_EQ(0, win::ioctlsocket(c, win::WS_FIONBIO, &on));
    char buf[4];
    // The peer is connected but sends nothing, so a blocking socket would hang here; a
    // non-blocking one must say that it would wait.
    EXPECT_EQ(win::SOCKET_ERROR, win::recv(c, buf, sizeof buf, 0));
    EXPECT_EQ(win::WSAEWOULDBLOCK, win::WSAGetLastError());
    // Starting from 99 shows that the 0 checked below was really written.
    win::u_long waiting = 99;
    ASSERT_EQ(0, win::ioctlsocket(c, win::WS_FIONREAD, &waiting));
    EXPECT_EQ(0u, waiting);
    EXPECT_EQ(win::SOCKET_ERROR, win::ioctlsocket(c, 0x1234, &waiting));
    EXPECT_EQ(win::WSAEINVAL, win::WSAGetLastError());
    win::closesocket(c);
}

TEST(WinSock, HostAndServiceLookups) {
    win::hostent *h = win::gethostbyname("localhost");
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(win::WS_AF_INET, h->h_addrtype);
    EXPECT_EQ(4, h->h_length);
    ASSERT_NE(nullptr, h->h_addr_list[0]);
    win::in_addr first;
    // The address list holds plain bytes in network order, the order s_addr wants. Copying them
    // needs no conversion and no alignment.
    std::memcpy(&first.s_addr, h->h_addr_list[0], 4);
    EXPECT_STREQ("127.0.0.1", win::inet_ntoa(first));

    // The .invalid domain is reserved and never resolves. Which code comes back depends on the
    // resolver the host can reach, so three are accepted.
    EXPECT_EQ(nullptr, win::gethostbyname("no-such-host.invalid"));
    int code = win::WSAGetLastError();
    EXPECT_TRUE(code == win::WSAHOST_NOT_FOUND || code == win::WSATRY_AGAIN || code == win::WSANO_DATA)
        << code;
    // A name found before is answered the same from the layer's memory,
    // whatever failed in between, and the failure's code is cleared.
    std::string canon = h->h_name;
    // h is replaced here, so the earlier name is compared through the copy kept in canon.
    h = win::gethostbyname("localhost");
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(0, win::WSAGetLastError());
    EXPECT_EQ(canon, h->h_name);
    ASSERT_NE(nullptr, h->h_addr_list[0]);
    std::memcpy(&first.s_addr, h->h_addr_list[0], 4);
    EXPECT_STREQ("127.0.0.1", win::inet_ntoa(first));
    // An unknown name must go on failing, even with a successful answer for another name just
    // before it.
    EXPECT_EQ(nullptr, win::gethostbyname("no-such-host.invalid"));

    char name[256];
    ASSERT_EQ(0, win::gethostname(name, sizeof name));
    EXPECT_GT(std::strlen(name), 0u);
    // The host name has at least one character, as checked above, so one byte cannot hold it and
    // its terminator.
    char tiny[1];
    EXPECT_EQ(win::SOCKET_ERROR, win::gethostname(tiny, sizeof tiny));
    EXPECT_EQ(win::WSAEFAULT, win::WSAGetLastError());

    win::servent *ftp = win::getservbyname("ftp", "tcp");
    ASSERT_NE(nullptr, ftp);
    // The port is kept in network order, in a field whose type need not be 16 bits wide, hence the
    // cast before the conversion.
    EXPECT_EQ(21, (win::ntohs)(static_cast<uint16_t>(ftp->s_port)));
    EXPECT_EQ(nullptr, win::getservbyname("qv_no_such_service", "udp"));
    EXPECT_EQ(win::WSANO_DATA, win::WSAGetLastError());
}

// A connect under way ends as the kernel ends it: made to a listener,
// refused on a closed port; what a connect that a signal interrupted waits
// for.
TEST(WinSock, ConnectUnderWayIsWaitedFor) {
    peer::TcpPeer silent(peer::TcpPeer::silent);
    struct {
        uint16_t port;
        int answer;
        int error;
    } const cases[] = {{silent.port(), 0, 0}, {peer::closedPort(), win::SOCKET_ERROR, win::WSAECONNREFUSED}};
    for (auto const &c : cases) {
        SCOPED_TRACE(c.port);
        win::SOCKET s = win::socket(win::WS_AF_INET, win::WS_SOCK_STREAM, 0);
        win::u_long on = 1;
        // Non-blocking mode makes connect return while the attempt is still going on, which gives
        // finishConnect something to wait for without a signal being needed.
        ASSERT_EQ(0, win::ioctlsocket(s, win::WS_FIONBIO, &on));
        win::sockaddr_in a = loopbackAddr(c.port);
        int rc = win::connect(s, raw(a), sizeof a);
        if (rc == win::SOCKET_ERROR && win::WSAGetLastError() == win::WSAEWOULDBLOCK) {
            EXPECT_EQ(c.answer, win::finishConnect(s));
            // For the listener the expected code is 0, so finishing well must also clear the
            // WSAEWOULDBLOCK left by connect.
            EXPECT_EQ(c.error, win::WSAGetLastError());
        } else {
            EXPECT_EQ(c.answer, rc);  // loopback may settle at once
        }
        win::closesocket(s);
    }
}
