#include "orb/remotefile.h"

#include "orb/admin.h"
#include "orb/classdesc.h"
#include "orb/impvalues.h"
#include "orb/memrec.h"
#include "orb/object.h"
#include "orb/orbmsgs.h"
#include "orb/registry.h"
#include "base/filesys.h"
#include "base/msgids.h"
#include "base/string.h"
#include "platform/path.h"
#include "environ/environ.h"
#include "tests/support/datapeer.h"
#include "tests/support/envguard.h"
#include "tests/support/handler.h"
#include "tests/support/orbpeer.h"
#include "tests/support/scratchdir.h"
#include "tests/support/unprivileged.h"
#include "tests/support/wire.h"
#include "tests/support/xdrbytes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <csignal>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Remote files end to end: a real administration learns the file server
// from the broker of this host (127.0.0.1), finds it on 127.0.0.2 through
// that host's broker, and sends the file request over TCP; the bytes then
// move over a data connection to the data server of tests/support.

namespace {

using peer::DataPeer;
using peer::OrbPeer;
using peer::OrbRequest;

implemId_t const FILES = 0x000b0001;
uint32_t const GET_IMP_BY_ID = 2;
uint32_t const GET_ADDR_FOR = 4;
// A system error's number is its code.
int const CONNECTION_RESET = 10054;
int const TIMED_OUT = 10060;

OBID fileId(uint32_t serial) { return OBID(serial, 0x7f000001, 1000, String("RemoteFile"), FILES, 0); }

Bytes serverDescriptor(char const *protocol = "tcp") {
    return words({FILES}) + xdrText("files") + xdrText("127.0.0.2") + xdrText(protocol) +
           words({POLICY_SHARED, 1, 60, 0, 0, ImpDescriptor::HOST_FIXED});
}

std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    return s;
}

// A proxy whose close hook turns every finished transfer into a failure.
class RefusingFile : public RemoteFile_proxy {
public:
    explicit RefusingFile(OBID const &id) { _init(id, ORB_proxy::LOADED); }
    int closeLocal(FILE *file, int success) override {
        RemoteFile_proxy::closeLocal(file, success);
        closedWith = success;
        return 0;
    }
    int closedWith = -1;
};

class RemoteFileTest : public HandlerTest {
protected:
    void SetUp() override {
        env_.reset(new EnvGuard);
        setVariable("Vy_imphost", "qv_broker", "127.0.0.1");
        setVariable("Vy_orb_timeout", nullptr, "5000");
        setVariable("Vy_brokerport", nullptr, std::to_string(peer::closedPort()).c_str());
        ASSERT_TRUE(broker_.ok());
        ASSERT_TRUE(server_.ok());
        setVariable("Vy_brokerport", "127.0.0.1", std::to_string(broker_.port()).c_str());
        setVariable("Vy_brokerport", "127.0.0.2", std::to_string(server_.port()).c_str());
        Bytes descriptor = xdrInt(0) + serverDescriptor();
        broker_.onMethod("Broker", GET_IMP_BY_ID, [descriptor](OrbRequest const &) { return descriptor; });
        server_.onMethod("Broker", GET_ADDR_FOR, OrbPeer::answerAddress(server_));
        ASSERT_EQ(0, ORB_admin::instance()->init());
        handler().clear();
    }
    void TearDown() override {
        ORB_admin::destroy();
        env_.reset();
    }

    // The file server's time-out, as the host variant of Vy_orb_timeout.
    void serverTimeout(char const *ms) { setVariable("Vy_orb_timeout", "127.0.0.2", ms); }
    // The file server answers every file request so.
    void answerFileRequests(Bytes results) {
        server_.onKind(peer::FILE_REQUEST, [results](OrbRequest const &) { return results; });
    }
    std::vector<OrbRequest> fileRequests() const {
        std::vector<OrbRequest> found;
        for (OrbRequest const &r : server_.requests())
            if (r.kind == peer::FILE_REQUEST)
                found.push_back(r);
        return found;
    }
    // Every name in the scratch folder but "target" and "source".
    std::vector<std::string> strays() const {
        std::vector<std::string> found;
        for (std::string const &name : namesIn(scratch_.native()))
            if (name != "target" && name != "source")
                found.push_back(name);
        return found;
    }
    PathName target() const { return PathName(scratch_.sys("target").c_str()); }
    PathName source() const { return PathName(scratch_.sys("source").c_str()); }

