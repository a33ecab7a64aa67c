// The connections' own exchange on a reply from a hostile server: the
// waiting, skipping, retrying and falling out of step that only a socket
// reaches. The first byte picks the transport and the call (as orbreply
// does); the rest is what the server sends, over a loopback socket of this
// process:
//   TCP: the bytes as they stand (record marks and all), then the server
//        closes its side, so that every read ends;
//   UDP: the bytes as one datagram, then an accepted reply of the call
//        with no results, which ends any exchange the first one leaves
//        waiting (a rejection it retries, another id, an information
//        reply, a header that does not read).
// Every word at a multiple of four bytes that reads 7 is replaced by the
// call's id first, since the ids come from the process's counter.
#include "ipc/addr.h"
#include "orb/request.h"
#include "orb/requestqueue.h"
#include "orb/serverconn.h"
#include "orb/udpconn.h"
#include "tests/fuzz/fuzzing.h"
#include "tests/fuzz/orbdecode.h"
#include "tests/support/handler.h"
#include "tests/support/xdrbytes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

[[noreturn]] void giveUp(char const *what) {
    std::fprintf(stderr, "orbexchange set-up: cannot %s\n", what);
    std::abort();
}

uint32_t const ID_WORD = 7;
size_t const MOST = 8192;  // fits the loopback buffers without a reader

// The server's two sockets, made once: a listening TCP socket and a UDP
// socket, both on a port of 127.0.0.1 the kernel chose.
struct Server {
    int listener = -1;
    int datagrams = -1;
    unsigned short tcpPort = 0;
    unsigned short udpPort = 0;
};

unsigned short boundPort(int fd) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        giveUp("bind a loopback socket");
    return ntohs(address.sin_port);
}

Server &server() {
    static Server s;
    if (s.listener == -1) {
        s.listener = socket(AF_INET, SOCK_STREAM, 0);
        s.datagrams = socket(AF_INET, SOCK_DGRAM, 0);
        if (s.listener == -1 || s.datagrams == -1)
            giveUp("make the server's sockets");
        s.tcpPort = boundPort(s.listener);
        s.udpPort = boundPort(s.datagrams);
        if (listen(s.listener, 4) != 0)
            giveUp("listen");
    }
    return s;
}

// Closed with a reset, so that no connection lingers in TIME_WAIT:
// thousands of runs a second would use up the loopback's ports.
void closeAbruptly(int fd) {
    linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd);
}

Bytes withId(uint8_t const *data, size_t size, uint32_t id) {
    Bytes bytes(data, data + (size < MOST ? size : MOST));
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        uint32_t word = (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) |
                        (uint32_t(bytes[at + 2]) << 8) | uint32_t(bytes[at + 3]);
        if (word == ID_WORD)
            for (int i = 0; i < 4; ++i)
                bytes[at + static_cast<size_t>(i)] = static_cast<unsigned char>(id >> (24 - 8 * i));
    }
    return bytes;
}

void overStream(uint8_t const *data, size_t size, fuzz::ResultsCall &call) {
    Server &s = server();
    // The fuzzer's alarm can interrupt a blocking connect or accept; a
    // few tries ride that out, a lasting failure is the machine's.
    std::unique_ptr<tcp_ServerConnection> made;
    for (int tries = 0; tries < 5 && made == nullptr; ++tries) {
        made.reset(new tcp_ServerConnection(nullptr, INET_Addr(s.tcpPort, "127.0.0.1"), AF_INET, 0));
        if (made->failed())
            made.reset();
    }
    if (made == nullptr)
        giveUp("connect over loopback");
    tcp_ServerConnection &connection = *made;
    sockaddr_in client{};
    socklen_t length = sizeof client;
    if (getsockname(connection.handle(), reinterpret_cast<sockaddr *>(&client), &length) != 0)
        giveUp("name the client's socket");
    // An interrupted connect still completes in the kernel: the queue may
    // hold the connection of a try given up, which is not this client.
    int peer = -1;
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        peer = accept(s.listener, reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (peer == -1 && errno == EINTR)
            continue;
        if (peer == -1)
            giveUp("accept");
        if (from.sin_port == client.sin_port)
            break;
        closeAbruptly(peer);
    }
    PendingRequest pending(&call.request(), &connection, 0);
    Bytes reply = withId(data, size, pending.id());
    if (!reply.empty() && send(peer, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size()))
        giveUp("send a reply");
    shutdown(peer, SHUT_WR);
    connection.exchange(&pending);
    closeAbruptly(peer);
}

void asDatagram(uint8_t const *data, size_t size, fuzz::ResultsCall &call) {
    Server &s = server();
    if (size > udp_ServerConnection::DATAGRAM)
        size = udp_ServerConnection::DATAGRAM;
    udp_ServerConnection connection(nullptr, INET_Addr(s.udpPort, "127.0.0.1"), AF_INET, 0);
    if (connection.failed())
        giveUp("open a datagram connection");
    sockaddr_in client{};
    socklen_t length = sizeof client;
    if (getsockname(connection.handle(), reinterpret_cast<sockaddr *>(&client), &length) != 0)
        giveUp("name the client's socket");
    PendingRequest pending(&call.request(), &connection, 0);
    Bytes reply = withId(data, size, pending.id());
    Bytes header = xdrInt(static_cast<int32_t>(pending.id())) + xdrInt(0) + xdrInt(1) + xdrInt(0) + xdrInt(0) + xdrInt(0);
    Bytes last = xdrInt(static_cast<int32_t>(header.size())) + header + xdrInt(0);
    if (sendto(s.datagrams, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&client), length) !=
            static_cast<ssize_t>(reply.size()) ||
        sendto(s.datagrams, last.data(), last.size(), 0, reinterpret_cast<sockaddr *>(&client), length) !=
            static_cast<ssize_t>(last.size()))
        giveUp("send a datagram");
    connection.exchange(&pending);
    // The requests the exchange sent go, so the server's buffer never fills.
    char drain[udp_ServerConnection::DATAGRAM];
    while (recv(s.datagrams, drain, sizeof drain, MSG_DONTWAIT) >= 0) {
    }
}

}  // namespace

VY_FUZZ_SET_UP(true)

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size) {
    if (size == 0)
        return 0;
    HandlerGuard guard;
    int const mode = data[0];
    fuzz::ResultsCall call(mode & 2);
    if (mode & 1)
        asDatagram(data + 1, size - 1, call);
    else
        overStream(data + 1, size - 1, call);
    return 0;
}
