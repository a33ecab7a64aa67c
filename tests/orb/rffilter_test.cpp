#include "orb/rffilter.h"

#include "ipc/addr.h"
#include "ipc/sock.h"
#include "base/message.h"
#include "orb/orbmsgs.h"
#include "tests/support/handler.h"
#include "tests/support/loopback_peer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::string;

const int SYSTEM_CONNECTION_RESET = 10054;
const int SYSTEM_TIMED_OUT = 10060;
const Clock_Time SHORT_TIMEOUT(0, 250000);

// The peer's own encoder of a chunk header: (code * 65536) + count, network order.
Bytes header(unsigned code, unsigned count) {
    unsigned value = (code << 16) + count;
    Bytes b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[static_cast<size_t>(i)] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
    return b;
}

// n bytes in which every value, CR, LF and NUL included, turns up.
Bytes pattern(size_t n) {
    Bytes b(n, '\0');
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return b;
}

struct FileCloser {
    void operator()(FILE *f) const {
        if (f != nullptr)
            std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

File fileWith(Bytes const &content) {
    File f(std::tmpfile());
    if (f && !content.empty())
        std::fwrite(content.data(), 1, content.size(), f.get());
    if (f)
        std::rewind(f.get());
    return f;
}

Bytes contents(FILE *f) {
    std::fflush(f);
    std::rewind(f);
    Bytes all;
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
        all.append(block, n);
    return all;
}

// A TCP connection over loopback: the filter's end is a SOCK_Stream, the
// peer's end a host socket that the test drives with its own code.
class DataLink {
public:
    DataLink() {
        int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        ::sockaddr_in a = peer::loopback(0);
        if (listener < 0 || ::bind(listener, reinterpret_cast<::sockaddr *>(&a), sizeof a) != 0 ||
            ::listen(listener, 1) != 0) {
            if (listener >= 0)
                ::close(listener);
            return;
        }
        INET_Addr address(peer::portOf(listener), "127.0.0.1");
        if (client.open(address, 2, 0) == 0)
            peerEnd = ::accept(listener, nullptr, nullptr);
        ::close(listener);
    }
    DataLink(DataLink const &) = delete;
    DataLink &operator=(DataLink const &) = delete;
    ~DataLink() {
        if (peerEnd >= 0)
            ::close(peerEnd);
    }
    bool ok() const { return client.handle() != -1 && peerEnd >= 0; }

    // Exactly n bytes from the peer's end, each wait bounded; fewer when the
    // filter's end closed or went quiet.
    Bytes peerRead(size_t n) {
        Bytes got;
        char block[4096];
        while (got.size() < n && peer::waitReadable(peerEnd, -1)) {
            size_t want = n - got.size() < sizeof block ? n - got.size() : sizeof block;
            ssize_t k = ::recv(peerEnd, block, want, 0);
            if (k <= 0)
                break;
            got.append(block, static_cast<size_t>(k));
        }
        return got;
    }
    void peerWrite(Bytes const &b) { peer::writeAll(peerEnd, b.data(), b.size()); }
    // The peer says no more: the filter then reads the end of the stream.
    void peerShutdown() { ::shutdown(peerEnd, SHUT_WR); }

    SOCK_Stream client;
    int peerEnd = -1;
};

// The peer's script in a thread; the filter's end is closed before the join,
// so that a peer still writing to a filter that gave up stops.
class PeerThread {
public:
    PeerThread(DataLink &link, std::function<void()> script) : link_(link), thread_(std::move(script)) {}
    PeerThread(PeerThread const &) = delete;
    PeerThread &operator=(PeerThread const &) = delete;
    ~PeerThread() { join(); }
    void join() {
        if (thread_.joinable()) {
            link_.client.close();
            thread_.join();
        }
    }

private:
    DataLink &link_;
    std::thread thread_;
};

struct Chunk {
    unsigned code;
    Bytes data;
    bool operator==(Chunk const &o) const { return code == o.code && data == o.data; }
};

std::ostream &operator<<(std::ostream &os, Chunk const &c) {
    os << "{" << c.code << ", " << c.data.size() << " bytes:";
    for (size_t i = 0; i < c.data.size() && i < 8; ++i)
        os << " " << static_cast<int>(static_cast<unsigned char>(c.data[i]));
    return os << (c.data.size() > 8 ? " ...}" : "}");
}

// One chunk off the peer's end, as the data server reads it.
bool readChunk(DataLink &link, Chunk &chunk) {
    Bytes h = link.peerRead(4);
    if (h.size() != 4)
        return false;
    unsigned value = 0;
    for (char c : h)
        value = (value << 8) | static_cast<unsigned char>(c);
    chunk.code = value >> 16;
    chunk.data = link.peerRead(value & 0xffff);
    return chunk.data.size() == (value & 0xffff);
}

struct Upload {
    int state = -1;
    std::vector<Chunk> chunks;
};

// An upload as the transfer drives it: a chunk, the server's answer, on
// while it says 0. The server answers each chunk with its code; `zeros`
// more answers of 0 after the last chunk make the client send it again.
Upload runUpload(DataLink &link, RFFilter &filter, int zeros = 0) {
    Upload result;
    for (int guard = 0; guard < 100000; ++guard) {
        filter.send();
        Chunk chunk;
        if (!readChunk(link, chunk))
            break;
        result.chunks.push_back(chunk);
        unsigned answer = chunk.code;
        if (answer == 1 && zeros > 0) {
            --zeros;
            answer = 0;
        }
        link.peerWrite(header(answer, 0));
        int count = -1;
        if (filter.receiveHeader(count) != 0)
            break;
    }
    result.state = filter.state();
    return result;
}

struct Download {
    int state = -1;
    std::vector<Bytes> answers;
};

// A download as the transfer drives it, against a data server in a thread
// that sends the chunks (code 0, the last code 1) and reads the client's
// answer after each. In pieces: every header and every chunk's data goes
// in two sends with a pause between, so the filter meets short reads.
Download runDownload(DataLink &link, RFFilter &filter, std::vector<Bytes> const &chunks, bool inPieces = false) {
    Download result;
    PeerThread server(link, [&] {
        for (size_t i = 0; i < chunks.size(); ++i) {
            Bytes wire = header(i + 1 == chunks.size() ? 1 : 0, static_cast<unsigned>(chunks[i].size())) + chunks[i];
            if (inPieces) {
                size_t cuts[] = {1, 4 + chunks[i].size() / 2};
                size_t from = 0;
                for (size_t cut : cuts) {
                    link.peerWrite(wire.substr(from, cut - from));
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    from = cut;
                }
                link.peerWrite(wire.substr(from));
            } else {
                link.peerWrite(wire);
            }
            Bytes answer = link.peerRead(4);
            result.answers.push_back(answer);
            if (answer != header(0, 0))
                return;
        }
    });
    int state = 0;
    for (size_t guard = 0; state == 0 && guard <= chunks.size(); ++guard) {
        state = filter.receive();
        filter.sendHeader(0);
    }
    result.state = state;
    // Closing a connection with nothing left unread delivers the last
    // answer before the end of the stream.
    server.join();
    return result;
}

// The chunks a transparent upload of n bytes must make: full chunks of 512
// with code 0, then the rest (possibly nothing) with code 1.
std::vector<Chunk> transparentChunks(Bytes const &data) {
    std::vector<Chunk> chunks;
    size_t at = 0;
    for (; data.size() - at >= 512; at += 512)
        chunks.push_back({0, data.substr(at, 512)});
    chunks.push_back({1, data.substr(at)});
    return chunks;
}

std::vector<Bytes> split(Bytes const &data, size_t size) {
    std::vector<Bytes> chunks;
    for (size_t at = 0; at < data.size(); at += size)
        chunks.push_back(data.substr(at, size));
    if (chunks.empty())
        chunks.push_back(Bytes());
    return chunks;
}

class RFFilterTest : public HandlerTest {};

}  // namespace

TEST(RFFilter, BothModesChooseTheTransparentFilterAndNoOtherModeHasOne) {
    DataLink link;
    ASSERT_TRUE(link.ok());
    File file(std::tmpfile());
    struct {
        int mode;
        bool transparent;
    } cases[] = {{0, true}, {1, true}, {2, false}, {-1, false}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.mode);
        HandlerGuard guard;
        std::unique_ptr<RFFilter> filter(RFFilter::create(c.mode, file.get(), &link.client));
        EXPECT_EQ(c.transparent, dynamic_cast<TransparentFilter *>(filter.get()) != nullptr);
        EXPECT_EQ(c.transparent, filter != nullptr);
        EXPECT_EQ(0, guard.count());
    }
}