    std::unique_ptr<EnvGuard> env_;
    OrbPeer broker_{"127.0.0.1"};
    OrbPeer server_{"127.0.0.2"};
    ScratchDir scratch_;
};

}  // namespace

// The descriptor's table: positions 1 and 2 carry the ids 2 and 1, and an
// identity of the class becomes its proxy, loaded, since there is nothing
// to fetch.
TEST(RemoteFileClass, DescriptorRegistrationAndImage) {
    ORB_ClassDescriptor const &d = RemoteFile::_descriptor();
    EXPECT_STREQ("RemoteFile", d.name);
    EXPECT_STREQ("RemoteFile", d.key);
    ASSERT_EQ(3, d.methodCount);
    struct {
        char const *signature;
        uint32_t id;
    } const table[] = {
        {"_packObject()", 0},
        {"downLoad(PathName, FileTransferMode, openType)", 2},
        {"upLoad(PathName, FileTransferMode, openType)", 1},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(table[i].signature, d.methods[i].signature);
        EXPECT_EQ(table[i].id, d.methods[i].index);
    }
    EXPECT_EQ(1, RemoteFile::classId);
    BindingDef const *node = ORB_findClass(String("RemoteFile"));
    ASSERT_NE(nullptr, node);
    EXPECT_TRUE(node->proxyType() == typeid(RemoteFile_proxy));

    ORB_object held(fileId(900));
    ASSERT_FALSE(held.isNil());
    RemoteFile file = RemoteFile::_narrow(held);
    ASSERT_FALSE(file.isNil());
    EXPECT_EQ(ORB_proxy::LOADED, file._proxy()->loadState());
    EXPECT_TRUE(RemoteFile(fileId(900)) == file);

    // The image is one empty section of the class's name.
    HandlerGuard guard;
    PackedObject image(PackedObject::ENCODE);
    file->_packObject(image);
    EncodeStream out;
    out << image;
    EXPECT_EQ(peer::packedImage({{"RemoteFile", {}}}), out.bytes());
    DecodeStream in(peer::packedImage({{"RemoteFile", {}}}));
    PackedObject back(PackedObject::DECODE);
    in >> back;
    file->_unpackObject(back);
    EXPECT_TRUE(back.good());
    EXPECT_EQ(std::vector<int>(), guard.numbers());
    DecodeStream otherIn(peer::packedImage({{"OtherClass", {}}}));
    PackedObject other(PackedObject::DECODE);
    otherIn >> other;
    file->_unpackObject(other);
    EXPECT_FALSE(other.good());
    EXPECT_EQ(std::vector<int>{ORB_MSG_PACKED_IMAGE}, guard.numbers());
}

// Sizes around the chunk limits, with the server's chunks of 512 and of
// 65535 bytes, the end in the last data chunk or in an empty one of its
// own. The target is replaced whole, no temporary is left, and the client
// answered 0 to every chunk and 1 to the last.
TEST_F(RemoteFileTest, DownloadsAtChunkBoundaries) {
    size_t const sizes[] = {0, 1, 511, 512, 513, 65535, 65536, 200000};
    struct {
        size_t chunk;
        bool lastEmpty;
    } const shapes[] = {{512, false}, {65535, false}, {512, true}};
    RemoteFile file(fileId(1));
    ASSERT_FALSE(file.isNil());
    int requests = 0;
    for (auto const &shape : shapes)
        for (size_t size : sizes) {
            SCOPED_TRACE(std::to_string(size) + " bytes in chunks of " + std::to_string(shape.chunk) +
                         (shape.lastEmpty ? ", empty end" : ""));
            handler().clear();
            scratch_.write("target", "the old contents");
            DataPeer::Script script;
            script.file = pattern(size);
            script.chunkSize = shape.chunk;
            script.lastEmpty = shape.lastEmpty;
            DataPeer data("127.0.0.2", script);
            ASSERT_TRUE(data.ok());
            answerFileRequests(data.acceptance());

            int mode = size % 2 == 0 ? 0 : 1;
            EXPECT_EQ(0, file->downLoad(target(), mode, "w"));
            EXPECT_EQ(std::vector<int>(), numbers());
            EXPECT_TRUE(scratch_.read("target") == script.file);
            EXPECT_EQ(std::vector<std::string>(), strays());

            ASSERT_TRUE(data.waitDone());
            std::vector<uint32_t> answers = data.answers();
            ASSERT_FALSE(answers.empty());
            EXPECT_EQ(0x00010000u, answers.back());  // read by the server before it closed
            for (size_t i = 0; i + 1 < answers.size(); ++i)
                EXPECT_EQ(0u, answers[i]);

            std::vector<OrbRequest> asked = fileRequests();
            ASSERT_EQ(size_t(++requests), asked.size());
            EXPECT_TRUE(asked.back().decoded);
            EXPECT_EQ(2u, asked.back().method);  // downLoad's id
            EXPECT_TRUE(asked.back().target.className == "RemoteFile");
            EXPECT_EQ(xdrInt(mode), asked.back().argumentData());
        }
}

