/*
 * Pins down the wire form, reply handling and error reports of the file, image and name service
 * requests. Bodies are encoded and compared byte for byte, hand-made replies are decoded into
 * request objects, and invoke or connection runs against a scripted router whose status and server
 * record decide the outcome. Messages land in the fixture's handler and connection requests in the
 * router's asked list; both accumulate, so a test clears them where a later check needs a fresh
 * list.
 */
#include "orb/adminreq.h"

#include "orb/args.h"
#include "orb/classdesc.h"
#include "orb/memrec.h"
#include "orb/orbmsgs.h"
#include "orb/proxy.h"
#include "tests/support/fakeclass.h"
#include "tests/support/handler.h"
#include "tests/support/router.h"
#include "tests/support/wire.h"
#include "tests/support/xdrbytes.h"

#include "ipc/addr.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The last test depends on this table: its call is built with method 1 and must reach the router
// as method 2.
ORB_ClassDescriptor const fileClass = fake::classOf("RemoteFile", "RemoteFileKey", fake::SWAPPED_METHODS);

// The 4 after the class name is what implem() answers and shows up in the router's notes; the
// final 0 is extra().
OBID const fileId(0x00020003u, 0x7f000001u, 0x5f000001u, "RemoteFileKey", 4, 0);

// A sockaddr_in as a broker sends it: family bytes in its own order, then
// port and address in network order, then zeros.
Bytes inetBytes(unsigned short port, unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
    // Port 7000 is 0x1B58, so the shift gives 0x1B and the cast drops the high byte to leave 0x58.
    Bytes raw = {2, 0, static_cast<unsigned char>(port >> 8), static_cast<unsigned char>(port), a, b, c, d};
    raw.resize(16, 0);
    return raw;
}

// The servers of these tests answer by name; each connection asked for is
// noted by class name, implementation, method and host.
class NamedServers : public ScriptedRouter {
public:
    // The note ends with the host, so a request that names none leaves a trailing blank, as in
    // "RemoteFileKey 4 2 ".
    NamedServers() {
        lookUpConnection = true;
        describe = [](OBID const &target, uint32_t method, String const &host) {
            return std::string(target.className()) + " " + std::to_string(target.implem()) + " " +
                   std::to_string(method) + " " + static_cast<char const *>(host);
        };
    }
};

}  // namespace

class AdminRequestTest : public HandlerTest {};

TEST_F(AdminRequestTest, FileRequestBodyByteForByte) {
    struct {
        char const *name;
        int direction;
        int mode;
        uint32_t method;
    } cases[] = {
        {"download", 0, 1, 2},
        {"upload", 1, 0, 1},
        {"any other direction uploads", -5, 3, 1},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Direction 0 selects method 2 and the other values tried select method 1, so -5 is an
        // upload. The mode is passed through as given, 3 included.
        FileRequest request(fileId, c.direction, c.mode);
        uint32_t state = 99;
        EXPECT_EQ(xdrInt(2) + obidBytes(fileId) + words({c.method}) + xdrCounted(xdrRecord(xdrInt(c.mode))),
                  encoded(request, &state));
        EXPECT_EQ(0u, state);
    }
    EXPECT_EQ(0, messageCount());
}

