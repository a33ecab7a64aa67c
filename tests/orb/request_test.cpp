/*
 * Builds method-call requests and reply headers, compares their wire bytes exactly, and feeds both
 * good and malformed bytes back through decoding. A request goes out as its kind, object id,
 * method id, class key and a counted record of arguments; its results come back as another counted
 * record and land in the variables the arguments point to. The invoke tests replace the network
 * with a ScriptedRouter, whose exchange function plays the server and returns a status. Failures
 * show up in two places that are checked together: the state or return value, and the message
 * numbers gathered by the handler of the fixture.
 */
#include "orb/request.h"

#include "orb/args.h"
#include "orb/classdesc.h"
#include "orb/memrec.h"
#include "orb/orbmsgs.h"
#include "tests/support/fakeclass.h"
#include "tests/support/handler.h"
#include "tests/support/router.h"
#include "tests/support/wire.h"
#include "tests/support/xdrbytes.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Here a method's position and the id in its entry agree: 1 sends 1 and 2 sends 2. Position 3 is
// outside the table, which one test below relies on.
ORB_ClassDescriptor const widgetClass = fake::classOf("Widget", "WidgetKey", fake::RESIZE_METHODS);
// A table whose entries carry ids other than their positions.
ORB_ClassDescriptor const swappedClass = fake::classOf("Swapped", "SwappedKey", fake::SWAPPED_METHODS);

OBID const widgetId(0x00010002u, 0x7f000001u, 0x5f000000u, "WidgetKey", 9, 0);

// A sent int that fails its stream on cue and notes whether handles would
// travel with their images.
class ProbeArg : public ORB_AbstractArgument {
public:
    // The direction decides which way the argument travels: 1 is sent, 2 is read back as a result,
    // 3 does both.
    explicit ProbeArg(int direction) : ORB_AbstractArgument(direction) {}
    // Notes the stream's setting before the failure branch, so a write that fails leaves an entry
    // too. One entry per write also lets a test count how often the argument was encoded.
    void write(ORB_ostream &out) override {
        carried.push_back(out.carriesObjects());
        if (fail)
            out.setState(ORB_streamBase::CODING_FAILED);
        else
            out << 5;
    }
    // Takes one int off the stream and drops it. The results must therefore hold an int for the
    // probe, or decoding fails and the request stays unanswered.
    void read(ORB_istream &in) override {
        int value = 0;
        in >> value;
    }
    // Nothing to free: read keeps no storage.
    void release() override {}

    // May be switched between two encodings of the same request, since write looks at it afresh
    // each time.
    bool fail = false;
    std::vector<int> carried;
};

}  // namespace

// Adds nothing to HandlerTest; it gives these tests a suite name of their own while they use its
// message helpers.
class RequestTest : public HandlerTest {};

// Pins the whole body. The result argument comes first in the array but has direction 2, so it
// adds no bytes; width and label follow in array order.
TEST_F(RequestTest, MethodCallBodyByteForByte) {
    int width = 640;
    String label("wide");
    int result = 0;
    ORB_Arg<int> resultArg(2), widthArg(1);
    ORB_Arg<String> labelArg(1);
    resultArg.value = &result;
    widthArg.value = &width;
    labelArg.value = &label;
    // The null pointer ends the list; ORB_Args is given no count.
    ORB_AbstractArgument *withParams[] = {&resultArg, &widthArg, &labelArg, nullptr};
    ORB_AbstractArgument *resultOnly[] = {&resultArg, nullptr};
    ORB_Args params(withParams, 0), none(resultOnly, 0);

    // Here method is a position in the class table, while id is the number expected on the wire.
    // For swappedClass they differ: position 1 sends id 2 and position 2 sends id 1.
    struct {
        char const *name;
        ORB_ClassDescriptor const *cls;
        int method;
        ORB_Args *args;
        uint32_t id;
        Bytes sent;
    } cases[] = {
        {"parameters in order", &widgetClass, 1, &params, 1, xdrInt(640) + xdrText("wide")},
        // only the result: the mark of an empty last fragment, counted
        {"result only", &widgetClass, 2, &none, 2, Bytes()},
        {"position 1 sends the id of its entry", &swappedClass, 1, &none, 2, Bytes()},
        {"position 2 likewise", &swappedClass, 2, &none, 1, Bytes()},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        ORB_Request request(widgetId, *c.cls, c.method, *c.args);
        // Starts at a value other than 0, so the check below passes only if encoded really stored
        // the state of the stream.
        uint32_t state = 99;
        // The arguments are wrapped twice: xdrRecord puts a fragment mark before them, and
        // xdrCounted puts the byte count before that. With no arguments the record is still 4
        // bytes long, so the count is 4 and not 0.
        Bytes expected = xdrInt(1) + obidBytes(widgetId) + words({c.id}) + xdrText(c.cls->key) +
                         xdrCounted(xdrRecord(c.sent));
        EXPECT_EQ(expected, encoded(request, &state));
        EXPECT_EQ(0u, state);
        // Writing it again (a resend) gives the same bytes.
        EXPECT_EQ(expected, encoded(request));
    }
    EXPECT_EQ(0, messageCount());
    // The top bit marks the last fragment and the other 31 bits give its length, here 0. This ties
    // the helper used above to fixed bytes.
    EXPECT_EQ(Bytes({0x80, 0, 0, 0}), xdrRecord(Bytes()));
}

