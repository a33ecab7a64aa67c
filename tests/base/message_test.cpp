/*
 * Follows a message from its text to its output. A template parses placeholders and fills them, a
 * message adds severity and number and finds its text through a module, an exception handler keeps
 * messages it may share with other handlers, and a messenger prints or routes them. Much of this
 * rests on shared state: the current handler and messenger, the format stream, the static message
 * objects and the system's error values. Tests that change the current handler put it back or use
 * a guard.
 */
#include "base/message.h"

#include "base/exchandler.h"
#include "base/messenger.h"
#include "base/msgids.h"
#include "base/msgmodule.h"
#include "base/pathname.h"
#include "platform/winerr.h"
#include "tests/support/errorvalues.h"
#include "tests/support/handler.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iomanip>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct FieldSpec {
    int index;
    int start;
    int length;
};

// Copies the fields in their stored order, so callers that care about order see what the template
// keeps.
std::vector<FieldSpec> fieldsOf(MessageTemplate const &t) {
    std::vector<FieldSpec> result;
    for (unsigned int i = 0; i < t.fields().count(); ++i) {
        MessageField const *f = t.fields().at(int(i));
        result.push_back({f->index(), f->start(), f->length()});
    }
    return result;
}

}  // namespace

TEST(MessageTemplate, ParsesPlaceholders) {
    // Start and length refer to the text after each "%%" has become a single "%". In "%%%" the
    // first two collapse, so the remaining placeholder starts at 1, not 2. In "50% off" a blank
    // without digits after it is not part of the placeholder, which keeps length 1.
    struct {
        char const *in;
        char const *text;
        std::vector<FieldSpec> fields;  // as stored: falling index
    } cases[] = {
        {"100%% done", "100% done", {}},
        {"%%%", "%%", {{1, 1, 1}}},
        {"Error while reading message file '%'.", "Error while reading message file '%'.",
         {{1, 34, 1}}},
        {"Syntax error at line %, field %.", "Syntax error at line %, field %.",
         {{2, 30, 1}, {1, 21, 1}}},
        {"%2 before %1", "%2 before %1", {{2, 0, 2}, {1, 10, 2}}},
        // a blank and digits after "%" are still a number
        {"a % 7 b", "a % 7 b", {{7, 2, 3}}},
        // base 0: hexadecimal and octal
        {"%0x1F|%010", "%0x1F|%010", {{31, 0, 5}, {8, 6, 4}}},
        // a numbered placeholder does not move the automatic index
        {"% %5 %", "% %5 %", {{5, 2, 2}, {2, 5, 1}, {1, 0, 1}}},
        {"50% off", "50% off", {{1, 2, 1}}},
        {"", "", {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.in);
        MessageTemplate t(c.in);
        EXPECT_STREQ(c.text, t.text());
        std::vector<FieldSpec> got = fieldsOf(t);
        ASSERT_EQ(c.fields.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(c.fields[i].index, got[i].index) << i;
            EXPECT_EQ(c.fields[i].start, got[i].start) << i;
            EXPECT_EQ(c.fields[i].length, got[i].length) << i;
        }
    }
}

TEST(MessageTemplate, FillsInIndexOrder) {
    // One argument fills all placeholders that have the same index, so a single x lands twice in
    // "%1 and %1". Indexes decide the order, not positions: in "%2 before %1" the first argument
    // goes to the end.
    struct {
        char const *in;
        std::vector<char const *> args;
        char const *out;
        unsigned int fieldsLeft;
    } cases[] = {
        {"File '%' in '%'", {"a", "b"}, "File 'a' in 'b'", 0},
        {"%1 and %1", {"x"}, "x and x", 0},
        {"%2 before %1", {"A", "B"}, "B before A", 0},
        // arguments longer and shorter than their placeholders shift the rest
        {"%1 %2 %1 %2", {"long", ""}, "long  long ", 0},
        {"<%3|%1|%2>", {"one", "two"}, "<%3|one|two>", 1},
        // an argument is not parsed again
        {"% %", {"%1", "b"}, "%1 b", 0},
        // more arguments than placeholders: the rest do nothing
        {"only %", {"a", "b", "c"}, "only a", 0},
        {"none", {"a"}, "none", 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.in);
        MessageTemplate t(c.in);
        for (char const *arg : c.args)
            t.addArg(arg);
        EXPECT_STREQ(c.out, t.text());
        EXPECT_EQ(c.fieldsLeft, t.fields().count());
    }
}

// The fields left keep pointing at their placeholders after each fill,
// whenever they are looked at, and a copy taken between fills agrees.
TEST(MessageTemplate, FieldsFollowTheirPlaceholdersBetweenFills) {
    // The first step has no argument and checks the state after parsing. Then "long" replaces both
    // "%1", two characters longer each; one of them lies before "%2", so its start moves from 8 to
    // 10.
    struct {
        char const *arg;
        char const *text;
        std::vector<FieldSpec> fields;
    } steps[] = {
        {nullptr, "%3 <%1> %2 %1", {{3, 0, 2}, {2, 8, 2}, {1, 4, 2}, {1, 11, 2}}},
        {"long", "%3 <long> %2 long", {{3, 0, 2}, {2, 10, 2}}},
        {"", "%3 <long>  long", {{3, 0, 2}}},
        {"z", "z <long>  long", {}},
    };
    MessageTemplate t(steps[0].text);
    for (auto &step : steps) {
        SCOPED_TRACE(step.text);
        if (step.arg != nullptr)
            t.addArg(step.arg);
        // The first look reads the template itself, the second a copy. Looking twice also shows
        // that reading the text or fields does not disturb a template between two fills.
        for (int look = 0; look < 2; ++look) {
            MessageTemplate copy(t);
            MessageTemplate const &seen = look == 0 ? t : copy;
            EXPECT_STREQ(step.text, seen.text());
            std::vector<FieldSpec> got = fieldsOf(seen);
            // Fields with the same index may be stored in either order, so they are sorted by
            // falling index and rising start before the comparison.
            std::sort(got.begin(), got.end(), [](FieldSpec const &a, FieldSpec const &b) {
                return a.index != b.index ? a.index > b.index : a.start < b.start;
            });
            ASSERT_EQ(step.fields.size(), got.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(step.fields[i].index, got[i].index) << i;
                EXPECT_EQ(step.fields[i].start, got[i].start) << i;
                EXPECT_EQ(step.fields[i].length, got[i].length) << i;
            }
        }
    }
}

// A text of 100,000 placeholders, and one of as many "%%", built and
// filled: splicing each argument into the whole text, and shifting every
// field left after each, took most of a minute.
TEST(MessageTemplate, ManyPlaceholdersFillInOnePass) {
    const int N = 100000;
    std::string text, expected;
    for (int i = 0; i < N; ++i) {
        text += "%,";
        expected += std::to_string(i) + ",";
    }
    Message m(MESSAGE, text.c_str());
    // Argument i replaces the placeholder with automatic index i + 1, and the results have
    // different widths, from one to five digits, so the positions behind them shift by changing
    // amounts.
    for (int i = 0; i < N; ++i)
        m << i;
    EXPECT_EQ(expected, m.text().chars());
    EXPECT_EQ(0u, m.textTemplate().fields().count());

    std::string percents;
    for (int i = 0; i < N; ++i)
        percents += "%%";
    // The pairs shrink from 200,000 characters to 100,000, so the one real placeholder at the end
    // has to start at N in the finished text.
    MessageTemplate plain((percents + "%").c_str());
    EXPECT_EQ(std::string(size_t(N), '%') + "%", plain.text().chars());
    ASSERT_EQ(1u, plain.fields().count());
    EXPECT_EQ(N, plain.fields().at(0)->start());
}

TEST(MessageTemplate, CopySharesTextAndOwnsFields) {
    MessageTemplate original("File '%' in '%'");
    MessageTemplate copy(original);
    // Copying shares the text buffer until one side changes, but the fields are separate from the
    // start. Filling the copy must therefore leave the original with its text and both of its
    // fields.
    EXPECT_TRUE(copy.text().sharesBufferWith(original.text()));
    copy.addArg("a");
    EXPECT_STREQ("File 'a' in '%'", copy.text());
    EXPECT_STREQ("File '%' in '%'", original.text());
    EXPECT_EQ(2u, original.fields().count());
    EXPECT_EQ(1u, copy.fields().count());

    MessageTemplate assigned("x");
    assigned = copy;
    MessageTemplate &self = assigned;
    // After assigning to itself the template must still hold its open field, which the next
    // argument then fills.
    assigned = self;
    assigned.addArg("b");
    EXPECT_STREQ("File 'a' in 'b'", assigned.text());
    EXPECT_STREQ("File 'a' in '%'", copy.text());
}

TEST(Message, Constructors) {
    Message none;
    EXPECT_EQ(MESSAGE, none.severity());
    EXPECT_EQ(0, none.number());
    EXPECT_STREQ("-- NONE --", none.text());
    EXPECT_EQ(0, none.shareCount());

    // A message built from literal text has number 0; the text is parsed for placeholders just
    // like one from a message file.
    Message literal(WARNING, "disk % is full");
    EXPECT_EQ(0, literal.number());
    literal << 'C';
    EXPECT_STREQ("disk C is full", literal.text());

    // The number 1004 stands for text 4 of module 1, so this text is looked up. The next message
    // brings its own template, and its number 42 is kept without changing that text.
    Message numbered(ERROR, MSGFILE_MSG_NOT_INITIALIZED);
    numbered << 120;
    EXPECT_EQ(1004, numbered.number());
    EXPECT_STREQ("Module 120 not initialized.", numbered.text());

    Message given(FATAL, 42, MessageTemplate("at %"));
    given << "x";
    EXPECT_EQ(FATAL, given.severity());
    EXPECT_EQ(42, given.number());
    EXPECT_STREQ("at x", given.text());
}

TEST(Message, UnavailableTextKeepsNumber) {
    // A failed lookup raises messages of its own, so a guard is in place to receive them.
    HandlerGuard guard;
    // No message file of module 977 exists, wherever VY_HOME points.
    Message m(ERROR, 977001);
    // The replacement text has no placeholder, so the argument goes nowhere.
    m << "ignored";
    EXPECT_EQ(977001, m.number());
    EXPECT_EQ(ERROR, m.severity());
    EXPECT_STREQ("(Message not available)", m.text());
    // The template shared by every unavailable message is not filled by it.
    Message again(ERROR, 11999);
    EXPECT_STREQ("(Message not available)", again.text());
    // An index that module 1 does not have.
    EXPECT_STREQ("(Message not available)", Message(ERROR, 1999).text());
}

TEST(Message, AppendsEachArgumentType) {
    PathName path("C:\\dir\\file.txt");
    String s("str");
    Message m(MESSAGE, "%|%|%|%|%|%|%|%|%|%|%");
    // The short values have to appear as numbers, not characters. The values at the ends of the
    // long ranges show that no argument is narrowed on its way into the text.
    m << -5 << 4000000000u << short(-7) << static_cast<unsigned short>(65535) << LONG_MIN
      << ULONG_MAX << 'c' << s << "lit" << path;
    // msgformat is one shared stream: values are formatted into it first, and the whole result
    // then goes in as a single argument. Here 255 in hexadecimal with width 4 and fill 0 gives
    // "00ff".
    msgformat << std::hex << std::setw(4) << std::setfill('0') << 255;
    m << msgformat;
    std::string expected = "-5|4000000000|-7|65535|" + std::to_string(LONG_MIN) + "|" +
                           std::to_string(ULONG_MAX) + "|c|str|lit|" + path.fullPath() + "|00ff";
    EXPECT_STREQ(expected.c_str(), m.text());

    // The stream is empty and plain again for the next use.
    msgformat << 255;
    Message next(MESSAGE, "[%]");
    next << msgformat;
    EXPECT_STREQ("[255]", next.text());
    EXPECT_EQ("", msgformat.str());
}

TEST(Message, CopyAndAssignmentLeaveShareCount) {
    HandlerGuard guard;
    // raise() returns the message the handler stores, and the handler counts as its one holder.
    Message &held = guard->raise(ERROR, "held");
    EXPECT_EQ(1, held.shareCount());
    Message copy(held);
    EXPECT_EQ(0, copy.shareCount());
    // The share count belongs to the object, not to its content. Assignment therefore replaces
    // severity and text but keeps the count at 1; taking over the 0 of the temporary would lose
    // track of the handler's hold.
    held = Message(WARNING, "replaced");
    EXPECT_EQ(1, held.shareCount());
    EXPECT_EQ(WARNING, held.severity());
    EXPECT_STREQ("replaced", held.text());

    // The clone starts with no holders and belongs to the caller, who deletes it.
    Message *clone = copy.clone();
    EXPECT_EQ(ERROR, clone->severity());
    EXPECT_STREQ("held", clone->text());
    EXPECT_EQ(0, clone->shareCount());
    delete clone;
}

TEST(Message, StaticMessagesShareOneObject) {
    Message &a = Message::warning(MSGFILE_MSG_NOT_FOUND);
    EXPECT_EQ(WARNING, a.severity());
    // This call overwrites the object that a refers to, which is why a now reports FATAL and 1004.
    // A reference from one of these functions has to be used before the next call to any of them.
    Message &b = Message::fatal(MSGFILE_MSG_NOT_INITIALIZED);
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(FATAL, a.severity());
    EXPECT_EQ(1004, a.number());
    EXPECT_EQ(MESSAGE, Message::message(1001).severity());
    EXPECT_EQ(ERROR, Message::error(1001).severity());
    // a fresh text each time: the arguments of the previous use are gone
    Message::error(1004) << 1;
    EXPECT_STREQ("Module % not initialized.", Message::error(1004).text());
}

class SystemErrorTest : public SavedErrorValues {
protected:
    // Sets the three places an error can come from. errno is assigned last because a library call
    // may change it.
    static void set(win::DWORD w, int s, int e) {
        win::SetLastError(w);
        win::WSASetLastError(s);
        errno = e;
    }
};

TEST_F(SystemErrorTest, PicksCodeAndText) {
    // The first value that is not zero gives the number, in the order Win32, socket, errno. With
    // 0, 10061 and EACCES the number is 10061; with just EACCES left, the text comes from
    // strerror.
    struct {
        win::DWORD win32;
        int sock;
        int err;
        int number;
        std::string text;
    } cases[] = {
        // the Win32 error wins over the other two
        {2, 10061, EACCES, 2, "The system cannot find the file specified."},
        {0, 10061, EACCES, 10061, "Connection refused"},
        // errno takes the runtime library's text, not the socket table's
        {0, 0, EACCES, EACCES, std::strerror(EACCES)},
        {0, 0, 0, 0, "Undocumented system error"},
        // a socket code in the Win32 value still reads the socket table first
        {10054, 0, 0, 10054, "Connection reset by peer"},
        {0, 10047, 0, 10047, "Address famaly not supported by protocol famaly"},
        // a socket code that the table lacks falls to the system's texts
        {0, 10005, 0, 10005, "Undocumented system error"},
        {999999, 0, 0, 999999, "Undocumented system error"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.number);
        set(c.win32, c.sock, c.err);
        // The reference is to a shared object, so it is checked before the next case fills it
        // anew.
        Message &m = Message::systemError();
        EXPECT_EQ(SYSERR, m.severity());
        EXPECT_EQ(c.number, m.number());
        EXPECT_STREQ(c.text.c_str(), m.text());
    }
}

TEST_F(SystemErrorTest, IsOneSharedMessageToAdd) {
    HandlerGuard guard;
    set(5, 0, 0);
    Message &first = Message::systemError();
    // add() stores a clone. The next call to systemError() turns first into error 10060, while the
    // handler still lists 5.
    guard->add(first);
    set(0, 10060, 0);
    EXPECT_EQ(&first, &Message::systemError());
    EXPECT_EQ(10060, first.number());
    // the handler kept its own copy of the first error
    EXPECT_EQ((std::vector<int>{5}), guard.numbers());
    EXPECT_STREQ("Access is denied.", guard.text(0));
}

TEST_F(SystemErrorTest, BuildingMessagesKeepsTheErrorValues) {
    HandlerGuard guard;
    set(win::ERROR_ACCESS_DENIED, 10054, EACCES);
    // strtol overflows on the number; module 978 has no file, so its first
    // use fails to open one.
    Message parsed(ERROR, "%99999999999999999999999 %");
    Message numbered(ERROR, 978001);
    guard->raise(ERROR, 978002);
    // Confirms that the lookup really failed along the way, so the unchanged values below mean
    // something.
    EXPECT_TRUE(guard.contains(MSGFILE_MSG_NOT_INITIALIZED));
    EXPECT_EQ(win::ERROR_ACCESS_DENIED, win::GetLastError());
    EXPECT_EQ(10054, win::WSAGetLastError());
    EXPECT_EQ(EACCES, errno);
    EXPECT_EQ(int(win::ERROR_ACCESS_DENIED), Message::systemError().number());
}

TEST(ExceptionHandler, SetInstanceReturnsPrevious) {
    ExceptionHandler mine;
    ExceptionHandler *previous = ExceptionHandler::setInstance(&mine);
    EXPECT_EQ(&mine, ExceptionHandler::instance());
    // Puts the earlier handler back while mine still exists, and checks that the replaced one is
    // returned.
    EXPECT_EQ(&mine, ExceptionHandler::setInstance(previous));
    // If there was no earlier handler, this compares instance() with itself, since a fallback then
    // takes its place.
    EXPECT_EQ(previous ? previous : ExceptionHandler::instance(), ExceptionHandler::instance());
}

TEST(ExceptionHandler, InstanceSurvivesDestroyedCurrent) {
    // With no handler set, instance() supplies a fallback and does not return null.
    ExceptionHandler *previous = ExceptionHandler::setInstance(nullptr);
    ExceptionHandler *fallback = ExceptionHandler::instance();
    ASSERT_NE(nullptr, fallback);
    // The fallback may already hold messages, so the test works with the difference in count.
    int before = int(fallback->count());
    {
        ExceptionHandler local;
        ExceptionHandler::setInstance(&local);
        ExceptionHandler::instance()->raise(ERROR, "inside");
    }
    // Under the address sanitizer a stale pointer would fault right here.
    ExceptionHandler *after = ExceptionHandler::instance();
    EXPECT_EQ(fallback, after);
    after->raise(WARNING, "after the local handler");
    EXPECT_EQ(before + 1, int(after->count()));
    // Takes the added message out again, so the fallback is left as it was found.
    after->removeAt(int(after->count()) - 1);

    // The same check for a handler on the heap, which is deleted while it is current and still
    // holds a message.
    ExceptionHandler *heap = new ExceptionHandler;
    ExceptionHandler::setInstance(heap);
    heap->raise(ERROR, "x");
    delete heap;
    EXPECT_EQ(fallback, ExceptionHandler::instance());
    ExceptionHandler::setInstance(previous);
}

TEST_F(HandlerTest, RaiseReturnsStoredMessage) {
    Message &m = handler().raise(ERROR, MSGFILE_MSG_SYNTAX);
    // Arguments added after raise() reach the stored message, because the returned reference is
    // that message and not a copy.
    m << 3 << 4;
    EXPECT_EQ(&m, handler().at(0));
    EXPECT_STREQ("Syntax error at line 3, field 4.", messageText(0));
    EXPECT_EQ(1, m.shareCount());
    handler().raise(WARNING, "literal %") << "text";
    EXPECT_EQ((std::vector<int>{1002, 0}), numbers());
    EXPECT_EQ((std::vector<int>{ERROR, WARNING}), severities());
    EXPECT_STREQ("literal text", messageText(1));
    EXPECT_EQ(&handler(), ExceptionHandler::instance());
}

TEST_F(HandlerTest, AddStoresClone) {
    Message original(ERROR, "original");
    Message &stored = handler().add(original);
    // Unlike raise(), add() is given an existing message, so the handler holds a separate object
    // and the caller's keeps a share count of 0.
    EXPECT_NE(&original, &stored);
    EXPECT_EQ(0, original.shareCount());
    EXPECT_EQ(1, stored.shareCount());
    stored << "x";
    EXPECT_STREQ("original", original.text());
}

TEST_F(HandlerTest, PrintsNewestFirst) {
    handler().raise(WARNING, MSGFILE_MSG_READ_FAILED) << "f.txt";
    handler().raise(ERROR, MSGFILE_MSG_NOT_INITIALIZED) << 7;
    handler().raise(ERROR, "zero");
    handler().raise(MESSAGE, "plain");
    handler().add(Message(ERROR, 115001, MessageTemplate("no context")));
    // Numbers are padded to six digits, so 1004 prints as 001004, and plain messages print without
    // severity or number. Printing leaves the handler's messages in place: the count afterwards is
    // still five.
    testing::internal::CaptureStderr();
    handler().print();
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ("ERROR [115001]: no context\n"
              "plain\n"
              "ERROR [000000]: zero\n"
              "ERROR [001004]: Module 7 not initialized.\n"
              "WARNING [001001]: Error while reading message file 'f.txt'.\n",
              out);
    EXPECT_EQ(5, messageCount());
}

TEST_F(HandlerTest, PrintsEverySeverityName) {
    for (int s = MESSAGE; s <= FATAL; ++s)
        handler().raise(s, "t");
    // 17 is no known severity and prints as ERROR. It was raised last, so it is the first line of
    // the output.
    handler().raise(17, "t");
    testing::internal::CaptureStderr();
    handler().print();
    EXPECT_EQ("ERROR [000000]: t\nFATAL [000000]: t\nINTERNAL [000000]: t\n"
              "SYSERR [000000]: t\nERROR [000000]: t\nWARNING [000000]: t\nt\n",
              testing::internal::GetCapturedStderr());
}

TEST_F(HandlerTest, DiscardFromMark) {
    handler().raise(ERROR, "1");
    handler().raise(ERROR, "2");
    // The mark remembers the current count, 2, so messages raised from now on lie at or behind it.
    handler().setMark();
    EXPECT_EQ(2, handler().mark());
    for (int i = 0; i < 3; ++i)
        handler().raise(ERROR, "later");
    // A negative index means the mark: the three later messages go and the first two stay. An
    // index behind the last message, such as 5 below, discards nothing.
    handler().discardFrom(-1);
    EXPECT_EQ(2, messageCount());
    EXPECT_STREQ("2", messageText(1));
    handler().discardFrom(1);
    EXPECT_EQ(1, messageCount());
    handler().discardFrom(5);
    EXPECT_EQ(1, messageCount());
    // Clearing also sets the mark back to 0; a mark of 2 would otherwise point behind the end of
    // the empty list.
    handler().clear();
    EXPECT_EQ(0, messageCount());
    EXPECT_EQ(0, handler().mark());
}

TEST_F(HandlerTest, ContainsFromIndex) {
    handler().raise(ERROR, 1001);
    handler().raise(ERROR, 1002);
    handler().raise(ERROR, 1003);
    EXPECT_EQ(1, handler().contains(1001, 0));
    // The second argument is where the search begins, so 1001 at index 0 is not found from 1.
    // Starting at the count, 3, finds nothing, and a negative start still finds 1002.
    EXPECT_EQ(0, handler().contains(1001, 1));
    EXPECT_EQ(1, handler().contains(1003, 2));
    EXPECT_EQ(0, handler().contains(1003, 3));
    EXPECT_EQ(0, handler().contains(1004, 0));
    EXPECT_EQ(1, handler().contains(1002, -4));
}

TEST_F(HandlerTest, SharedMessageSurvivesOtherHandler) {
    Message &m = handler().raise(ERROR, "shared");
    {
        ExceptionHandler other;
        other.raise(WARNING, "own");
        // append() adds the same objects rather than clones, so m now has two holders.
        other.append(handler());
        EXPECT_EQ(2u, other.count());
        EXPECT_EQ(2, m.shareCount());
        // This handler lets go of m, and the count falls to 1. The message has to stay alive
        // because the other handler still holds it.
        handler().clear();
        EXPECT_EQ(1, m.shareCount());
        EXPECT_STREQ("shared", other.at(1)->text());
        // Both messages of the other handler come over, "own" first, and each has two holders
        // until the block ends and the other handler releases its hold.
        handler().append(other);
        EXPECT_EQ(2, m.shareCount());
    }
    // the other handler is gone; the two messages live on here
    EXPECT_EQ(2, messageCount());
    EXPECT_EQ(1, m.shareCount());
    EXPECT_STREQ("shared", messageText(1));
}

TEST_F(HandlerTest, AssignmentAndCopyShare) {
    handler().raise(ERROR, "a");
    handler().raise(ERROR, "b");
    handler().setMark(1);
    // A copy takes the mark along with the messages and shares the message objects, so each count
    // rises to 2.
    ExceptionHandler copy(handler());
    EXPECT_EQ(2u, copy.count());
    EXPECT_EQ(1, copy.mark());
    EXPECT_EQ(handler().at(0), copy.at(0));
    EXPECT_EQ(2, copy.at(0)->shareCount());

    ExceptionHandler assigned;
    assigned.raise(WARNING, "dropped");
    // The message held before is given up and the two shared ones take its place. With the
    // original, the copy and this handler holding them, the count is 3.
    assigned = handler();
    EXPECT_EQ(2u, assigned.count());
    EXPECT_EQ(3, assigned.at(1)->shareCount());
    EXPECT_EQ(1, assigned.mark());
}

TEST_F(HandlerTest, SelfAssignmentAndSelfAppendKeepMessages) {
    handler().raise(ERROR, "kept");
    ExceptionHandler &same = handler();
    // The handler is the one holder of this message, so releasing the old content before taking
    // the new would lose it.
    handler() = same;
    // Appending a handler to itself changes nothing: the message is not listed twice and its count
    // stays 1.
    handler().append(same);
    ASSERT_EQ(1, messageCount());
    EXPECT_EQ(1, handler().at(0)->shareCount());
    EXPECT_STREQ("kept", messageText(0));
}

TEST_F(HandlerTest, RemoveOnlyWhatItHolds) {
    Message &a = handler().raise(ERROR, "a");
    handler().raise(ERROR, "b");
    ExceptionHandler other;
    Message &foreign = other.raise(ERROR, "foreign");
    // A message held elsewhere is not in this handler, so its share count must not be lowered.
    handler().remove(&foreign);
    EXPECT_EQ(1, foreign.shareCount());
    // Bad indexes are ignored here, while the same mistake ends the process for a CompactList.
    handler().removeAt(2);
    handler().removeAt(-1);
    EXPECT_EQ(2, messageCount());
    handler().remove(&a);
    EXPECT_EQ(1, messageCount());
    EXPECT_STREQ("b", messageText(0));
}

namespace {

// Records which operation each message reached.
class RecordingMessenger : public Messenger {
public:
    void message(Message const &m) override { calls.push_back("message:" + text(m)); }
    void warning(Message const &m) override { calls.push_back("warning:" + text(m)); }
    void error(Message const &m) override { calls.push_back("error:" + text(m)); }
    void fatal(Message const &m) override { calls.push_back("fatal:" + text(m)); }
    // Holds copies of the texts, because the dispatched messages are temporaries that are gone by
    // the time the calls are compared.
    std::vector<std::string> calls;

private:
    static std::string text(Message const &m) { return m.text().chars(); }
};

}  // namespace

TEST(Messenger, DispatchRoutesBySeverity) {
    std::vector<std::string> calls;
    {
        // Constructing a messenger makes it the current one; once it is destroyed, current() is
        // null.
        RecordingMessenger recorder;
        EXPECT_EQ(&recorder, Messenger::current());
        // The text is the severity number itself, so the record shows what went where: 2, 3 and 4
        // share the error operation, while 0, 1 and 5 have their own.
        for (int s = MESSAGE; s <= FATAL; ++s)
            Messenger::dispatch(Message(s, std::to_string(s).c_str()));
        Message(WARNING, "reported").report();
        // Taken out before the block ends, since the recorder and its list are destroyed there.
        calls = recorder.calls;
    }
    EXPECT_EQ((std::vector<std::string>{"message:0", "warning:1", "error:2", "error:3", "error:4",
                                        "fatal:5", "warning:reported"}),
              calls);
    EXPECT_EQ(nullptr, Messenger::current());
}

TEST(Messenger, DefaultPrintsPlainNumbers) {
    testing::internal::CaptureStderr();
    // Without a current messenger, dispatch() supplies a default one. Unlike the handler's
    // print(), it writes numbers without padding and names system and internal errors ERROR, since
    // both arrive through the error operation.
    Messenger::dispatch(Message(ERROR, "zero"));
    Messenger::dispatch(Message(SYSERR, 2, MessageTemplate("sys")));
    Messenger::dispatch(Message(INTERNAL, "inner"));
    Messenger::dispatch(Message(WARNING, MSGFILE_MSG_NOT_FOUND) << 11);
    Messenger::dispatch(Message(FATAL, 10000, MessageTemplate("gone")));
    EXPECT_EQ("ERROR [0]: zero\nERROR [2]: sys\nERROR [0]: inner\n"
              "WARNING [1005]: Message not found in module 11.\nFATAL [10000]: gone\n",
              testing::internal::GetCapturedStderr());
    ASSERT_NE(nullptr, Messenger::current());

    // Plain messages go to standard output and leave out their number, here 1001; the others above
    // went to the error stream.
    testing::internal::CaptureStdout();
    Messenger::dispatch(Message(MESSAGE, 1001, MessageTemplate("just text")));
    EXPECT_EQ("just text\n", testing::internal::GetCapturedStdout());
}

TEST(MessageModule, BuiltInModuleComesFirst) {
    HandlerGuard guard;
    MessageModule *one = MessageModule::find(1);
    ASSERT_NE(nullptr, one);
    // A second search returns the same object, so a module is set up once and then reused.
    EXPECT_EQ(one, MessageModule::find(1));
    EXPECT_EQ(1, one->module());
    EXPECT_EQ(0, one->status());
    struct {
        int number;
        char const *text;
    } texts[] = {
        {MSGFILE_MSG_READ_FAILED, "Error while reading message file '%'."},
        {MSGFILE_MSG_SYNTAX, "Syntax error at line %, field %."},
        {MSGFILE_MSG_DUPLICATE, "Duplicate message number at line %."},
        {MSGFILE_MSG_NOT_INITIALIZED, "Module % not initialized."},
        {MSGFILE_MSG_NOT_FOUND, "Message not found in module %."},
    };
    for (auto &t : texts) {
        SCOPED_TRACE(t.number);
        // The last three digits select the text within the module, so 1004 becomes 4.
        MessageTemplate const *found = one->lookup(t.number % 1000);
        ASSERT_NE(nullptr, found);
        EXPECT_STREQ(t.text, found->text());
    }
    // The texts of this module are numbered from 1 to 5, and the indexes just outside that range
    // give null.
    EXPECT_EQ(nullptr, one->lookup(0));
    EXPECT_EQ(nullptr, one->lookup(6));

    // Another module gets an object of its own, which later searches return as well.
    MessageModule *eleven = MessageModule::find(11);
    EXPECT_NE(one, eleven);
    EXPECT_EQ(11, eleven->module());
    EXPECT_EQ(eleven, MessageModule::find(11));
}