TEST_F(RFFilterTest, ReceivedHeaderSetsStateAndCountFromItsTwoHalves) {
    struct {
        Bytes wire;
        int state;
        int count;
        std::vector<int> messages;
    } cases[] = {
        {header(1, 0), 1, 0, {}},
        {header(0, 512), 0, 512, {}},
        {header(0, 65535), 0, 65535, {}},
        {header(1, 65535), 1, 65535, {}},
        {header(3, 0), 3, 0, {ORB_MSG_MARSHAL}},     // the sender failed
        {header(3, 200), 3, 0, {ORB_MSG_MARSHAL}},   // whatever count it names
        {header(2, 5), 3, 0, {ORB_MSG_MARSHAL}},     // unknown codes
        {header(0xffff, 0xffff), 3, 0, {ORB_MSG_MARSHAL}},
        {header(0x8000, 1), 3, 0, {ORB_MSG_MARSHAL}},  // a negative 32-bit header
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.wire));
        HandlerGuard guard;
        DataLink link;
        ASSERT_TRUE(link.ok());
        File file(std::tmpfile());
        TransparentFilter filter(file.get(), &link.client);
        link.peerWrite(c.wire);
        int count = -1;
        EXPECT_EQ(c.state, filter.receiveHeader(count));
        EXPECT_EQ(c.state, filter.state());
        EXPECT_EQ(c.count, count);
        EXPECT_EQ(c.messages, guard.numbers());
    }
}

