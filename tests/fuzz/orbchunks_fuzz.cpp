// The chunk stream of a remote file transfer from a hostile server, over a
// connected stream socket pair of this process. The first byte picks the
// direction and the filter (bit 0: the converting filter, bit 1: an
// upload); the rest is
//   download: what the server sends on the data connection, headers and
//             data, driven as the proxy drives it: one receive, then the
//             answer, while the state says go on;
//   upload:   two bytes (network order) with the length of the local file,
//             its bytes, then the server's answers, one read after each
//             chunk the filter sends.
// The server's side is shut for writing once its bytes are in, so that
// every read ends at once and no run waits on the time-out. What the
// client writes back is drained after every step and held against a plain
// model of the chunk rules: the local file and the wire must agree with
// it, a failure must raise its message and a success none.
#include "orb/orbmsgs.h"
#include "orb/rffilter.h"
#include "ipc/clocktime.h"
#include "ipc/sock.h"
#include "tests/fuzz/fuzzing.h"
#include "tests/support/handler.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

namespace {

typedef std::string Bytes;

size_t const MOST = 8192;  // fits the socket pair's buffer without a reader
int const TIMED_OUT = 10060;  // the system error of a wait that ran out

[[noreturn]] void giveUp(char const *what) {
    std::fprintf(stderr, "orbchunks set-up: cannot %s\n", what);
    std::abort();
}

[[noreturn]] void fault(char const *what) {
    std::fprintf(stderr, "orbchunks: %s\n", what);
    std::abort();
}

uint32_t wordAt(Bytes const &bytes, size_t at) {
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
}

// The network virtual terminal's line ends taken back to the local form:
// CR NUL is a CR, a CR before anything else is dropped, and so is one
// still undecided at the end.
Bytes fromWire(Bytes const &wire) {
    Bytes local;
    bool pending = false;
    for (char byte : wire) {
        if (pending) {
            pending = false;
            local += byte == '\0' ? '\r' : byte;
        } else if (byte == '\r') {
            pending = true;
        } else {
            local += byte;
        }
    }
    return local;
}

bool isPrefix(Bytes const &part, Bytes const &whole) {
    return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

struct FileCloser {
    void operator()(FILE *file) const { std::fclose(file); }
};
typedef std::unique_ptr<FILE, FileCloser> File;

Bytes contents(FILE *file) {
    if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0)
        giveUp("read back the local file");
    Bytes all;
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0)
        all.append(block, n);
    return all;
}

// The data connection: the filter's end as a SOCK_Stream (which closes it),
// the server's end a bare handle. Closing the server's end with the pair
// leaves nothing of a run behind for the next.
class Link {
public:
    Link() {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
            giveUp("make a socket pair");
        client_.setHandle(ends[0]);
        server_ = ends[1];
    }
    ~Link() { close(server_); }
    Link(Link const &) = delete;
    Link &operator=(Link const &) = delete;

    SOCK_Stream &client() { return client_; }