TEST_F(RequestTest, FailedEncodingWritesNoPartOfTheBody) {
    ProbeArg probe(1);
    probe.fail = true;
    ORB_AbstractArgument *array[] = {&probe, nullptr};
    ORB_Args args(array, 0);
    ORB_Request request(widgetId, widgetClass, 1, args);
    uint32_t state = 0;
    // The kind is out before the body is tried; the failed stream keeps the
    // connection from sending any of it.
    EXPECT_EQ(xdrInt(1), encoded(request, &state));
    EXPECT_NE(0u, state & ORB_streamBase::CODING_FAILED);
    // Exactly one message: the failed stream is reported once for the whole argument list.
    EXPECT_EQ((std::vector<int>{ORB_MSG_ARGUMENTS}), numbers());

    // A good argument afterwards encodes again from an empty buffer.
    probe.fail = false;
    // The int 5 makes a record of 8 bytes, 4 of mark and 4 of value, so the count in front of it
    // is 8. The request object is the same one that failed before, so a failure must not stick to
    // it.
    EXPECT_EQ(xdrInt(1) + obidBytes(widgetId) + words({1}) + xdrText("WidgetKey") +
                  xdrCounted(xdrRecord(xdrInt(5))),
              encoded(request));
}

// The list holds just its terminator, so the arguments cannot be the cause of the failure. An
// unknown position gives a null method(), and encoding stops after the kind, as with a failed
// argument, but with ORB_MSG_NO_METHOD reported ahead of ORB_MSG_ARGUMENTS.
TEST_F(RequestTest, MethodOutsideTheTableIsRaisedAndNeverEncodes) {
    ORB_AbstractArgument *array[] = {nullptr};
    ORB_Args args(array, 0);
    ORB_Request request(widgetId, widgetClass, 3, args);
    EXPECT_EQ(nullptr, request.method());
    uint32_t state = 0;
    EXPECT_EQ(xdrInt(1), encoded(request, &state));
    EXPECT_NE(0u, state);
    EXPECT_EQ((std::vector<int>{ORB_MSG_NO_METHOD, ORB_MSG_ARGUMENTS}), numbers());
}

// Direction 3 makes the probe take part in both encodings and in the decoding between them.
// Reading an answer must not change how handles are written when the same request goes out again.
TEST_F(RequestTest, ResendAfterDecodingSendsHandlesBare) {
    ProbeArg probe(3);
    ORB_AbstractArgument *array[] = {&probe, nullptr};
    ORB_Args args(array, 0);
    ORB_Request request(widgetId, widgetClass, 1, args);
    encoded(request);
    DecodeStream in(xdrCounted(xdrRecord(xdrInt(1))));
    in >> request;
    // Has to hold before the second encoding, or the test would compare two plain sends instead of
    // a resend after an answer.
    ASSERT_EQ(1, request.answered());
    encoded(request);
    // Two entries show that the probe was written once per encoding; both are 0, so neither stream
    // carried objects.
    EXPECT_EQ((std::vector<int>{0, 0}), probe.carried);
}