TEST_F(AdminRequestTest, FileRequestReplyTable) {
    Bytes address = xdrInt(2) + xdrCounted(inetBytes(7000, 127, 0, 0, 1));
    struct {
        char const *name;
        Bytes wire;
        bool good;
        // Result 0 means accepted. The 3 in the refusals gives 0 here, although such a reply is
        // good and counts as answered; an address that comes with it is not kept.
        int accepted;
        bool hasAddress;
    } cases[] = {
        {"accepted with an address", xdrCounted(xdrRecord(xdrInt(0) + address)), true, 1, true},
        {"refused without an address", xdrCounted(xdrRecord(xdrInt(3))), true, 0, false},
        {"refused with an address", xdrCounted(xdrRecord(xdrInt(3) + address)), true, 0, false},
        {"accepted, address missing", xdrCounted(xdrRecord(xdrInt(0))), false, 0, false},
        {"accepted, address of 111 bytes", xdrCounted(xdrRecord(xdrInt(0) + xdrInt(2) + xdrCounted(Bytes(111, 0)))),
         false, 0, false},
        {"no result", xdrCounted(xdrRecord(Bytes())), false, 0, false},
        {"nothing", Bytes(), false, 0, false},
        {"huge count", words({0xFFFFFFF0u}), false, 0, false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        FileRequest request(fileId, 0, 1);
        DecodeStream in(c.wire);
        in >> request;
        EXPECT_EQ(c.good, in.good());
        EXPECT_EQ(c.good ? 1 : 0, request.answered());
        EXPECT_EQ(c.accepted, request.accepted());
        if (c.hasAddress) {
            EXPECT_TRUE(request.dataAddress() == INET_Addr(7000, "127.0.0.1"));
        } else {
            EXPECT_TRUE(request.dataAddress() == Addr::any);
        }
        // A reply that fails to decode is reported once, as bad arguments, whatever broke it; a
        // refusal is not reported at all.
        EXPECT_EQ(c.good ? std::vector<int>{} : std::vector<int>{ORB_MSG_ARGUMENTS}, numbers());
    }
}

TEST_F(AdminRequestTest, FileRequestReportNamesDirectionAndTarget) {
    NamedServers router;
    router.server.id = 4;
    router.server.name = "fileserver";
    router.server.host = "delta";
    router.status = AbstractRequest::NOT_SENT;
    FileRequest download(fileId, 0, 1);
    EXPECT_EQ(-1, download.invoke(0));
    // The cause comes first, then the request's own line saying what failed. After NO_REPLY
    // further down there is only the cause.
    EXPECT_EQ((std::vector<int>{ORB_MSG_NOT_SENT, ORB_MSG_FILE_FAILED}), numbers());
    EXPECT_STREQ("Cannot send request to fileserver on delta.", messageText(0));
    std::string expected = "File download for '" + std::string(fileId.asString()) + "' failed.";
    EXPECT_STREQ(expected.c_str(), messageText(1));
    EXPECT_EQ((std::vector<std::string>{"RemoteFileKey 4 2 "}), router.asked);

    handler().clear();
    router.asked.clear();
    FileRequest upload(fileId, 1, 1);
    router.status = AbstractRequest::NO_REPLY;
    EXPECT_EQ(-1, upload.invoke(0));
    EXPECT_EQ((std::vector<int>{ORB_MSG_NO_REPLY}), numbers());
    EXPECT_EQ((std::vector<std::string>{"RemoteFileKey 4 1 "}), router.asked);
}

TEST_F(AdminRequestTest, ImageRequestIsMethodZeroAndFillsTheImage) {
    PackedObject image(PackedObject::DECODE);
    ImageRequest request(fileId, fileClass, &image);
    // Kind 1, target, method 0 and class name are followed by an empty record, since the image is
    // a result and nothing is sent for it.
    EXPECT_EQ(xdrInt(1) + obidBytes(fileId) + words({0}) + xdrText("RemoteFileKey") + xdrCounted(xdrRecord(Bytes())),
              encoded(request));

    // The one result is the image, carried as counted bytes inside the
    // result record.
    Bytes imageBytes = xdrRecord(xdrText("RemoteFileKey") + xdrInt(17));
    DecodeStream in(xdrCounted(xdrRecord(xdrCounted(imageBytes))));
    in >> request;
    ASSERT_TRUE(in.good());
    EXPECT_EQ(1, request.answered());
    // Stops the test unless the record is found, because the read below takes its int from that
    // record.
    ASSERT_EQ(0, image.findRecord("RemoteFileKey") == 1 ? 0 : -1);
    int value = 0;
    image >> value;
    EXPECT_EQ(17, value);
    EXPECT_EQ(0, messageCount());

    NamedServers router;
    router.status = AbstractRequest::NOT_SENT;
    // The request is used again after a good reply. Its failure is reported by class name,
    // RemoteFile, and not by the key RemoteFileKey.
    EXPECT_EQ(-1, request.invoke(0));
    EXPECT_EQ((std::vector<int>{ORB_MSG_NOT_SENT, ORB_MSG_IMAGE_FAILED}), numbers());
    EXPECT_STREQ("Image request for RemoteFile failed.", messageText(1));
}

TEST_F(AdminRequestTest, NameServiceRequestForAKnownServer) {
    NamedServers router;
    router.server.id = 12;
    router.server.name = "nameserver";
    router.server.host = "epsilon";
    String name("Corporate");
    String answer("preset");
    // Direction 2 marks a result and 1 an input, so only the name goes into the encoded body,
    // although the answer stands first in the array.
    ORB_Arg<String> answerArg(2), nameArg(1);
    answerArg.value = &answer;
    nameArg.value = &name;
    ORB_AbstractArgument *array[] = {&answerArg, &nameArg, nullptr};
    // With flags 0 the list leaves the values alone, which it must, as both are locals of the
    // test.
    ORB_Args args(array, 0);

    NameServiceRequest request("nameserver", "Corporate", args);
    EXPECT_EQ(1, request.known());
    EXPECT_STREQ("epsilon", request.host());
    EXPECT_STREQ("NameRequest", request.target().className());
    EXPECT_EQ(12u, request.target().implem());
    EXPECT_EQ(0u, request.target().extra());
    // The kind and one counted block: no target, no method, no class.
    EXPECT_EQ(xdrInt(3) + xdrCounted(xdrRecord(xdrText("Corporate"))), encoded(request));
    request.connection();
    EXPECT_EQ((std::vector<std::string>{"NameRequest 12 0 epsilon"}), router.asked);

    DecodeStream in(xdrCounted(xdrRecord(xdrText("Corporate:0000"))));
    in >> request;
    EXPECT_TRUE(in.good());
    EXPECT_STREQ("Corporate:0000", answer);

    // The text claims 20 bytes and none follow, so decoding fails and answered() is 0 even though
    // the reply before it was good.
    DecodeStream shortReply(xdrCounted(xdrRecord(words({20}))));
    shortReply >> request;
    EXPECT_FALSE(shortReply.good());
    EXPECT_EQ(0, request.answered());
    EXPECT_EQ((std::vector<int>{ORB_MSG_ARGUMENTS}), numbers());

    handler().clear();
    router.status = AbstractRequest::TIMED_OUT;
    // Set after the request was built, yet the message quotes 1500, so the timeout is not fixed at
    // construction.
    router.server.timeoutMs = 1500;
    EXPECT_EQ(-1, request.invoke(0));
    EXPECT_EQ((std::vector<int>{ORB_MSG_TIMED_OUT}), numbers());
    EXPECT_STREQ("No reply from nameserver on epsilon within 1500 ms.", messageText(0));
}

TEST_F(AdminRequestTest, NameServiceRequestForAnUnknownServerSendsNothing) {
    NamedServers router;
    router.server.name = "nameserver";
    String answer("preset");
    // Direction 3 is both sent and read, so the checks below would catch a value leaking out as
    // well as one being overwritten.
    ORB_Arg<String> answerArg(3);
    answerArg.value = &answer;
    ORB_AbstractArgument *array[] = {&answerArg, nullptr};
    ORB_Args args(array, 0);

    NameServiceRequest request("elsewhere", "Project", args);
    EXPECT_EQ(0, request.known());
    EXPECT_TRUE(request.target().isNil());
    EXPECT_EQ(nullptr, request.connection());
    EXPECT_TRUE(router.asked.empty());
    EXPECT_EQ(xdrInt(3), encoded(request));
    // A well-formed reply is still ignored: without a known server the argument keeps "preset".
    DecodeStream in(xdrCounted(xdrRecord(xdrText("x"))));
    in >> request;
    EXPECT_STREQ("preset", answer);

    EXPECT_EQ(-1, request.invoke(0));
    EXPECT_EQ((std::vector<int>{ORB_MSG_NO_CONNECTION, ORB_MSG_NAME_SERVICE_FAILED}), numbers());
    EXPECT_STREQ("Name service request for Project failed.", messageText(1));
}

TEST_F(AdminRequestTest, TargetDeletedOnTheServerIsNotCalled) {
    NamedServers router;
    ORB_AbstractArgument *array[] = {nullptr};
    ORB_Args args(array, 0);
    ORB_Request call(fileId, fileClass, 1, args);
    FileRequest file(fileId, 0, 1);
    std::string text(fileId.asString());

    // The proxy is made after both requests and handed to neither, so the deleted state must be
    // found through fileId when connection() runs. It has to stay alive until the last
    // connection() call.
    ORB_proxy *proxy = new ORB_proxy(fileId, ORB_proxy::DELETED);
    for (AbstractRequest *request : {static_cast<AbstractRequest *>(&call), static_cast<AbstractRequest *>(&file)}) {
        handler().clear();
        EXPECT_EQ(nullptr, request->connection());
        EXPECT_EQ((std::vector<int>{ORB_MSG_OBJECT_DELETED, ORB_MSG_BAD_IDENTITY}), numbers());
        EXPECT_STREQ(("Object '" + text + "' deleted.").c_str(), messageText(0));
    }
    EXPECT_TRUE(router.asked.empty());

    // Any other state goes on to the target's implementation.
    handler().clear();
    proxy->setLoadState(ORB_proxy::NOT_LOADED);
    call.connection();
    EXPECT_EQ((std::vector<std::string>{"RemoteFileKey 4 2 "}), router.asked);
    EXPECT_EQ(0, messageCount());
    delete proxy;
}
