// The cost of a remote file transfer, run by hand:
//
//   vy_bench_filecopy [MiB [ROUNDS]]
//
// A file of MiB mebibytes (default 64) downloaded and uploaded through
// RemoteFile_proxy over loopback, against plain socket copies of the same
// file between two threads of this process:
//   - a stream copy: the sender reads the file and writes it to one TCP
//     connection as fast as it goes, the receiver writes what comes to a
//     file; what moving the bytes costs at all;
//   - a stop-and-wait copy in the chunk protocol itself (header, data, wait
//     for the receiver's answer header), in chunks of 512 bytes as an upload
//     sends them, and in chunks of 65535 bytes as the data server of the
//     tests sends a download: what the protocol costs, before anything the
//     client adds.
// The far side of a download is the data server of the tests, of an upload
// the bare chunk receiver of the stop-and-wait copy behind a listening
// socket (one per transfer, made before the clock starts); the file request
// is answered by the ORB responder of the tests. The time of a transfer
// includes the file request, since a caller pays it too.
//
// The kinds run interleaved, each round starting with another kind; the
// figures are medians of the rounds, and every ratio is of the medians.
// The threads are left to the kernel: a bulk copy runs on two processors.
//
// A benchmark, not a test: it prints figures and judges nothing, but it
// stops at the first transfer that fails or moves other bytes than the
// file's, since a figure of failed transfers says nothing.

#include "bench/benchfiles.h"
#include "bench/benchorb.h"
#include "orb/admin.h"
#include "orb/impvalues.h"
#include "orb/obid.h"
#include "orb/remotefile.h"
#include "base/exchandler.h"
#include "base/msgmodule.h"
#include "base/pathname.h"
#include "environ/environ.h"
#include "environ/ubenv.h"
#include "environ/vyvar.h"
#include "tests/support/datapeer.h"
#include "tests/support/orbpeer.h"
#include "tests/support/xdrbytes.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const long DEFAULT_MIB = 64;
const long MAX_MIB = 1024;  // the data server keeps the whole upload in memory
const long DEFAULT_ROUNDS = 5;
const long MAX_ROUNDS = 100;
const int WAIT_MS = 600000;  // a whole transfer; only a hung one comes near it

const implemId_t FILES = 0x000b0001;
const uint32_t GET_IMP_BY_ID = 2;
const uint32_t GET_ADDR_FOR = 4;
const size_t UPLOAD_CHUNK = 512;      // what an upload sends
const size_t DOWNLOAD_CHUNK = 65535;  // the most a chunk carries; the data server sends so

using bench::median;
using bench::now;
using peer::DataPeer;
using peer::OrbPeer;
using peer::OrbRequest;

// The scratch folder and its two files, taken away at any exit: a failed
// run would leave two files of the benchmark's size behind otherwise.
std::string scratch;
void removeScratch() {
    if (scratch.empty())
        return;
    std::remove((scratch + "/source").c_str());
    std::remove((scratch + "/target").c_str());
    rmdir(scratch.c_str());
}

[[noreturn]] void fail(char const *what) {
    std::fprintf(stderr, "vy_bench_filecopy: %s\n", what);
    std::exit(1);
}

std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    return s;
}

bool writeFile(std::string const &path, std::string const &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool fileIs(std::string const &path, std::string const &bytes) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::string got(bytes.size() + 1, '\0');
    size_t n = std::fread(&got[0], 1, got.size(), f);
    std::fclose(f);
    return n == bytes.size() && got.compare(0, n, bytes) == 0;
}