// The answer after a chunk carries the state: 1 after the last chunk, 3
// after the peer's failure and after a failure of this side (state 2).
TEST_F(RFFilterTest, AnswerHeaderCarriesTheStateAndSendsAFailureAsThree) {
    struct {
        const char *name;
        Bytes incoming;   // what the peer sends first
        bool cutShort;    // the peer then closes its sending side
        int state;
        Bytes answer;
    } cases[] = {
        {"go on", header(0, 0), false, 0, header(0, 0)},
        {"last", header(1, 0), false, 1, header(1, 0)},
        {"peer failed", header(3, 0), false, 3, header(3, 0)},
        {"header cut short", Bytes("\0\1", 2), true, 2, header(3, 0)},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        DataLink link;
        ASSERT_TRUE(link.ok());
        File file(std::tmpfile());
        TransparentFilter filter(file.get(), &link.client);
        link.peerWrite(c.incoming);
        if (c.cutShort)
            link.peerShutdown();
        int count = -1;
        filter.receiveHeader(count);
        EXPECT_EQ(c.state, filter.sendHeader(0));
        EXPECT_EQ(c.answer, link.peerRead(4));
    }
}

// A count that does not fit the low half would change the code the peer
// reads; it is refused and the peer hears of a failure instead.
TEST_F(RFFilterTest, HeaderCountOutOfRangeGoesAsAFailure) {
    for (int count : {-1, 65536, 0x10000 + 5, -65536}) {
        SCOPED_TRACE(count);
        HandlerGuard guard;
        DataLink link;
        ASSERT_TRUE(link.ok());
        File file(std::tmpfile());
        TransparentFilter filter(file.get(), &link.client);
        EXPECT_EQ(2, filter.sendHeader(count));
        EXPECT_EQ(header(3, 0), link.peerRead(4));
        EXPECT_EQ((std::vector<int>{ORB_MSG_MARSHAL}), guard.numbers());
    }
}

TEST_F(RFFilterTest, TransparentUploadCutsChunksOf512) {
    for (size_t size : {0, 1, 511, 512, 513, 1024, 65535, 65536, 100000}) {
        SCOPED_TRACE(size);
        DataLink link;
        ASSERT_TRUE(link.ok());
        Bytes data = pattern(size);
        File file = fileWith(data);
        std::unique_ptr<RFFilter> filter(RFFilter::create(0, file.get(), &link.client));
        Upload upload = runUpload(link, *filter);
        EXPECT_EQ(1, upload.state);
        EXPECT_EQ(transparentChunks(data), upload.chunks);
    }
    EXPECT_EQ(0, messageCount());
}