// The same sizes the other way: chunks of at most 512 bytes, the last one
// with code 1 (empty when the size is a multiple of 512), and the local
// file left as it was.
TEST_F(RemoteFileTest, UploadsAtChunkBoundaries) {
    size_t const sizes[] = {0, 1, 511, 512, 513, 65535, 65536, 200000};
    RemoteFile file(fileId(2));
    int requests = 0;
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        handler().clear();
        std::string contents = pattern(size);
        scratch_.write("source", contents);
        DataPeer::Script script;
        script.cue = DataPeer::RECEIVE;
        DataPeer data("127.0.0.2", script);
        ASSERT_TRUE(data.ok());
        answerFileRequests(data.acceptance());

        int mode = size % 2 == 0 ? 1 : 0;
        EXPECT_EQ(0, file->upLoad(source(), mode, "r"));
        EXPECT_EQ(std::vector<int>(), numbers());
        ASSERT_TRUE(data.waitDone());
        EXPECT_TRUE(data.received() == contents);
        std::vector<DataPeer::Chunk> chunks = data.chunks();
        ASSERT_EQ(size / 512 + 1, chunks.size());
        for (size_t i = 0; i < chunks.size(); ++i) {
            EXPECT_EQ(i + 1 == chunks.size() ? 1u : 0u, chunks[i].code) << i;
            EXPECT_EQ(i + 1 == chunks.size() ? size % 512 : 512u, chunks[i].count) << i;
        }
        EXPECT_TRUE(scratch_.read("source") == contents);

        std::vector<OrbRequest> asked = fileRequests();
        ASSERT_EQ(size_t(++requests), asked.size());
        EXPECT_EQ(1u, asked.back().method);  // upLoad's id
        EXPECT_EQ(xdrInt(mode), asked.back().argumentData());
    }
}

