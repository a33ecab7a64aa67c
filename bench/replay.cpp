// vy_bench_replay: a companion for vyenv that does nothing but the talking.
// It sends the requests a real vyenv -u run sent, as the repository test
// server logged them, waits for each reply, and takes each download over
// its data connection, then prints a screenful and ends. Installed as
// vyenvu beside a copy of vyenv, it shows how fast -u could be with a
// client whose own work costs nothing: the same exchanges, the same server,
// the same hand-off from vyenv.
//
// The script, named by VY_BENCH_REPLAY, is a list of steps, each a kind
// byte and a 32-bit length in machine order, then that many bytes:
//   'U' a datagram to the broker port, answered by one datagram;
//   'T' a request record's content over the one stream, answered by the
//       reply record and its message-list record;
//   'D' a download: the data port is read off the last stream reply, the
//       chunks are taken and each one answered.
// The broker's port is Vy_brokerport, as for vyenv. Plain sockets, none of
// the ORB's code: a bench of the client must not share its bugs.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

[[noreturn]] void die(char const *what) {
    std::fprintf(stderr, "vy_bench_replay: %s\n", what);
    std::exit(1);
}

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int connectTo(int port, int type) {
    int s = ::socket(AF_INET, type, 0);
    sockaddr_in a = loopback(port);
    if (s < 0 || ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) die("cannot connect");
    return s;
}

// Over a stream, quick acknowledgement is armed again after every
// receive, as the client does: a server that writes a reply and its list
// apart, with Nagle's algorithm on, would otherwise wait for the delayed
// acknowledgement of the first.
void readFull(int s, unsigned char *to, size_t n) {
    int one = 1;
    while (n > 0) {
        ssize_t r = ::recv(s, to, n, 0);
        if (r <= 0) die("short read");
        ::setsockopt(s, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        to += r;
        n -= size_t(r);
    }
}

void sendFull(int s, void const *from, size_t n) {
    if (::send(s, from, n, MSG_NOSIGNAL) != ssize_t(n)) die("short write");
}

// One record of the stream, its fragments joined, appended to `into`.
void readRecord(int s, std::vector<unsigned char> &into) {
    for (;;) {
        unsigned char mark[4];
        readFull(s, mark, 4);
        uint32_t word = uint32_t(mark[0]) << 24 | uint32_t(mark[1]) << 16 | uint32_t(mark[2]) << 8 | mark[3];
        size_t length = word & 0x7fffffffu, at = into.size();
        into.resize(at + length);
        readFull(s, into.data() + at, length);
        if (word & 0x80000000u) return;
    }
}

// The port of the address descriptor in a reply: the count 2, the 16
// bytes of an IPv4 socket address (family in the server's order, port and
// address in network order).
int dataPort(std::vector<unsigned char> const &reply) {
    static unsigned char const head[] = {0, 0, 0, 2, 0, 0, 0, 16};
    for (size_t i = 0; i + 16 <= reply.size(); ++i)
        if (std::memcmp(&reply[i], head, sizeof head) == 0 && reply[i + 12] == 127)
            return reply[i + 10] << 8 | reply[i + 11];
    die("no data port in the reply");
}

void download(int port) {
    int s = connectTo(port, SOCK_STREAM);
    std::vector<unsigned char> chunk(65535);
    for (;;) {
        unsigned char header[4];
        readFull(s, header, 4);
        int code = header[0] << 8 | header[1];
        size_t length = size_t(header[2] << 8 | header[3]);
        readFull(s, chunk.data(), length);
        // The answer's first half is nonzero to stop, as after the last.
        unsigned char const answer[4] = {0, static_cast<unsigned char>(code != 0), 0, 0};
        sendFull(s, answer, 4);
        if (code != 0) break;
    }
    ::close(s);
}

}  // namespace

int main() {
    char const *script = std::getenv("VY_BENCH_REPLAY");
    char const *portText = std::getenv("Vy_brokerport");
    if (script == nullptr || portText == nullptr) die("VY_BENCH_REPLAY and Vy_brokerport name the script and port");
    int port = std::atoi(portText);
    FILE *f = std::fopen(script, "rb");
    if (f == nullptr) die("cannot open the script");
    int stream = -1;
    std::vector<unsigned char> step, reply;
    for (;;) {
        char kind;
        uint32_t length;
        if (std::fread(&kind, 1, 1, f) != 1) break;
        if (std::fread(&length, sizeof length, 1, f) != 1) die("bad script");
        step.resize(kind == 'T' ? length + 4 : length);
        unsigned char *body = kind == 'T' ? step.data() + 4 : step.data();
        if (length > 0 && std::fread(body, 1, length, f) != length) die("bad script");
        if (kind == 'U') {
            int s = connectTo(port, SOCK_DGRAM);
            sendFull(s, step.data(), step.size());
            unsigned char answer[65536];
            if (::recv(s, answer, sizeof answer, 0) <= 0) die("no datagram");
            ::close(s);
        } else if (kind == 'T') {
            if (stream < 0) stream = connectTo(port, SOCK_STREAM);
            uint32_t mark = htonl(length | 0x80000000u);
            std::memcpy(step.data(), &mark, 4);
            sendFull(stream, step.data(), step.size());
            reply.clear();
            readRecord(stream, reply);
            readRecord(stream, reply);
        } else if (kind == 'D') {
            download(dataPort(reply));
        } else {
            die("bad script");
        }
    }
    std::fclose(f);
    std::string screen(8000, 'x');
    screen += '\n';
    return ::write(1, screen.data(), screen.size()) == ssize_t(screen.size()) ? 0 : 1;
}