// Covers direction 2, which is only read back, and direction 3, whose preset value is replaced by
// the answer. The results are read in the order of the argument array.
TEST_F(RequestTest, ResultsAreReadFromTheCountedRecord) {
    int result = -1;
    String label("preset");
    ORB_Arg<int> resultArg(2);
    ORB_Arg<String> labelArg(3);
    resultArg.value = &result;
    labelArg.value = &label;
    ORB_AbstractArgument *array[] = {&resultArg, &labelArg, nullptr};
    ORB_Args args(array, 0);
    ORB_Request request(widgetId, widgetClass, 1, args);

    // Results split over fragments are read as one record.
    DecodeStream in(xdrCounted(xdrRecord(xdrInt(42) + xdrText("done"), 4)) + xdrInt(77));
    in >> request;
    EXPECT_TRUE(in.good());
    EXPECT_EQ(1, request.answered());
    EXPECT_EQ(42, result);
    EXPECT_STREQ("done", label);
    // The 77 lies behind the counted record. Reading it next proves that decoding used up the
    // record to its end, marks included, and took nothing after it.
    int next = 0;
    in >> next;
    EXPECT_EQ(77, next);
    EXPECT_EQ(0, messageCount());
}

TEST_F(RequestTest, UndecodableResultsFailTheStreamAndLeaveTheRequestUnanswered) {
    // 12 bytes in all: a count of 8, the fragment mark and the int. The last case keeps 9 of them,
    // so the count and mark are whole but just one byte of the int is there.
    Bytes full = xdrCounted(xdrRecord(xdrInt(42)));
    struct {
        char const *name;
        Bytes wire;
    } cases[] = {
        {"nothing", Bytes()},
        {"no bytes counted", xdrInt(0)},
        {"count beyond the bytes", words({400}) + xdrRecord(xdrInt(42))},
        {"huge count", words({0xFFFFFFF0u})},
        {"record shorter than the result", xdrCounted(xdrRecord(Bytes{0, 0}))},
        {"cut in the middle", Bytes(full.begin(), full.begin() + 9)},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the messages of the case before, so that hasMessage below can be satisfied only by
        // this one.
        handler().clear();
        int result = -1;
        ORB_Arg<int> resultArg(2);
        resultArg.value = &result;
        ORB_AbstractArgument *array[] = {&resultArg, nullptr};
        ORB_Args args(array, 0);
        ORB_Request request(widgetId, widgetClass, 2, args);
        DecodeStream in(c.wire);
        in >> request;
        // Each case must show the failure in three ways: the stream state, answered() still 0, and
        // a message. A caller that looks at just one of them still notices it.
        EXPECT_NE(0u, in.state() & ORB_streamBase::CODING_FAILED);
        EXPECT_EQ(0, request.answered());
        EXPECT_TRUE(hasMessage(ORB_MSG_ARGUMENTS));
    }
}