// Every way a download can fail leaves the target exactly as it was (or
// absent when it was absent) and takes the receiving file away.
TEST_F(RemoteFileTest, FailedDownloadsKeepTheTarget) {
    std::string const file = pattern(3000);
    struct Case {
        char const *name;
        DataPeer::Cue cue;
        size_t failAfter;
        char const *dataHost;  // where the data server listens
        int result;            // the file request's result
        int mode;
        char const *timeout;   // the server's, in ms; null: the fixture's
        std::vector<int> expected;
        bool connects;
    };
    std::vector<Case> const cases = {
        {"sender failure", DataPeer::SENDER_FAILURE, 1024, "127.0.0.2", 0, 0, nullptr, {ORB_MSG_MARSHAL}, true},
        {"unknown code", DataPeer::UNKNOWN_CODE, 512, "127.0.0.2", 0, 1, nullptr, {ORB_MSG_MARSHAL}, true},
        {"broken mid-file", DataPeer::BREAK_MID_FILE, 1536, "127.0.0.2", 0, 0, nullptr,
         {CONNECTION_RESET, ORB_MSG_DATA_CONNECTION}, true},
        {"stalled", DataPeer::STALL, 512, "127.0.0.2", 0, 0, "200", {TIMED_OUT, ORB_MSG_DATA_CONNECTION}, true},
        {"endless empty chunks", DataPeer::ENDLESS_EMPTY, 512, "127.0.0.2", 0, 0, "200", {ORB_MSG_TIMED_OUT},
         true},
        {"foreign data address", DataPeer::SEND, 0, "127.0.0.3", 0, 0, nullptr, {ORB_MSG_FOREIGN_DATA_ADDRESS},
         false},
        {"request refused", DataPeer::SEND, 0, "127.0.0.2", 3, 0, nullptr, {ORB_MSG_FILE_FAILED}, false},
        {"no filter for the mode", DataPeer::SEND, 0, "127.0.0.2", 0, 2, nullptr, {}, true},
    };
    RemoteFile remote(fileId(3));
    for (Case const &c : cases)
        for (bool existed : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (existed ? "" : ", no target before"));
            handler().clear();
            if (existed)
                scratch_.write("target", "the old contents");
            else
                ::unlink(scratch_.path("target").c_str());
            serverTimeout(c.timeout != nullptr ? c.timeout : "5000");
            DataPeer::Script script;
            script.cue = c.cue;
            script.file = file;
            script.failAfter = c.failAfter;
            DataPeer data(c.dataHost, script);
            ASSERT_TRUE(data.ok());
            answerFileRequests(c.result == 0 ? data.acceptance() : xdrInt(c.result));

            EXPECT_EQ(-1, remote->downLoad(target(), c.mode, "w"));
            EXPECT_EQ(c.expected, numbers());
            if (c.expected == std::vector<int>{ORB_MSG_FOREIGN_DATA_ADDRESS}) {
                EXPECT_STREQ("Data address on 127.0.0.3 refused: the file request was answered from 127.0.0.2.",
                             messageText(0));
            }
            EXPECT_EQ(existed, scratch_.exists("target"));
            if (existed) {
                EXPECT_EQ("the old contents", scratch_.read("target"));
            }
            EXPECT_EQ(std::vector<std::string>(), strays());
            // A connection made is counted once the server took it.
            if (c.connects) {
                EXPECT_TRUE(data.waitDone());
            }
            EXPECT_EQ(c.connects ? 1 : 0, data.connections());
        }
}

// A close hook that fails the transfer after every byte arrived: the target
// stays, and the hook was told the transfer itself had succeeded.
TEST_F(RemoteFileTest, CloseHookCanStillFailTheDownload) {
    RefusingFile *proxy = new RefusingFile(fileId(4));
    RemoteFile remote(proxy);
    scratch_.write("target", "the old contents");
    DataPeer::Script script;
    script.file = pattern(1500);
    DataPeer data("127.0.0.2", script);
    ASSERT_TRUE(data.ok());
    answerFileRequests(data.acceptance());
    EXPECT_EQ(-1, remote->downLoad(target(), 0, "w"));
    EXPECT_EQ(1, proxy->closedWith);
    EXPECT_EQ("the old contents", scratch_.read("target"));
    EXPECT_EQ(std::vector<std::string>(), strays());
}

// The new file keeps the mode of the one it replaces; without one it has
// what a plain create gives under the umask.
TEST_F(RemoteFileTest, DownloadKeepsTheTargetsMode) {
    RemoteFile remote(fileId(5));
    mode_t mask = ::umask(022);
    ::umask(mask);
    for (bool existed : {true, false}) {
        SCOPED_TRACE(existed);
        ::unlink(scratch_.path("target").c_str());
        if (existed) {
            scratch_.write("target", "old");
            ASSERT_EQ(0, ::chmod(scratch_.path("target").c_str(), 0751));
        }
        DataPeer::Script script;
        script.file = "new contents";
        DataPeer data("127.0.0.2", script);
        ASSERT_TRUE(data.ok());
        answerFileRequests(data.acceptance());
        EXPECT_EQ(0, remote->downLoad(target(), 0, "w"));
        struct stat st;
        ASSERT_EQ(0, ::stat(scratch_.path("target").c_str(), &st));
        EXPECT_EQ(existed ? 0751u : (0666u & ~mask), st.st_mode & 07777);
        EXPECT_EQ("new contents", scratch_.read("target"));
    }
}