bool sendAll(int fd, char const *p, size_t n) {
    while (n > 0) {
        ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

bool recvAll(int fd, char *p, size_t n) {
    while (n > 0) {
        ssize_t k = ::recv(fd, p, n, 0);
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

void putHeader(char *to, uint32_t code, uint32_t count) {
    uint32_t h = htonl((code << 16) | count);
    std::memcpy(to, &h, 4);
}

uint32_t header(char const *from) {
    uint32_t h;
    std::memcpy(&h, from, 4);
    return ntohl(h);
}

// The receiving side of the chunk protocol, as bare as it goes: each
// chunk's bytes are kept, each chunk answered; true when the last chunk
// came and was answered.
bool receiveChunks(int fd, std::string &kept) {
    std::vector<char> buffer(65535);
    char h[4];
    for (;;) {
        if (!recvAll(fd, h, 4))
            return false;
        uint32_t code = header(h) >> 16, count = header(h) & 0xffff;
        if (code > 1 || !recvAll(fd, buffer.data(), count))
            return false;
        kept.append(buffer.data(), count);
        putHeader(h, code, 0);
        if (!sendAll(fd, h, 4))
            return false;
        if (code == 1)
            return true;
    }
}

// The far side of an upload. The data server of the tests bounds a whole
// transfer to its few seconds, which an upload of tens of MiB in chunks of
// 512 bytes outlasts; this one serves one connection on the chunk receiver
// above, each receive bounded by the socket's own time-out instead.
class UploadServer {
public:
    explicit UploadServer(size_t size) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        ::sockaddr_in at;
        std::memset(&at, 0, sizeof at);
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(ADDRESS);
        socklen_t len = sizeof at;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<::sockaddr *>(&at), sizeof at) != 0 ||
            ::listen(listen_, 1) != 0 || ::getsockname(listen_, reinterpret_cast<::sockaddr *>(&at), &len) != 0)
            return;
        port_ = ntohs(at.sin_port);
        kept_.reserve(size);
        thread_ = std::thread([this] {
            ::pollfd p = {listen_, POLLIN, 0};
            if (::poll(&p, 1, WAIT_MS) <= 0)
                return;
            int c = ::accept(listen_, nullptr, nullptr);
            if (c < 0)
                return;
            ::timeval limit = {WAIT_MS / 1000, 0};
            ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            ok_ = receiveChunks(c, kept_);
            ::close(c);
        });
    }
    UploadServer(UploadServer const &) = delete;
    UploadServer &operator=(UploadServer const &) = delete;
    ~UploadServer() {
        join();
        if (listen_ >= 0)
            ::close(listen_);
    }
    bool listening() const { return port_ != 0; }
    Bytes acceptance() const { return xdrInt(0) + peer::addrDescriptor(ADDRESS, port_); }
    // Waits for the connection's end; true when the upload came whole.
    bool join() {
        if (thread_.joinable())
            thread_.join();
        return ok_;
    }
    std::string const &received() const { return kept_; }

private:
    static const uint32_t ADDRESS = 0x7f000002;  // the file server's host
    int listen_ = -1;
    uint16_t port_ = 0;
    bool ok_ = false;
    std::string kept_;
    std::thread thread_;
};

// A connected pair of loopback TCP sockets; both -1 when it cannot be made.
struct Pair {
    int a = -1, b = -1;
    Pair() {
        int l = ::socket(AF_INET, SOCK_STREAM, 0);
        ::sockaddr_in at;
        std::memset(&at, 0, sizeof at);
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(0x7f000001);
        socklen_t len = sizeof at;
        if (l < 0 || ::bind(l, reinterpret_cast<::sockaddr *>(&at), sizeof at) != 0 || ::listen(l, 1) != 0 ||
            ::getsockname(l, reinterpret_cast<::sockaddr *>(&at), &len) != 0) {
            if (l >= 0)
                ::close(l);
            return;
        }
        a = ::socket(AF_INET, SOCK_STREAM, 0);
        if (a >= 0 && ::connect(a, reinterpret_cast<::sockaddr *>(&at), sizeof at) == 0)
            b = ::accept(l, nullptr, nullptr);
        ::close(l);
        if (b < 0 && a >= 0) {
            ::close(a);
            a = -1;
        }
    }
    Pair(Pair const &) = delete;
    Pair &operator=(Pair const &) = delete;
    ~Pair() {
        if (a >= 0)
            ::close(a);
        if (b >= 0)
            ::close(b);
    }
};

// The stream copy: the file read and sent in one stream, received and
// written to the target. True when the target came whole.
bool streamCopy(std::string const &source, std::string const &target, size_t size) {
    Pair p;
    if (p.b < 0)
        return false;
    bool received = false;
    std::thread receiver([&] {
        int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char> buffer(65536);
        size_t got = 0;
        bool ok = out >= 0;
        while (ok) {
            ssize_t k = ::recv(p.b, buffer.data(), buffer.size(), 0);
            if (k <= 0)
                break;
            got += static_cast<size_t>(k);
            ok = ::write(out, buffer.data(), static_cast<size_t>(k)) == k;
        }
        received = ok && got == size && ::close(out) == 0;
    });
    int in = ::open(source.c_str(), O_RDONLY);
    std::vector<char> buffer(65536);
    bool sent = in >= 0;
    while (sent) {
        ssize_t k = ::read(in, buffer.data(), buffer.size());
        if (k <= 0) {
            sent = k == 0;
            break;
        }
        sent = sendAll(p.a, buffer.data(), static_cast<size_t>(k));
    }
    if (in >= 0)
        ::close(in);
    ::shutdown(p.a, SHUT_WR);
    receiver.join();
    return sent && received;
}

// The chunk protocol bare, in chunks of the given size: the sender reads
// the file through stdio as a client does, sends each chunk in one write
// and waits for the answer header; the receiver keeps the bytes in memory as
// the data server does and answers each chunk. True when all came whole.
bool stopAndWaitCopy(std::string const &source, size_t size, size_t chunk) {
    Pair p;
    if (p.b < 0)
        return false;
    int one = 1;
    ::setsockopt(p.a, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(p.b, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    bool received = false;
    std::thread receiver([&] {
        std::string kept;
        kept.reserve(size);
        received = receiveChunks(p.b, kept) && kept.size() == size;
    });
    FILE *in = std::fopen(source.c_str(), "rb");
    std::vector<char> buffer(4 + chunk);
    bool sent = in != nullptr;
    while (sent) {
        size_t n = std::fread(buffer.data() + 4, 1, chunk, in);
        bool last = n < chunk;
        char answer[4];
        putHeader(buffer.data(), last ? 1 : 0, static_cast<uint32_t>(n));
        sent = sendAll(p.a, buffer.data(), 4 + n) && recvAll(p.a, answer, 4) &&
               header(answer) == (last ? 0x00010000u : 0u);
        if (last)
            break;
    }
    if (in)
        std::fclose(in);
    receiver.join();
    return sent && received;
}

struct Kind {
    char const *name;
    std::vector<double> times;
};

}  // namespace

int main(int argc, char **argv) {
    long mib = DEFAULT_MIB, rounds = DEFAULT_ROUNDS;
    bool usage = argc > 3;
    for (int i = 1; i < argc && !usage; ++i) {
        char *end = nullptr;
        long v = std::strtol(argv[i], &end, 10);
        long top = i == 1 ? MAX_MIB : MAX_ROUNDS;
        usage = end == argv[i] || *end != 0 || v < 1 || v > top;
        (i == 1 ? mib : rounds) = v;
    }
    if (usage) {
        std::fprintf(stderr, "usage: vy_bench_filecopy [MiB [ROUNDS]], MiB from 1 to %ld (default %ld), "
                             "ROUNDS from 1 to %ld (default %ld)\n",
                     MAX_MIB, DEFAULT_MIB, MAX_ROUNDS, DEFAULT_ROUNDS);
        return 1;
    }
    size_t const size = static_cast<size_t>(mib) << 20;

    MessageModule::setFileLocator(&shippedMessageFile);
    ExceptionHandler handler;
    ExceptionHandler *previousHandler = ExceptionHandler::setInstance(&handler);
    clearSuiteVariables();

    char folder[] = "/tmp/vybench.XXXXXX";
    if (!mkdtemp(folder))
        fail("cannot make a scratch folder");
    scratch = folder;
    std::atexit(removeScratch);
    std::string const source = std::string(folder) + "/source", target = std::string(folder) + "/target";
    std::string const contents = pattern(size);
    if (!writeFile(source, contents))
        fail("cannot write the source file");

    // As the tests lay it out: the broker of this host names the file
    // server on 127.0.0.2, whose own broker (the same responder) gives its
    // address; the responder answers each file request with the data
    // server's address.
    OrbPeer broker("127.0.0.1");
    OrbPeer server("127.0.0.2");
    if (!broker.ok() || !server.ok())
        fail("cannot start the responders");
    Bytes descriptor = xdrInt(0) + words({FILES}) + xdrText("files") + xdrText("127.0.0.2") + xdrText("tcp") +
                       words({POLICY_SHARED, 1, 60, 0, 0, ImpDescriptor::HOST_FIXED});
    broker.onMethod("Broker", GET_IMP_BY_ID, [descriptor](OrbRequest const &) { return descriptor; });
    server.onMethod("Broker", GET_ADDR_FOR, OrbPeer::answerAddress(server));
    set("Vy_imphost", "qv_broker", "127.0.0.1");
    set("Vy_brokerport", "127.0.0.1", std::to_string(broker.port()).c_str());
    set("Vy_brokerport", "127.0.0.2", std::to_string(server.port()).c_str());
    set("Vy_orb_timeout", nullptr, "5000");
    if (ORB_admin::instance()->init() != 0) {
        handler.print();
        fail("the administration did not start");
    }
    RemoteFile file(OBID(1, 0x7f000001, 1000, String("RemoteFile"), FILES, 0));
    if (file.isNil())
        fail("no remote file");

    auto download = [&]() {
        DataPeer::Script script;
        script.file = contents;
        script.chunkSize = DOWNLOAD_CHUNK;
        DataPeer data("127.0.0.2", script);
        if (!data.ok())
            fail("cannot start the data server");
        server.onKind(peer::FILE_REQUEST, [answer = data.acceptance()](OrbRequest const &) { return answer; });
        double start = now();
        int r = file->downLoad(PathName(target.c_str()), 0, "w");
        double t = now() - start;
        if (r != 0 || handler.count() != 0 || !data.waitDone(WAIT_MS)) {
            handler.print();
            fail("a download failed");
        }
        if (!fileIs(target, contents))
            fail("a download brought other bytes");
        return t;
    };
    auto upload = [&]() {
        UploadServer data(size);
        if (!data.listening())
            fail("cannot start the upload server");
        server.onKind(peer::FILE_REQUEST, [answer = data.acceptance()](OrbRequest const &) { return answer; });
        double start = now();
        int r = file->upLoad(PathName(source.c_str()), 0, "r");
        double t = now() - start;
        if (r != 0 || handler.count() != 0 || !data.join()) {
            handler.print();
            fail("an upload failed");
        }
        if (data.received() != contents)
            fail("an upload delivered other bytes");
        return t;
    };
    auto timed = [&](bool (*copy)(std::string const &, std::string const &, size_t, size_t), size_t chunk) {
        double start = now();
        if (!copy(source, target, size, chunk))
            fail("a raw copy failed");
        return now() - start;
    };
    auto stream = [](std::string const &s, std::string const &t, size_t n, size_t) { return streamCopy(s, t, n); };
    auto chunked = [](std::string const &s, std::string const &, size_t n, size_t c) {
        return stopAndWaitCopy(s, n, c);
    };

    std::vector<Kind> kinds = {
        {"download (ORB)", {}},
        {"upload (ORB)", {}},
        {"stream copy", {}},
        {"stop-and-wait 512", {}},
        {"stop-and-wait 65535", {}},
    };
    auto once = [&](size_t k) {
        switch (k) {
        case 0: return download();
        case 1: return upload();
        case 2: return timed(stream, 0);
        case 3: return timed(chunked, UPLOAD_CHUNK);
        default: return timed(chunked, DOWNLOAD_CHUNK);
        }
    };
    // One of each untimed: the file request's first connection, the page
    // cache and the allocator warm up here.
    for (size_t k = 0; k < kinds.size(); ++k)
        once(k);
    for (long round = 0; round < rounds; ++round)
        for (size_t j = 0; j < kinds.size(); ++j) {
            size_t k = (j + static_cast<size_t>(round)) % kinds.size();
            kinds[k].times.push_back(once(k));
        }

    std::printf("%ld MiB over loopback, median of %ld interleaved rounds:\n", mib, rounds);
    for (Kind const &k : kinds) {
        double t = median(k.times);
        std::printf("  %-20s %8.3f s  %8.1f MiB/s\n", k.name, t, double(mib) / t);
    }
    double down = median(kinds[0].times), up = median(kinds[1].times), raw = median(kinds[2].times);
    double sw512 = median(kinds[3].times), sw64k = median(kinds[4].times);
    std::printf("download: %6.2f x the stream copy, %6.2f x stop-and-wait in chunks of %zu\n", down / raw,
                down / sw64k, DOWNLOAD_CHUNK);
    std::printf("upload:   %6.2f x the stream copy, %6.2f x stop-and-wait in chunks of %zu "
                "(which is itself %.2f x the stream copy)\n",
                up / raw, up / sw512, UPLOAD_CHUNK, sw512 / raw);

    ORB_admin::destroy();
    ExceptionHandler::setInstance(previousHandler);
    return 0;
}
