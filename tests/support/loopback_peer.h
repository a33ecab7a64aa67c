#pragma once

// Small peers on 127.0.0.1 for the socket tests, written straight on the
// host's sockets so that they share nothing with the layer under test. Each
// peer listens on a kernel-chosen port, serves in a thread, and is stopped
// and joined by its destructor; every wait is bounded.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace peer {

constexpr int WAIT_MS = 5000;  // no peer waits longer than this for anything

// Waits for fd to be readable, or the stop pipe, or the bound; true: readable.
inline bool waitReadable(int fd, int stopFd, int ms = WAIT_MS) {
    ::pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    int n = ::poll(fds, stopFd >= 0 ? 2 : 1, ms);
    return n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !(fds[1].revents & POLLIN);
}

inline void writeAll(int fd, void const *data, size_t n) {
    char const *p = static_cast<char const *>(data);
    while (n > 0) {
        ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0)
            return;
        p += k;
        n -= static_cast<size_t>(k);
    }
}

inline ::sockaddr_in loopback(uint16_t port) {
    ::sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

inline uint16_t portOf(int fd) {
    ::sockaddr_in a;
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<::sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

// A port on which nothing listens (bound once by the kernel, then freed).
inline uint16_t closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::sockaddr_in a = loopback(0);
    ::bind(fd, reinterpret_cast<::sockaddr *>(&a), sizeof a);
    uint16_t port = portOf(fd);
    ::close(fd);
    return port;
}

// A stream peer: accepts one connection and runs the script on it.
// script(connection, stopFd).
class TcpPeer {
public:
    using Script = std::function<void(int, int)>;

    explicit TcpPeer(Script script) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        ::sockaddr_in a = loopback(0);
        ::bind(listen_, reinterpret_cast<::sockaddr *>(&a), sizeof a);
        ::listen(listen_, 4);
        port_ = portOf(listen_);
        if (::pipe(stop_) != 0)
            stop_[0] = stop_[1] = -1;
        thread_ = std::thread([this, script] {
            if (!waitReadable(listen_, stop_[0]))
                return;
            int c = ::accept(listen_, nullptr, nullptr);
            if (c < 0)
                return;
            script(c, stop_[0]);
            ::close(c);
        });
    }
    TcpPeer(TcpPeer const &) = delete;
    TcpPeer &operator=(TcpPeer const &) = delete;
    ~TcpPeer() {
        char x = 1;
        if (::write(stop_[1], &x, 1) < 0) {
        }
        thread_.join();
        ::close(listen_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }

    uint16_t port() const { return port_; }

    // Sends back whatever comes until the client closes.
    static void echo(int c, int stopFd) {
        char buf[4096];
        while (waitReadable(c, stopFd)) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            writeAll(c, buf, static_cast<size_t>(n));
        }
    }
    // Holds the connection without a word until stopped.
    static void silent(int, int stopFd) { waitReadable(stopFd, -1); }
    // Sends the bytes, then closes.
    static Script sendThenClose(std::string bytes) {
        return [bytes](int c, int) { writeAll(c, bytes.data(), bytes.size()); };
    }
    // Waits the delay, sends the bytes, then holds the connection.
    static Script sendAfter(int ms, std::string bytes) {
        return [ms, bytes](int c, int stopFd) {
            if (waitReadable(stopFd, -1, ms))
                return;
            writeAll(c, bytes.data(), bytes.size());
            waitReadable(stopFd, -1);
        };
    }
    // Reads everything until the client closes into received.
    static Script collect(std::string *received) {
        return [received](int c, int stopFd) {
            char buf[4096];
            while (waitReadable(c, stopFd)) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    return;
                received->append(buf, static_cast<size_t>(n));
            }
        };
    }

private:
    int listen_;
    int stop_[2];
    uint16_t port_;
    std::thread thread_;
};

// A datagram peer that echoes up to count datagrams.
class UdpEchoPeer {
public:
    explicit UdpEchoPeer(int count = 1) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        ::sockaddr_in a = loopback(0);
        ::bind(fd_, reinterpret_cast<::sockaddr *>(&a), sizeof a);
        port_ = portOf(fd_);
        if (::pipe(stop_) != 0)
            stop_[0] = stop_[1] = -1;
        thread_ = std::thread([this, count] {
            char buf[65536];
            for (int i = 0; i < count && waitReadable(fd_, stop_[0]); ++i) {
                ::sockaddr_in from;
                socklen_t len = sizeof from;
                ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0,
                                       reinterpret_cast<::sockaddr *>(&from), &len);
                if (n < 0)
                    return;
                ::sendto(fd_, buf, static_cast<size_t>(n), 0,
                         reinterpret_cast<::sockaddr *>(&from), len);
            }
        });
    }
    UdpEchoPeer(UdpEchoPeer const &) = delete;
    UdpEchoPeer &operator=(UdpEchoPeer const &) = delete;
    ~UdpEchoPeer() {
        char x = 1;
        if (::write(stop_[1], &x, 1) < 0) {
        }
        thread_.join();
        ::close(fd_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    uint16_t port() const { return port_; }

private:
    int fd_;
    int stop_[2];
    uint16_t port_;
    std::thread thread_;
};

// Two connected local stream sockets; the test owns both.
struct Pair {
    int a = -1, b = -1;
    Pair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            a = fds[0];
            b = fds[1];
        }
    }
    Pair(Pair const &) = delete;
    Pair &operator=(Pair const &) = delete;
    ~Pair() {
        if (a >= 0) ::close(a);
        if (b >= 0) ::close(b);
    }
    void sendB(char const *text) { writeAll(b, text, std::strlen(text)); }
};

}  // namespace peer