// A data address whose listener takes no more connections (its queue is
// full, so the kernel drops the connect's handshake): the connect is given
// the server's time-out.
TEST_F(RemoteFileTest, ConnectEndsInTheTimeOut) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ::sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7f000002);
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<::sockaddr *>(&a), sizeof a));
    ASSERT_EQ(0, ::listen(listener, 0));
    uint16_t port = peer::portOf(listener);
    a.sin_port = htons(port);
    int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(0, ::connect(filler, reinterpret_cast<::sockaddr *>(&a), sizeof a));  // the one place
    int waiting = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(waiting, reinterpret_cast<::sockaddr *>(&a), sizeof a);  // dropped, as ours will be

    serverTimeout("200");
    answerFileRequests(xdrInt(0) + peer::addrDescriptor(0x7f000002, port));
    scratch_.write("target", "kept");
    RemoteFile remote(fileId(9));
    EXPECT_EQ(-1, remote->downLoad(target(), 0, "w"));
    EXPECT_EQ((std::vector<int>{TIMED_OUT, ORB_MSG_DATA_CONNECTION}), numbers());
    EXPECT_EQ("kept", scratch_.read("target"));
    EXPECT_EQ(std::vector<std::string>(), strays());
    // Only the filler ever got through: the time-out was the connect's.
    ::close(waiting);
    int through = 0;
    ::fcntl(listener, F_SETFL, O_NONBLOCK);
    for (int c; (c = ::accept(listener, nullptr, nullptr)) >= 0; ++through)
        ::close(c);
    EXPECT_EQ(1, through);
    ::close(filler);
    ::close(listener);
}

// The file request may travel by datagram: the data address is then held
// against the host of that connection.
TEST_F(RemoteFileTest, FileRequestOverUdp) {
    ORB_admin::destroy();
    Bytes descriptor = xdrInt(0) + serverDescriptor("udp");
    broker_.onMethod("Broker", GET_IMP_BY_ID, [descriptor](OrbRequest const &) { return descriptor; });
    ASSERT_EQ(0, ORB_admin::instance()->init());
    RemoteFile remote(fileId(10));
    for (char const *host : {"127.0.0.2", "127.0.0.3"}) {
        SCOPED_TRACE(host);
        handler().clear();
        scratch_.write("target", "old");
        DataPeer::Script script;
        script.file = pattern(2000);
        DataPeer data(host, script);
        ASSERT_TRUE(data.ok());
        answerFileRequests(data.acceptance());
        bool same = std::string(host) == "127.0.0.2";
        EXPECT_EQ(same ? 0 : -1, remote->downLoad(target(), 0, "w"));
        EXPECT_EQ(same ? std::vector<int>() : std::vector<int>{ORB_MSG_FOREIGN_DATA_ADDRESS}, numbers());
        EXPECT_TRUE(scratch_.read("target") == (same ? script.file : std::string("old")));
        ASSERT_FALSE(fileRequests().empty());
        EXPECT_TRUE(fileRequests().back().udp);
    }
}

// A read-only target is not replaced, even by a process that could write
// it: on the original platform its attribute forbids it to anyone.
TEST_F(RemoteFileTest, ReadOnlyTargetIsNotReplaced) {
    RemoteFile remote(fileId(8));
    scratch_.write("target", "kept");
    ASSERT_EQ(0, ::chmod(scratch_.path("target").c_str(), 0444));
    DataPeer::Script script;
    script.file = "new contents";
    DataPeer data("127.0.0.2", script);
    ASSERT_TRUE(data.ok());
    answerFileRequests(data.acceptance());
    EXPECT_EQ(-1, remote->downLoad(target(), 0, "w"));
    EXPECT_TRUE(hasMessage(GEN_MSG_NO_DOWNLOAD_FILE));
    EXPECT_EQ("kept", scratch_.read("target"));
    EXPECT_EQ(std::vector<std::string>(), strays());
}