    // The server's bytes, then its side shut for writing: the client reads
    // them and then the end, never a wait.
    void serve(Bytes const &bytes) {
        if (!bytes.empty() && send(server_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size()))
            giveUp("send the server's bytes");
        if (shutdown(server_, SHUT_WR) != 0)
            giveUp("shut the server's side");
    }
    // What the client sent since the last call, appended to heard; taken
    // after every step so that the client's sends never fill the pair.
    void drain() {
        char block[4096];
        for (;;) {
            ssize_t n = recv(server_, block, sizeof block, MSG_DONTWAIT);
            if (n > 0) {
                heard.append(block, size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                giveUp("read what the client sent");
            return;
        }
    }

    Bytes heard;

private:
    SOCK_Stream client_;
    int server_ = -1;
};

// A stalled read would show as a timed-out system error; it only slows a
// run down, so it is kept short.
Clock_Time const LIMIT(0, 200000);

// What a download of these server bytes must come to: the state it ends
// in, the answers the client sends, and the local bytes of the chunks
// whose data arrived (with a partial chunk's bytes at the end, so that a
// failed download's file is a prefix of it).
struct Expected {
    int state = RFFilter::GO_ON;
    Bytes answers;
    Bytes local;
};

Expected modelDownload(Bytes const &wire, bool converting) {
    Expected e;
    Bytes data;
    size_t at = 0;
    while (e.state == RFFilter::GO_ON) {
        if (wire.size() - at < 4) {
            e.state = RFFilter::FAILED;
        } else {
            uint32_t header = wordAt(wire, at);
            at += 4;
            uint32_t code = header >> 16;
            size_t count = header & 0xffffu;
            if (code > 1) {
                e.state = RFFilter::PEER_FAILED;
            } else if (wire.size() - at < count) {
                data += wire.substr(at);
                e.state = RFFilter::FAILED;
            } else {
                data += wire.substr(at, count);
                at += count;
                e.state = int(code);
            }
        }
        uint32_t answer = e.state == RFFilter::FAILED ? RFFilter::PEER_FAILED : uint32_t(e.state);
        e.answers += Bytes{char(0), char(answer), char(0), char(0)};
    }
    e.local = converting ? fromWire(data) : data;
    return e;
}

void checkMessages(HandlerGuard const &guard, int state) {
    if (guard.contains(TIMED_OUT))
        fault("a read waited out the time-out though the server had closed");
    if (state == RFFilter::LAST && guard.count() != 0)
        fault("a transfer that ended well raised a message");
    if (state == RFFilter::FAILED && !guard.contains(ORB_MSG_DATA_CONNECTION))
        fault("a cut data connection failed without its message");
    if (state == RFFilter::PEER_FAILED && !guard.contains(ORB_MSG_MARSHAL))
        fault("an unknown code failed without its message");
}

void download(Bytes const &wire, bool converting) {
    HandlerGuard guard;
    File file(std::fopen((fuzz::scratch() + "/download").c_str(), "w+b"));
    if (file == nullptr)
        giveUp("open the local file");
    Link link;
    link.serve(wire);
    std::unique_ptr<RFFilter> filter;
    if (converting)
        filter.reset(new UnixRFFilter(file.get(), &link.client()));
    else
        filter.reset(RFFilter::create(0, file.get(), &link.client()));
    filter->setTimeout(LIMIT);
    int state = RFFilter::GO_ON;
    while (state == RFFilter::GO_ON) {
        filter->receive();
        state = filter->sendHeader(0);
        link.drain();
    }
    filter.reset();

    Expected e = modelDownload(wire, converting);
    checkMessages(guard, state);
    if (state != e.state)
        fault("the download ended in another state than the chunks give");
    if (link.heard != e.answers)
        fault("the client's answers differ from its states");
    Bytes local = contents(file.get());
    if (state == RFFilter::LAST ? local != e.local : !isPrefix(local, e.local))
        fault("the local file holds other bytes than the chunks carried");
}

// Takes the chunks the client sent apart and checks them: at most 512
// data bytes each, codes 0 or 1 only, nothing after the end but empty
// last chunks, and with the converting filter every chunk whole in its
// line ends. Answers the local bytes they carry; ended tells whether a
// last chunk came.
Bytes sentData(Bytes const &heard, bool converting, bool &ended) {
    Bytes data;
    ended = false;
    size_t at = 0;
    while (at < heard.size()) {
        if (heard.size() - at < 4)
            fault("the client sent part of a header");
        uint32_t header = wordAt(heard, at);
        at += 4;
        uint32_t code = header >> 16;
        size_t count = header & 0xffffu;
        if (code > 1)
            fault("the client sent a failure code though its file read well");
        if (count > size_t(RFFilter::CHUNK_SIZE))
            fault("the client sent a chunk above 512 bytes");
        if (heard.size() - at < count)
            fault("the client sent a chunk cut short");
        if (ended && (code != 1 || count != 0))
            fault("the client sent more than empty last chunks after its end");
        Bytes chunk = heard.substr(at, count);
        at += count;
        if (converting) {
            for (size_t i = 0; i < chunk.size(); ++i)
                if (chunk[i] == '\r' && (i + 1 == chunk.size() || (chunk[i + 1] != '\n' && chunk[i + 1] != '\0')))
                    fault("a chunk of the converting filter holds half a line end");
            for (size_t i = 0; i < chunk.size(); ++i)
                if (chunk[i] == '\n' && (i == 0 || chunk[i - 1] != '\r'))
                    fault("a chunk of the converting filter holds a bare LF");
        }
        data += chunk;
        ended = ended || code == 1;
    }
    return converting ? fromWire(data) : data;
}

void upload(Bytes const &content, Bytes const &answers, bool converting) {
    HandlerGuard guard;
    std::string path = fuzz::writeScratch("upload", content.data(), content.size());
    File file(std::fopen(path.c_str(), "rb"));
    if (file == nullptr)
        giveUp("open the local file");
    Link link;
    link.serve(answers);
    std::unique_ptr<RFFilter> filter;
    if (converting)
        filter.reset(new UnixRFFilter(file.get(), &link.client()));
    else
        filter.reset(RFFilter::create(1, file.get(), &link.client()));
    filter->setTimeout(LIMIT);
    int state = RFFilter::GO_ON;
    while (state == RFFilter::GO_ON) {
        filter->send();
        link.drain();
        if (filter->state() >= RFFilter::FAILED) {
            state = filter->state();
            break;
        }
        int count = 0;
        state = filter->receiveHeader(count);
    }
    filter.reset();

    checkMessages(guard, state);
    size_t firstOther = 0;
    while (firstOther + 4 <= answers.size() && wordAt(answers, firstOther) >> 16 == 0)
        firstOther += 4;
    int expected = firstOther + 4 > answers.size()          ? int(RFFilter::FAILED)
                   : wordAt(answers, firstOther) >> 16 == 1 ? int(RFFilter::LAST)
                                                            : int(RFFilter::PEER_FAILED);
    if (state != expected)
        fault("the upload ended in another state than the answers give");
    bool ended = false;
    Bytes sent = sentData(link.heard, converting, ended);
    if (ended ? sent != content : !isPrefix(sent, content))
        fault("the chunks sent carry other bytes than the local file");
}

}  // namespace

VY_FUZZ_SET_UP(true)

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size) {
    if (size == 0)
        return 0;
    int const mode = data[0];
    bool const converting = (mode & 1) != 0;
    Bytes rest(reinterpret_cast<char const *>(data) + 1, size - 1 < MOST ? size - 1 : MOST);
    if ((mode & 2) == 0) {
        download(rest, converting);
        return 0;
    }
    if (rest.size() < 2)
        return 0;
    size_t length = (size_t(uint8_t(rest[0])) << 8) | uint8_t(rest[1]);
    if (length > rest.size() - 2)
        length = rest.size() - 2;
    upload(rest.substr(2, length), rest.substr(2 + length), converting);
    return 0;
}