// The server decides when the upload ends: while it answers 0 to a last
// chunk the client sends another, empty one.
TEST_F(RFFilterTest, TransparentUploadRepeatsAnEmptyLastChunkWhileTheServerSaysGoOn) {
    DataLink link;
    ASSERT_TRUE(link.ok());
    File file = fileWith("abc");
    TransparentFilter filter(file.get(), &link.client);
    Upload upload = runUpload(link, filter, 2);
    EXPECT_EQ(1, upload.state);
    EXPECT_EQ((std::vector<Chunk>{{1, "abc"}, {1, ""}, {1, ""}}), upload.chunks);
    EXPECT_EQ(0, messageCount());
}

TEST_F(RFFilterTest, TransparentDownloadTakesChunksUpTo65535Bytes) {
    struct {
        size_t size;
        size_t chunk;  // the server's chunk size
        bool inPieces;
    } cases[] = {
        {0, 65535, false},     {1, 65535, false},     {511, 512, false},     {512, 512, false},
        {513, 512, false},     {65535, 65535, false}, {65536, 65535, false}, {200000, 65535, false},
        {1000, 1, false},      {513, 65535, true},    {70000, 65535, true},  {1500, 700, true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " in chunks of " << c.chunk << (c.inPieces ? ", in pieces" : ""));
        DataLink link;
        ASSERT_TRUE(link.ok());
        Bytes data = pattern(c.size);
        std::vector<Bytes> chunks = split(data, c.chunk);
        File file(std::tmpfile());
        std::unique_ptr<RFFilter> filter(RFFilter::create(1, file.get(), &link.client));
        Download download = runDownload(link, *filter, chunks, c.inPieces);
        EXPECT_EQ(1, download.state);
        std::vector<Bytes> answers(chunks.size(), header(0, 0));
        answers.back() = header(1, 0);
        EXPECT_EQ(answers, download.answers);
        EXPECT_TRUE(data == contents(file.get())) << "file differs";
    }
    EXPECT_EQ(0, messageCount());
}

TEST_F(RFFilterTest, UnixFilterSendsLineEndsAsCrLfAndALoneCrAsCrNul) {
    Bytes a510(510, 'a'), a511(511, 'a'), a512(512, 'a');
    Bytes lf300(300, '\n');
    struct {
        const char *name;
        Bytes file;
        std::vector<Chunk> wire;
    } cases[] = {
        {"empty", "", {{1, ""}}},
        {"LF", "a\nb", {{1, "a\r\nb"}}},
        {"lone CR", "\r", {{1, Bytes("\r\0", 2)}}},
        {"CR LF", "x\r\ny", {{1, Bytes("x\r\0\r\ny", 6)}}},
        {"NUL", Bytes("\0", 1), {{1, Bytes("\0", 1)}}},
        // An LF in the last place would straddle: it waits for the next chunk.
        {"512 ending in LF", a511 + "\n", {{0, a511}, {1, "\r\n"}}},
        {"511 ending in LF", a510 + "\n", {{1, a510 + "\r\n"}}},
        {"CR at a chunk's end", a511 + "\rb", {{0, a511}, {1, Bytes("\r\0b", 3)}}},
        {"CR fills the chunk", a510 + "\rz", {{0, a510 + Bytes("\r\0", 2)}, {1, "z"}}},
        {"plain byte takes the last place", a512, {{0, a512}, {1, ""}}},
        {"513 plain", a512 + "a", {{0, a512}, {1, "a"}}},
        {"only LFs", lf300, {{0, Bytes(256 * 2, '\0')}, {1, Bytes(44 * 2, '\0')}}},
    };
    // The pairs of the LF case, filled in here to keep the table readable.
    for (auto &c : cases)
        if (c.file == lf300)
            for (Chunk &chunk : c.wire)
                for (size_t i = 0; i < chunk.data.size(); i += 2)
                    chunk.data.replace(i, 2, "\r\n");
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        DataLink link;
        ASSERT_TRUE(link.ok());
        File file = fileWith(c.file);
        UnixRFFilter filter(file.get(), &link.client);
        Upload upload = runUpload(link, filter);
        EXPECT_EQ(1, upload.state);
        EXPECT_EQ(c.wire, upload.chunks);
        for (Chunk const &chunk : upload.chunks)
            EXPECT_LE(chunk.data.size(), 512u);
    }
    EXPECT_EQ(0, messageCount());
}