// The local file is always opened without line-end translation.
TEST(RemoteFileState, OpenModeGetsABinaryFlag) {
    struct {
        char const *given;
        char const *used;
    } const cases[] = {{"r", "rb"}, {"w", "wb"}, {"wb", "wb"}, {"r+b", "r+b"}, {"", "b"}, {nullptr, "b"}};
    for (auto const &c : cases) {
        SCOPED_TRACE(c.given != nullptr ? c.given : "null");
        RemoteFile_proxy::AbstractFtpState state(PathName("f.txt"), c.given);
        EXPECT_STREQ(c.used, state.mode());
    }
}

// Local files that cannot be had end the transfer before anything is
// asked of the server.
TEST_F(RemoteFileTest, LocalFilesThatCannotBeOpened) {
    RemoteFile remote(fileId(6));
    PathName nowhere(scratch_.sys("no/such/folder/f").c_str());
    EXPECT_EQ(-1, remote->downLoad(nowhere, 0, "w"));
    EXPECT_TRUE(hasMessage(GEN_MSG_NO_DOWNLOAD_FILE));
    handler().clear();
    EXPECT_EQ(-1, remote->upLoad(source(), 0, "r"));  // there is no source
    EXPECT_TRUE(hasMessage(GEN_MSG_NO_UPLOAD_FILE));
    EXPECT_TRUE(fileRequests().empty());
    EXPECT_EQ(std::vector<std::string>(), strays());
}

// A server that never acknowledges an upload's end, or never answers at
// all, is given up after its time-out; one that says it has all before the
// file's end went has a cut file, which is no success.
TEST_F(RemoteFileTest, UploadsEndInTheTimeOut) {
    struct {
        char const *name;
        DataPeer::Cue cue;
        std::vector<int> expected;
    } const cases[] = {
        {"end never acknowledged", DataPeer::NEVER_ACK_END, {ORB_MSG_TIMED_OUT}},
        {"no answer at all", DataPeer::RECEIVE_STALL, {TIMED_OUT, ORB_MSG_DATA_CONNECTION}},
        {"all there before the end went", DataPeer::EARLY_END, {ORB_MSG_DATA_CONNECTION}},
    };
    RemoteFile remote(fileId(7));
    serverTimeout("200");
    scratch_.write("source", pattern(1000));
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        DataPeer::Script script;
        script.cue = c.cue;
        DataPeer data("127.0.0.2", script);
        ASSERT_TRUE(data.ok());
        answerFileRequests(data.acceptance());
        EXPECT_EQ(-1, remote->upLoad(source(), 0, "r"));
        EXPECT_EQ(c.expected, numbers());
        ASSERT_TRUE(data.waitDone());
        EXPECT_FALSE(data.chunks().empty());
    }
}

// A server that sends more than the caller's bound, or never stops: the
// transfer ends just past the bound, with the target as it was and the
// receiving file gone; a file of exactly the bound's size arrives.
TEST_F(RemoteFileTest, DownloadStopsPastItsBound) {
    long const limit = 200000;
    struct {
        char const *name;
        DataPeer::Cue cue;
        size_t size;
        int result;
        std::vector<int> expected;
    } const cases[] = {
        {"exactly the bound", DataPeer::SEND, size_t(limit), 0, {}},
        {"one byte more", DataPeer::SEND, size_t(limit) + 1, -1, {GEN_MSG_DOWNLOAD_TOO_LONG}},
        {"endless", DataPeer::ENDLESS, 0, -1, {GEN_MSG_DOWNLOAD_TOO_LONG}},
    };
    RemoteFile remote(fileId(11));
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        scratch_.write("target", "the old contents");
        DataPeer::Script script;
        script.cue = c.cue;
        script.file = pattern(c.size);
        script.chunkSize = 65535;
        DataPeer data("127.0.0.2", script);
        ASSERT_TRUE(data.ok());
        answerFileRequests(data.acceptance());
        EXPECT_EQ(c.result, remote->downLoad(target(), 0, "w", limit));
        EXPECT_EQ(c.expected, numbers());
        EXPECT_TRUE(scratch_.read("target") == (c.result == 0 ? script.file : std::string("the old contents")));
        EXPECT_EQ(std::vector<std::string>(), strays());
        EXPECT_TRUE(data.waitDone());
    }
}