// What invoke answers and reports for each status of the queue.
TEST_F(RequestTest, InvokeTurnsStatusesIntoMessages) {
    // The router is never passed to a request; while it exists, invoke and connection go through
    // it. Its server fields supply the name, host and time-out that appear in the message texts.
    ScriptedRouter router;
    router.server.id = 9;
    router.server.name = "repserver";
    router.server.host = "alpha";
    router.server.timeoutMs = 60000;
    int result = -1;
    ORB_Arg<int> resultArg(2);
    resultArg.value = &result;
    ORB_AbstractArgument *array[] = {&resultArg, nullptr};
    ORB_Args args(array, 0);

    // Statuses 0 and 1 give two messages, the cause and then the failed call; 2, 5 and 6 give just
    // the cause. A host-specific request ends with ORB_MSG_HOST_CALL_FAILED instead, and its own
    // host "beta" replaces the server's "alpha" in the text.
    struct {
        char const *name;
        int status;
        bool hostSpecific;
        std::vector<int> expected;
        char const *firstText;
    } cases[] = {
        {"no connection", 0, false, {ORB_MSG_NO_CONNECTION, ORB_MSG_CALL_FAILED}, "No server connection."},
        {"not sent", 1, false, {ORB_MSG_NOT_SENT, ORB_MSG_CALL_FAILED}, "Cannot send request to repserver on alpha."},
        {"no reply", 2, false, {ORB_MSG_NO_REPLY}, "No reply from repserver on alpha."},
        {"time-out", 5, false, {ORB_MSG_TIMED_OUT}, "No reply from repserver on alpha within 60000 ms."},
        {"broken", 6, false, {ORB_MSG_BROKEN}, "Connection to repserver on alpha broken."},
        {"host-specific, not sent", 1, true, {ORB_MSG_NOT_SENT, ORB_MSG_HOST_CALL_FAILED},
         "Cannot send request to repserver on beta."},
        {"host-specific, no connection", 0, true, {ORB_MSG_NO_CONNECTION, ORB_MSG_HOST_CALL_FAILED},
         "No server connection."},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        router.exchange = [&](AbstractRequest &) { return c.status; };
        ORB_Request plain(widgetId, widgetClass, 2, args);
        ORB_HostSpecificRequest onHost(widgetId, "beta", widgetClass, 2, args);
        // The cast gives both branches the type AbstractRequest, so the reference binds to one of
        // the two objects above without a copy.
        AbstractRequest &request = c.hostSpecific ? static_cast<AbstractRequest &>(onHost) : plain;
        EXPECT_EQ(-1, request.invoke(0));
        EXPECT_EQ(c.expected, numbers());
        // A failed EXPECT_EQ does not end the test, so the text is asked for only if there is a
        // message to take it from.
        if (messageCount() > 0) {
            EXPECT_STREQ(c.firstText, messageText(0));
        }
    }
    handler().clear();
    router.exchange = [&](AbstractRequest &) { return int(AbstractRequest::NOT_SENT); };
    ORB_HostSpecificRequest onHost(widgetId, "beta", widgetClass, 2, args);
    EXPECT_EQ(-1, onHost.invoke(0));
    // Index 1 is the second message, the one about the call itself; index 0 holds the cause. The
    // method appears with its full signature after the class name.
    EXPECT_STREQ("Call of Widget::int count() on host beta failed.", handler().at(1)->text());
}

// With no ScriptedRouter alive, connection() answers null and invoke reports the same pair of
// messages as status 0 does with a router.
TEST_F(RequestTest, InvokeWithoutRouterHasNoConnection) {
    ORB_AbstractArgument *array[] = {nullptr};
    ORB_Args args(array, 0);
    ORB_Request request(widgetId, widgetClass, 2, args);
    EXPECT_EQ(nullptr, request.connection());
    EXPECT_EQ(-1, request.invoke(0));
    EXPECT_EQ((std::vector<int>{ORB_MSG_NO_CONNECTION, ORB_MSG_CALL_FAILED}), numbers());
}