TEST_F(RFFilterTest, UnixFilterReceivesCrLfAsLfAndCrNulAsCr) {
    Bytes big;
    Bytes bigText;
    while (big.size() + 3 <= 65535) {
        big += Bytes("x\r\n", 3);
        bigText += "x\n";
    }
    struct {
        const char *name;
        std::vector<Bytes> wire;
        Bytes file;
    } cases[] = {
        {"CR LF", {"a\r\nb"}, "a\nb"},
        {"CR NUL", {Bytes("a\r\0b", 4)}, "a\rb"},
        {"CR then another byte", {"\rx"}, "x"},
        {"CR CR LF", {"\r\r\n"}, "\r\n"},
        {"CR at a chunk's end, LF next", {"a\r", "\nb"}, "a\nb"},
        {"CR at a chunk's end, NUL next", {"a\r", Bytes("\0b", 2)}, "a\rb"},
        {"CR then an empty chunk", {"a\r", "", "\n"}, "a\n"},
        {"CR pending at the end", {"a\r"}, "a"},
        {"plain", {"plain", " text"}, "plain text"},
        {"chunk larger than the buffer", {"a\r\n", big, "\r\n"}, "a\n" + bigText + "\n"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        DataLink link;
        ASSERT_TRUE(link.ok());
        File file(std::tmpfile());
        UnixRFFilter filter(file.get(), &link.client);
        Download download = runDownload(link, filter, c.wire);
        EXPECT_EQ(1, download.state);
        EXPECT_EQ(c.file, contents(file.get()));
    }
    EXPECT_EQ(0, messageCount());
}

// A server that fails, or sends a code nobody knows, ends the download:
// nothing of its chunk is written, and the client answers 3.
TEST_F(RFFilterTest, PeerFailureOrUnknownCodeEndsTheDownload) {
    for (unsigned code : {3u, 2u, 4u, 0xffffu}) {
        for (int converting : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "code " << code << (converting ? ", converting" : ""));
            HandlerGuard guard;
            DataLink link;
            ASSERT_TRUE(link.ok());
            File file(std::tmpfile());
            std::unique_ptr<RFFilter> filter(converting ? new UnixRFFilter(file.get(), &link.client)
                                                  : RFFilter::create(0, file.get(), &link.client));
            link.peerWrite(header(0, 3) + "abc" + header(code, 4) + "defg");
            EXPECT_EQ(0, filter->receive());
            EXPECT_EQ(3, filter->receive());
            EXPECT_EQ(3, filter->sendHeader(0));
            EXPECT_EQ(header(3, 0), link.peerRead(4));
            EXPECT_EQ("abc", contents(file.get()));
            EXPECT_EQ((std::vector<int>{ORB_MSG_MARSHAL}), guard.numbers());
        }
    }
}

// A connection that ends inside a header or inside a chunk's data is a
// failure of this side (state 2), never a shorter chunk.
TEST_F(RFFilterTest, ConnectionEndingInsideAChunkFailsTheDownload) {
    struct {
        const char *name;
        Bytes wire;
    } cases[] = {
        {"nothing", ""},
        {"header cut short", Bytes("\0\1\0", 3)},
        {"data cut short", header(1, 100) + Bytes(40, 'x')},
        {"second block cut short", header(1, 1000) + Bytes(600, 'x')},
    };
    for (auto &c : cases) {
        for (int converting : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.name << (converting ? ", converting" : ""));
            HandlerGuard guard;
            DataLink link;
            ASSERT_TRUE(link.ok());
            File file(std::tmpfile());
            std::unique_ptr<RFFilter> filter(converting ? new UnixRFFilter(file.get(), &link.client)
                                                  : RFFilter::create(0, file.get(), &link.client));
            link.peerWrite(c.wire);
            link.peerShutdown();
            EXPECT_EQ(2, filter->receive());
            EXPECT_EQ((std::vector<int>{SYSTEM_CONNECTION_RESET, ORB_MSG_DATA_CONNECTION}), guard.numbers());
            EXPECT_EQ(SYSERR, guard->at(0)->severity());
        }
    }
}