// Another user who can write the folder swaps the receiving file, once it
// exists, for a link to one of the user's files or for a file of his own.
// The bytes still go only to the file the download created, and the name,
// no longer that file, does not take the target's place.
TEST_F(RemoteFileTest, SwappedReceivingFileIsNeitherWrittenNorPutInPlace) {
    RemoteFile remote(fileId(12));
    for (bool asLink : {true, false}) {
        SCOPED_TRACE(asLink ? "a link to the user's file" : "a file of the other user's");
        handler().clear();
        scratch_.write("target", "the old contents");
        std::string victim = scratch_.write("victim", "the user's own file");
        DataPeer::Script script;
        script.file = pattern(3000);
        std::string swapped;
        script.afterFirstAnswer = [&] {
            for (std::string const &name : strays())
                if (name.compare(0, 3, "ftp") == 0)
                    swapped = name;
            std::string at = scratch_.path(swapped);
            ::unlink(at.c_str());
            if (asLink) {
                EXPECT_EQ(0, ::symlink(victim.c_str(), at.c_str()));
            } else {
                scratch_.write(swapped, "planted");
            }
        };
        DataPeer data("127.0.0.2", script);
        ASSERT_TRUE(data.ok());
        answerFileRequests(data.acceptance());
        EXPECT_EQ(-1, remote->downLoad(target(), 0, "w"));
        EXPECT_EQ(std::vector<int>{GEN_MSG_NOT_OWN_FILE}, numbers());
        EXPECT_FALSE(swapped.empty());
        EXPECT_EQ("the user's own file", scratch_.read("victim"));
        EXPECT_EQ("the old contents", scratch_.read("target"));
        ::unlink(victim.c_str());
        EXPECT_EQ(std::vector<std::string>(), strays());
    }
}

// A download into a fresh scratch file goes straight into the file its
// exclusive creation made, through that descriptor: no second file is made
// and nothing takes its place. Another user who swaps its name for a link
// to one of the user's files meanwhile steers no byte there, and the bytes
// read back are the ones received.
TEST_F(RemoteFileTest, DownloadIntoAScratchFileWritesOnlyThatFile) {
    std::string temp = scratch_.path("tmp");
    ASSERT_EQ(0, ::mkdir(temp.c_str(), 0777));
    env_->set("TMP", temp.c_str());
    RemoteFile remote(fileId(15));
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap ? "name swapped for a link" : "name kept");
        handler().clear();
        std::string victim = scratch_.write("victim", "the user's own file");
        PathName file = makeTempFile();
        ASSERT_STRNE("", file.baseName());
        std::string const at = platform::nativePath(file.fullPath());
        struct stat made;
        ASSERT_EQ(0, ::lstat(at.c_str(), &made));
        DataPeer::Script script;
        for (int line = 0; line < 200; ++line)
            script.file += "Vy_line" + std::to_string(line) + "=value\n";
        std::vector<std::string> during;
        script.afterFirstAnswer = [&] {
            during = namesIn(temp);
            if (swap) {
                ::unlink(at.c_str());
                EXPECT_EQ(0, ::symlink(victim.c_str(), at.c_str()));
            }
        };
        DataPeer data("127.0.0.2", script);
        ASSERT_TRUE(data.ok());
        answerFileRequests(data.acceptance());
        EXPECT_EQ(0, remote->downLoad(file, 0, "w", TEXT_FILE_LIMIT));
        EXPECT_EQ(std::vector<int>(), numbers());
        EXPECT_EQ(1u, during.size());
        EXPECT_EQ("the user's own file", scratch_.read("victim"));
        String text;
        EXPECT_EQ(0, readTextFile(file, text));
        EXPECT_TRUE(script.file == text.chars());
        struct stat now;
        ASSERT_EQ(0, ::lstat(at.c_str(), &now));
        EXPECT_EQ(!swap, made.st_ino == now.st_ino);
        EXPECT_EQ(0, removeFile(file));
        EXPECT_EQ(std::vector<std::string>(), namesIn(temp));
        EXPECT_TRUE(data.waitDone());
        ::unlink(victim.c_str());
    }
}