// A done exchange is a success only when the results were read; the
// collected messages reach the caller either way.
TEST_F(RequestTest, DoneIsSuccessOnlyWithResults) {
    ScriptedRouter router;
    int result = -1;
    ORB_Arg<int> resultArg(2);
    resultArg.value = &result;
    ORB_AbstractArgument *array[] = {&resultArg, nullptr};
    ORB_Args args(array, 0);

    // Makes the request's own collector the current handler while inside runs, then puts the
    // previous one back. Without this, messages raised during an exchange would go straight to the
    // fixture's handler, and the tests could not tell whether invoke passes them on.
    auto withCollector = [](AbstractRequest &request, std::function<void()> inside) {
        ExceptionHandler *previous = request.installHandler();
        inside();
        ExceptionHandler::setInstance(previous);
    };
    // The exchange always ends as DONE, so the answer depends on what happened during it. Results
    // read give 0, a rejection or undecodable results give -1 with their message, and silence
    // gives -1 with ORB_MSG_BAD_REPLY, unless the call is one-way and expects no results.
    struct {
        char const *name;
        int flags;
        std::function<void(AbstractRequest &)> exchange;
        int answer;
        std::vector<int> expected;
    } cases[] = {
        {"results read, a server message", 0,
         [&](AbstractRequest &r) {
             withCollector(r, [&] {
                 DecodeStream in(xdrCounted(xdrRecord(xdrInt(8))));
                 in >> r;
                 // Raised by text without a number, so numbers() lists it as 0. It does not turn
                 // the answer into a failure.
                 ExceptionHandler::instance()->raise(WARNING, "from the server");
             });
         },
         0, {0}},
        {"rejected", 0,
         [&](AbstractRequest &r) {
             withCollector(r, [&] {
                 // A new header already counts as rejected with reason 0, so it reports
                 // ORB_MSG_REFUSED without decoding anything.
                 ReplyHeader header;
                 header.reportRejection();
             });
         },
         -1, {ORB_MSG_REFUSED}},
        {"results undecodable", 0,
         [&](AbstractRequest &r) {
             withCollector(r, [&] {
                 DecodeStream in(xdrInt(0));
                 in >> r;
             });
         },
         -1, {ORB_MSG_ARGUMENTS}},
        {"nothing read, nothing said", 0, [](AbstractRequest &) {}, -1, {ORB_MSG_BAD_REPLY}},
        {"one-way", AbstractRequest::ONE_WAY, [](AbstractRequest &) {}, 0, {}},
        {"an earlier attempt's failure is dropped", 0,
         [&](AbstractRequest &r) {
             withCollector(r, [&] { ExceptionHandler::instance()->raise(ERROR, ORB_MSG_ARGUMENTS); });
             // Separates the two attempts: messages collected before this call are discarded. That
             // is why the case expects none, although the first attempt raised ORB_MSG_ARGUMENTS.
             r.beginAttempt();
             withCollector(r, [&] {
                 DecodeStream in(xdrCounted(xdrRecord(xdrInt(8))));
                 in >> r;
             });
         },
         0, {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        result = -1;
        // Runs the script of the case on the very request that is being invoked, then answers DONE
        // whatever the script did.
        router.exchange = [&](AbstractRequest &r) {
            c.exchange(r);
            return int(AbstractRequest::DONE);
        };
        ORB_Request request(widgetId, widgetClass, 2, args);
        EXPECT_EQ(c.answer, request.invoke(c.flags));
        EXPECT_EQ(c.flags, router.flags_);
        EXPECT_EQ(c.expected, numbers());
        // The collected messages have been handed over, not copied, so the request holds none
        // after invoke.
        EXPECT_EQ(0u, request.messages().count());
    }
}

TEST_F(RequestTest, ConnectionIsAskedForTheEntrysIdAndHost) {
    ScriptedRouter router;
    ORB_AbstractArgument *array[] = {nullptr};
    ORB_Args args(array, 0);
    ORB_Request plain(widgetId, swappedClass, 1, args);
    ORB_HostSpecificRequest onHost(widgetId, "gamma", swappedClass, 2, args);
    plain.connection();
    onHost.connection();
    std::string id(widgetId.asString());
    // Each entry reads object id, method id, host. The plain request names no host, which leaves
    // the trailing blank. Positions 1 and 2 of swappedClass are asked for as ids 2 and 1.
    EXPECT_EQ((std::vector<std::string>{id + " 2 ", id + " 1 gamma"}), router.asked);
}

// A request is exchanged as a whole through invoke. Calling send or receive alone answers -1 and
// raises one INTERNAL message each.
TEST_F(RequestTest, UnsupportedHalvesAnswerInternal) {
    ORB_AbstractArgument *array[] = {nullptr};
    ORB_Args args(array, 0);
    ORB_Request request(widgetId, widgetClass, 2, args);
    EXPECT_EQ(-1, request.send(0));
    EXPECT_EQ(-1, request.receive(0));
    EXPECT_EQ((std::vector<int>{ORB_MSG_NOT_SUPPORTED, ORB_MSG_NOT_SUPPORTED}), numbers());
    EXPECT_EQ((std::vector<int>{INTERNAL, INTERNAL}), severities());
    // The whole text is compared, including the place and line number in it, so a change to either
    // must be repeated here.
    EXPECT_STREQ("Operation not supported (requestque, line 130).", handler().at(0)->text());
}

// ---------------------------------------------------------------------------
// Reply headers

namespace {

// Wire form of a verifier: flavour, byte count, body. Flavour 2 with 12 bytes takes 4 + 4 + 12 =
// 20 bytes.
Bytes verifierBytes(int flavour, Bytes body) { return xdrInt(flavour) + xdrCounted(body); }

}  // namespace

// A header starts with reply id and kind. Kind 0 goes on with status, verifier and deltas, kind 1
// with a reason and, for reason 1, a detail, and kind 2 with a text. The table cuts or distorts
// each of these parts in turn.
TEST_F(RequestTest, ReplyHeaderDecodingTable) {
    OBID other(3, 4, 5, "Thing", 6, 0);
    Bytes delta = obidBytes(other) + xdrInt(3);
    // Lies outside the kinds used in the table, which run from -1 to 3.
    const int NOT_STORED = -100;
    // Status 1 alone does not make accepted() answer 1: the rows with a bad verifier or bad deltas
    // carry it and still expect 0. The verifier of 401 bytes is one byte over the limit of 400
    // that ONC RPC sets for such a body.
    struct {
        char const *name;
        Bytes wire;
        bool good;
        int kind;  // NOT_STORED: the read stopped before the kind
        int accepted;
        int rejection;  // message of reportRejection, 0 for none
    } cases[] = {
        {"accepted", words({7, 0, 1}) + verifierBytes(2, Bytes(12, 0xab)) + xdrInt(1) + delta, true, 0, 1, 0},
        {"accepted, status 0", words({7, 0, 0}) + verifierBytes(0, {}) + xdrInt(0), true, 0, 0,
         ORB_MSG_NOT_ACCEPTED},
        {"rejected, reason 0 reads no detail", words({7, 1, 0}), true, 1, 0, ORB_MSG_REFUSED},
        {"rejected 1/1", words({7, 1, 1, 1}), true, 1, 0, ORB_MSG_BAD_CREDENTIALS},
        {"rejected 1/2", words({7, 1, 1, 2}), true, 1, 0, ORB_MSG_CREDENTIALS_REFUSED},
        {"rejected 1/3", words({7, 1, 1, 3}), true, 1, 0, ORB_MSG_BAD_VERIFIER},
        {"rejected 1/4", words({7, 1, 1, 4}), true, 1, 0, ORB_MSG_VERIFIER_REFUSED},
        {"rejected 1/5", words({7, 1, 1, 5}), true, 1, 0, ORB_MSG_TOO_WEAK},
        {"rejected 1/9", words({7, 1, 1, 9}), true, 1, 0, ORB_MSG_AUTH_FAILED},
        {"information", words({7, 2}) + xdrText("50% done"), true, 2, 0, ORB_MSG_BAD_REPLY},
        // hostile forms
        {"kind 3", words({7, 3}), false, 3, 0, ORB_MSG_BAD_REPLY},
        {"negative kind", words({7, 0xFFFFFFFFu}), false, -1, 0, ORB_MSG_BAD_REPLY},
        {"rejected, reason 2", words({7, 1, 2}), false, 1, 0, ORB_MSG_REFUSED},
        {"only an id", words({7}), false, NOT_STORED, 0, 0},
        {"nothing", Bytes(), false, NOT_STORED, 0, 0},
        {"rejected, detail missing", words({7, 1, 1}), false, 1, 0, ORB_MSG_AUTH_FAILED},
        {"accepted, status missing", words({7, 0}), false, 0, 0, ORB_MSG_NOT_ACCEPTED},
        {"verifier of 401 bytes", words({7, 0, 1}) + verifierBytes(2, Bytes(401, 1)) + xdrInt(0), false, 0, 0,
         ORB_MSG_NOT_ACCEPTED},
        {"verifier count huge", words({7, 0, 1, 2, 0xFFFFFFF0u}), false, 0, 0, ORB_MSG_NOT_ACCEPTED},
        {"delta count huge", words({7, 0, 1}) + verifierBytes(0, {}) + words({0x7FFFFFFFu}) + delta, false, 0,
         0, ORB_MSG_NOT_ACCEPTED},
        {"delta count negative", words({7, 0, 1}) + verifierBytes(0, {}) + words({0xFFFFFFFFu}), false, 0, 0,
         ORB_MSG_NOT_ACCEPTED},
        {"delta kind 9", words({7, 0, 1}) + verifierBytes(0, {}) + xdrInt(1) + obidBytes(other) + xdrInt(9),
         false, 0, 0, ORB_MSG_NOT_ACCEPTED},
        {"deltas cut off", words({7, 0, 1}) + verifierBytes(0, {}) + xdrInt(2) + delta, false, 0, 0,
         ORB_MSG_NOT_ACCEPTED},
        {"information text huge", words({7, 2, 0x7FFFFFF0u}), false, 2, 0, ORB_MSG_BAD_REPLY},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        ReplyHeader header;
        DecodeStream in(c.wire);
        in >> header;
        EXPECT_EQ(c.good, in.good());
        if (c.kind != NOT_STORED) {
            EXPECT_EQ(7u, header.replyId());
            EXPECT_EQ(c.kind, header.kind());
        } else {
            // Id and kind are stored together. With only the id 7 on the wire the header keeps its
            // initial values, id 0 and kind REJECTED, as it does with no bytes at all.
            EXPECT_EQ(0u, header.replyId());
            EXPECT_EQ(ReplyHeader::REJECTED, header.kind());
        }
        EXPECT_EQ(c.accepted, header.accepted());
        if (c.good) {
            // A good read must use exactly the bytes given, since whatever follows a header
            // belongs to the results.
            EXPECT_EQ(c.wire.size(), in.position());
        }
        if (c.rejection != 0) {
            // Decoding may have raised messages of its own; they are dropped so that numbers()
            // shows just what reportRejection adds.
            handler().clear();
            header.reportRejection();
            EXPECT_EQ((std::vector<int>{c.rejection}), numbers());
        }
    }
}

TEST_F(RequestTest, AcceptedHeaderHoldsVerifierDeltasAndStopsBeforeResults) {
    OBID other(3, 4, 5, "Thing", 6, 0);
    Bytes wire = words({11, 0, 1}) + verifierBytes(2, Bytes(12, 0xab)) + xdrInt(2) + obidBytes(other) +
                 xdrInt(3) + obidBytes(widgetId) + xdrInt(4) + xdrCounted(xdrRecord(xdrInt(1)));
    ReplyHeader header;
    DecodeStream in(wire);
    in >> header;
    ASSERT_TRUE(in.good());
    AcceptedReply *body = header.acceptedBody();
    ASSERT_NE(nullptr, body);
    EXPECT_EQ(2, body->verifier.flavour);
    ASSERT_EQ(12u, body->verifier.length);
    // The last of the 12 bytes. The cast is needed because body holds char: where char is signed,
    // 0xab is stored as a negative value and would not equal the int 0xab.
    EXPECT_EQ(char(0xab), body->verifier.body[11]);
    ASSERT_EQ(2, body->deltas.length());
    EXPECT_TRUE(body->deltas[0].id() == other);
    EXPECT_EQ(3u, body->deltas[0].kind());
    EXPECT_TRUE(body->deltas[1].id() == widgetId);
    EXPECT_EQ(4u, body->deltas[1].kind());
    // The results take 12 bytes, 4 each for count, fragment mark and int. The stream must stop in
    // front of them so that the request can read them next.
    EXPECT_EQ(wire.size() - 12, in.position());

    // A second reply read into the same header replaces the first.
    DecodeStream again(words({12, 2}) + xdrText("hello"));
    again >> header;
    // The kind of the second reply is 2, so the accepted part is gone and only info() answers a
    // body.
    EXPECT_EQ(nullptr, header.acceptedBody());
    ASSERT_NE(nullptr, header.info());
    EXPECT_STREQ("hello", header.info()->text);
}

TEST_F(RequestTest, ReplyHeaderWritingByteForByte) {
    ReplyHeader accepted;
    accepted.setReplyId(5);
    opaque_auth verifier;
    verifier.flavour = 2;
    verifier.body = new char[3]{'a', 'b', 'c'};
    verifier.length = 3;
    accepted.setAccepted(verifier);
    // setAccepted takes over the buffer and clears the caller's pointer, so the header is now its
    // one holder.
    EXPECT_EQ(nullptr, verifier.body);
    accepted.acceptedBody()->deltas.add(ObjectDelta(widgetId, 3));
    // The results are set by hand as a buffer and a length, and the two must agree. The 4 bytes go
    // out behind the deltas with their own count, although reading a header stops before them.
    accepted.acceptedBody()->results = new char[4]{0, 0, 0, 9};
    accepted.acceptedBody()->resultLength = 4;

    ReplyHeader rejected;
    rejected.setReplyId(6);
    rejected.setRejected(1, 3);
    ReplyHeader reason0;
    // The detail 4 must not reach the wire, as reason 0 has none. No id is set on this header or
    // the two below, so they write 0.
    reason0.setRejected(0, 4);
    ReplyHeader info;
    info.setInfo("note");
    ReplyHeader badReason;
    badReason.setRejected(2, 0);

    // An unknown reason, such as 2, is still written after id and kind, but the stream is left
    // failed. The caller has to check the state, as the bytes alone do not show it.
    struct {
        char const *name;
        ReplyHeader const *header;
        Bytes wire;
        bool good;
    } cases[] = {
        {"accepted", &accepted,
         words({5, 0, 1}) + verifierBytes(2, {'a', 'b', 'c'}) + xdrInt(1) + obidBytes(widgetId) + xdrInt(3) +
             xdrCounted({0, 0, 0, 9}),
         true},
        {"rejected 1/3", &rejected, words({6, 1, 1, 3}), true},
        {"rejected 0 writes no detail", &reason0, words({0, 1, 0}), true},
        {"information", &info, words({0, 2}) + xdrText("note"), true},
        {"reason 2", &badReason, words({0, 1, 2}), false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        EncodeStream out;
        out << *c.header;
        EXPECT_EQ(c.good, out.good());
        EXPECT_EQ(c.wire, out.bytes());
    }
    EXPECT_EQ(1, accepted.accepted());
}

TEST_F(RequestTest, CopiedHeaderOwnsItsVerifierAndDropsDeltas) {
    // Returns a copy that outlives both the original header and the stream it was read from. If
    // the copy shared the verifier's buffer, the checks below would read freed memory.
    auto copy = [] {
        ReplyHeader original;
        DecodeStream in(words({3, 0, 1}) + verifierBytes(2, {1, 2, 3, 4}) + xdrInt(1) + obidBytes(widgetId) +
                        xdrInt(3));
        in >> original;
        return new ReplyHeader(original);
    };
    ReplyHeader *copied = copy();  // the original and its bytes are gone
    ASSERT_NE(nullptr, copied->acceptedBody());
    EXPECT_EQ(3u, copied->replyId());
    EXPECT_EQ(1, copied->accepted());
    ASSERT_EQ(4u, copied->acceptedBody()->verifier.length);
    EXPECT_EQ(4, copied->acceptedBody()->verifier.body[3]);
    // The original had read one delta; a copy starts with an empty list, so deltas have to be
    // taken from the header that was decoded.
    EXPECT_EQ(0, copied->acceptedBody()->deltas.length());
    // The copy came from new inside the lambda, so the test must delete it.
    delete copied;

    ReplyHeader rejected;
    rejected.setRejected(1, 2);
    ReplyHeader copyOfRejected(rejected);
    ASSERT_NE(nullptr, copyOfRejected.rejection());
    EXPECT_EQ(2, copyOfRejected.rejection()->detail);
    // A header nobody has filled is a rejection with reason 0 and detail 7, never an acceptance,
    // so one that was not decoded cannot pass for success.
    ReplyHeader fresh;
    ASSERT_NE(nullptr, fresh.rejection());
    EXPECT_EQ(0, fresh.rejection()->reason);
    EXPECT_EQ(7, fresh.rejection()->detail);
}