// A peer that goes quiet in the middle of a header or of a chunk, or that
// never answers an upload's chunk, does not hold the client past the
// time-out.
TEST_F(RFFilterTest, StalledPeerEndsInTheTimeOut) {
    struct {
        const char *name;
        Bytes wire;
        bool upload;
    } cases[] = {
        {"silent", "", false},
        {"half a header", Bytes("\0\0", 2), false},
        {"data stops", header(0, 100) + Bytes(10, 'x'), false},
        {"no answer to a chunk", "", true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        HandlerGuard guard;
        DataLink link;
        ASSERT_TRUE(link.ok());
        File file = fileWith("abc");
        TransparentFilter filter(file.get(), &link.client);
        filter.setTimeout(SHORT_TIMEOUT);
        link.peerWrite(c.wire);
        if (c.upload) {
            EXPECT_EQ(1, filter.send());
            int count = -1;
            EXPECT_EQ(2, filter.receiveHeader(count));
        } else {
            EXPECT_EQ(2, filter.receive());
        }
        EXPECT_EQ((std::vector<int>{SYSTEM_TIMED_OUT, ORB_MSG_DATA_CONNECTION}), guard.numbers());
    }
}

// The time-out counts from the first byte of a chunk's data to its last:
// a byte now and then does not keep the filter waiting.
TEST_F(RFFilterTest, DribblingPeerDoesNotStretchTheTimeOut) {
    for (int converting : {0, 1}) {
        SCOPED_TRACE(converting ? "converting" : "transparent");
        HandlerGuard guard;
        DataLink link;
        ASSERT_TRUE(link.ok());
        File file(std::tmpfile());
        std::unique_ptr<RFFilter> filter(converting ? new UnixRFFilter(file.get(), &link.client)
                                                    : RFFilter::create(0, file.get(), &link.client));
        filter->setTimeout(SHORT_TIMEOUT);
        PeerThread server(link, [&link] {
            link.peerWrite(header(1, 100));
            // Stops once the filter's end is closed: a send then fails.
            for (int i = 0; i < 100 && ::send(link.peerEnd, "x", 1, MSG_NOSIGNAL) == 1; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
        EXPECT_EQ(2, filter->receive());
        EXPECT_EQ((std::vector<int>{SYSTEM_TIMED_OUT, ORB_MSG_DATA_CONNECTION}), guard.numbers());
    }
}

TEST(RFFilter, TimeOutNotAboveZeroMeansTheDefault) {
    DataLink link;
    ASSERT_TRUE(link.ok());
    File file(std::tmpfile());
    TransparentFilter filter(file.get(), &link.client);
    EXPECT_EQ(Clock_Time(60, 0), filter.timeout());
    filter.setTimeout(Clock_Time(0, 300000));
    EXPECT_EQ(Clock_Time(0, 300000), filter.timeout());
    for (Clock_Time limit : {Clock_Time(0, 0), Clock_Time(-1, 0)}) {
        filter.setTimeout(limit);
        EXPECT_EQ(Clock_Time(60, 0), filter.timeout());
    }
}

// A file that cannot be read is a local failure told to the peer as code 3;
// one that cannot be written fails the download. Either way the reason is
// the file's system error.
TEST_F(RFFilterTest, LocalFileFailureIsToldAndReported) {
    for (int converting : {0, 1}) {
        SCOPED_TRACE(converting ? "converting" : "transparent");
        {
            HandlerGuard guard;
            DataLink link;
            ASSERT_TRUE(link.ok());
            File directory(std::fopen("/", "rb"));  // opens, but reads fail
            ASSERT_TRUE(directory);
            std::unique_ptr<RFFilter> filter(converting ? new UnixRFFilter(directory.get(), &link.client)
                                                  : RFFilter::create(0, directory.get(), &link.client));
            EXPECT_EQ(2, filter->send());
            EXPECT_EQ(header(3, 0), link.peerRead(4));
            EXPECT_EQ((std::vector<int>{EISDIR}), guard.numbers());
            EXPECT_EQ(SYSERR, guard->at(0)->severity());
        }
        {
            File full(std::fopen("/dev/full", "wb"));
            if (!full)
                continue;
            std::setvbuf(full.get(), nullptr, _IONBF, 0);  // every write reaches the device
            HandlerGuard guard;
            DataLink link;
            ASSERT_TRUE(link.ok());
            std::unique_ptr<RFFilter> filter(converting ? new UnixRFFilter(full.get(), &link.client)
                                                  : RFFilter::create(0, full.get(), &link.client));
            link.peerWrite(header(1, 5) + "hello");
            EXPECT_EQ(2, filter->receive());
            EXPECT_EQ(2, filter->sendHeader(0));
            EXPECT_EQ(header(3, 0), link.peerRead(4));
            EXPECT_EQ((std::vector<int>{ENOSPC}), guard.numbers());
        }
    }
}