// A target the user may write in a folder he may not: the bytes arrive in
// the temporary folder and are then copied into the target, which keeps
// its mode; nothing is left in either folder.
TEST_F(RemoteFileTest, WritableTargetInAFolderThatCannotBeWritten) {
    std::string folder = scratch_.write("ro/target", "the old contents");
    folder = folder.substr(0, folder.rfind('/'));
    ASSERT_EQ(0, ::chmod((folder + "/target").c_str(), 0666));
    ASSERT_EQ(0, ::chmod(folder.c_str(), 0555));
    std::string temp = scratch_.path("tmp");
    ASSERT_EQ(0, ::mkdir(temp.c_str(), 0777));
    ASSERT_EQ(0, ::chmod(temp.c_str(), 0777));
    env_->set("TMP", temp.c_str());
    DataPeer::Script script;
    script.file = pattern(70000);
    DataPeer data("127.0.0.2", script);
    ASSERT_TRUE(data.ok());
    answerFileRequests(data.acceptance());
    RemoteFile remote(fileId(13));
    PathName inReadOnly(scratch_.sys("ro/target").c_str());
    EXPECT_EXIT(runUnprivileged([&] {
                    int result = remote->downLoad(inReadOnly, 0, "w");
                    if (result != 0)
                        return "download failed: " + std::to_string(numbers().empty() ? 0 : numbers().back());
                    if (scratch_.read("ro/target") != script.file)
                        return std::string("the target does not hold the file");
                    if (namesIn(folder) != std::vector<std::string>{"target"} || !namesIn(temp).empty())
                        return std::string("a temporary file stayed");
                    struct stat st;
                    if (::stat((folder + "/target").c_str(), &st) != 0 || (st.st_mode & 07777) != 0666)
                        return std::string("the target's mode changed");
                    return std::string();
                }),
                ::testing::ExitedWithCode(0), "");
}

// SIGINT, SIGTERM or SIGHUP while a download runs: the process ends by the
// signal, as it would have, and leaves neither the temporary file the
// download goes to nor the file receiving the bytes.
TEST_F(RemoteFileTest, SignalsDuringADownloadLeaveNoTemporaryFile) {
    std::string temp = scratch_.path("tmp");
    ASSERT_EQ(0, ::mkdir(temp.c_str(), 0777));
    env_->set("TMP", temp.c_str());
    RemoteFile remote(fileId(14));
    // A scratch file receives the bytes itself; a file of the user's gets
    // them in a file beside it, which goes while the user's file stays.
    for (bool scratch : {true, false}) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(signal);
            SCOPED_TRACE(scratch ? "into a scratch file" : "into a file of the user's");
            std::string const kept = scratch ? "" : "target";
            if (!scratch) {
                std::FILE *f = std::fopen((temp + "/" + kept).c_str(), "w");
                ASSERT_NE(nullptr, f);
                std::fclose(f);
            }
            std::atomic<pid_t> child{0};
            std::vector<std::string> during;
            DataPeer::Script script;
            script.cue = DataPeer::STALL;  // the download then waits for the rest
            script.file = pattern(3000);
            script.failAfter = 1024;
            script.afterFirstAnswer = [&] {
                while (child.load() == 0) {
                }
                during = namesIn(temp);
                ::kill(child.load(), signal);
            };
            DataPeer data("127.0.0.2", script);
            ASSERT_TRUE(data.ok());
            answerFileRequests(data.acceptance());
            std::fflush(nullptr);
            pid_t pid = ::fork();
            ASSERT_NE(-1, pid);
            if (pid == 0) {
                PathName file = scratch ? makeTempFile() : PathName(scratch_.sys("tmp/" + kept).c_str());
                int result = file.fileName().length() == 0 ? -1 : remote->downLoad(file, 0, "w");
                ::_exit(result == 0 ? 0 : 1);
            }
            child = pid;
            int status = 0;
            ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(signal, WTERMSIG(status));
            // The download's own file, and the one beside a file of the user's.
            EXPECT_EQ(scratch ? 1u : 2u, during.size());
            EXPECT_EQ(scratch ? std::vector<std::string>() : std::vector<std::string>{kept}, namesIn(temp));
            EXPECT_TRUE(data.waitDone());
            if (!scratch) ::unlink((temp + "/" + kept).c_str());
        }
    }
}
