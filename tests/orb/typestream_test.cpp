/*
 * Checks the exact bytes that locations, paths, version numbers, dates and message lists write to
 * an XDR stream, and what they hold after being read back. What an EncodeStream collects is
 * compared with bytes put together by hand, and a DecodeStream feeds such bytes to the reading
 * side, so a mistake made the same way in both directions still shows. Values read into mostly
 * start with other contents, which exposes a read that did nothing. With damaged input the
 * stream's state reports the failure, and the value or list shows how far reading got.
 */
#include "orb/typestream.h"

#include "orb/orbmsgs.h"
#include "base/date.h"
#include "base/exchandler.h"
#include "base/pathname.h"
#include "base/versionnum.h"
#include "tests/support/handler.h"
#include "tests/support/wire.h"
#include "tests/support/xdrbytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A value that travels as one text: the bytes it writes, then the text it
// holds after reading `received` over `back`.
template <class T>
void expectTravelsAsText(T const &sent, char const *sentText, T back, char const *received, char const *held) {
    EncodeStream out;
    out << sent;
    EXPECT_EQ(xdrText(sentText), out.bytes());

    // The incoming text is given apart from the sent one because reading may change it: a version
    // received as " 1. 2" is held as "1.2".
    DecodeStream in(xdrText(received));
    in >> back;
    EXPECT_STREQ(held, back.text());
}

}  // namespace

TEST(LocationStream, TravelsAsItsDirectoryText) {
    expectTravelsAsText(Location("C:\\work\\src"), "C:\\work\\src", Location("old"), "a\\b", "a\\b");
}

TEST(LocationStream, EmptyTextGivesDot) {
    // An empty text is neither kept as it is nor ignored: the read replaces "old" with a dot.
    Location back("old");
    DecodeStream in(xdrText(""));
    in >> back;
    EXPECT_STREQ(".", back.text());
}

TEST(PathNameStream, DirectoryBaseAndExtensionWithoutTheCachedText) {
    PathName path(Location("dir"), "file", "txt");
    EncodeStream out;
    out << path;
    // Three texts in a row with no joined path after them. Each takes a four-byte length and four
    // bytes of characters and padding, 24 bytes in all.
    EXPECT_EQ(xdrText("dir") + xdrText("file") + xdrText("txt"), out.bytes());

    PathName back;
    DecodeStream in(out.bytes());
    in >> back;
    EXPECT_EQ(0u, in.state());
    EXPECT_STREQ("dir", back.directory().text());
    EXPECT_STREQ("file", back.baseName());
    EXPECT_STREQ("txt", back.extension());
}

TEST(VersionNumberStream, TravelsAsItsText) {
    // blanks removed as for any version text
    expectTravelsAsText(VersionNumber("1.2.3"), "1.2.3", VersionNumber("9"), " 1. 2", "1.2");
}

TEST(VersionNumberStream, ALongVersionFromTheWireIsKeptWhole) {
    // Nine parts of one digit, three of two and eleven dots make the 26. The blank put in front on
    // the wire makes the received text one longer than the one held.
    std::string deep = "1.2.3.4.5.6.7.8.9.10.11.12";  // 26 characters
    VersionNumber back("9");
    DecodeStream in(xdrText(" " + deep));
    in >> back;
    EXPECT_EQ(0u, in.state());
    EXPECT_EQ(deep, back.text().chars());
}

TEST(DateStream, TravelsAsItsSecondsInFourBytes) {
    // The seconds go out as one signed big-endian word: 1700000000 is 0x6553F100. Where long is
    // wider than four bytes, the -1 case needs the sign carried over on reading, or it would come
    // back as 4294967295.
    struct { long seconds; Bytes bytes; } cases[] = {
        {0, {0, 0, 0, 0}},
        {1700000000, {0x65, 0x53, 0xF1, 0x00}},
        {-1, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        EncodeStream out;
        out << Date(c.seconds);
        EXPECT_EQ(c.bytes, out.bytes());

        // 5 is in none of the cases, so it cannot pass for a value that was read.
        Date back(5);
        DecodeStream in(c.bytes);
        in >> back;
        EXPECT_EQ(0u, in.state());
        EXPECT_EQ(c.seconds, back.seconds());
    }
}

// Each value read from cut-off bytes fails the stream and keeps what it
// held before, or, for a path, the parts that did not read.
TEST(TypeStream, FailedReadsKeepWhatWasNotRead) {
    // The values have different types, so each case brings a function that makes its value, reads
    // into it and returns what is left as a string.
    struct {
        char const *name;
        Bytes wire;
        std::function<std::string(DecodeStream &)> read;  // what the value holds afterwards
        char const *held;
    } const cases[] = {
        {"location: text cut short", words({9, 0x61626364}),
         [](DecodeStream &in) {
             // The length says 9, but only four characters follow.
             Location kept("old");
             in >> kept;
             return std::string(kept.text());
         },
         "old"},
        {"path: base name missing", xdrText("new") + words({7}),
         [](DecodeStream &in) {
             // "new" reads whole, then a length of 7 has no characters behind it. The directory is
             // already replaced by then, while base name and extension stay.
             PathName kept(Location("old"), "base", "ext");
             in >> kept;
             return std::string(kept.directory().text()) + "|" + kept.baseName().chars() + "|" +
                    kept.extension().chars();
         },
         "new|base|ext"},
        {"version: text cut short", words({5, 0x312E3200}),
         [](DecodeStream &in) {
             // Five characters take eight bytes with their padding and only four are there. The
             // "1.2" among them must not be taken for a shorter version.
             VersionNumber kept("9");
             in >> kept;
             return std::string(kept.text().chars());
         },
         "9"},
        {"date: half a word", Bytes{0x00, 0x01},
         [](DecodeStream &in) {
             Date kept(42);
             in >> kept;
             return std::to_string(kept.seconds());
         },
         "42"},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeStream in(c.wire);
        // The read happens inside this call, so the state checked below means something only after
        // it.
        EXPECT_EQ(c.held, c.read(in));
        EXPECT_NE(0u, in.state());
    }
}

// ---------------------------------------------------------------------------
// Message lists

class MessageListStream : public HandlerTest {};

TEST_F(MessageListStream, MessageListWritingByteForByte) {
    ExceptionHandler list;
    list.raise(WARNING, "first");
    list.add(Message(ERROR, 120020, MessageTemplate("No server connection.")));
    EncodeStream out;
    out << list;
    // The count comes first, then severity, number and text for each message. A message made by
    // raise has no number of its own and travels with 0.
    EXPECT_EQ(xdrInt(2) + xdrInt(WARNING) + xdrInt(0) + xdrText("first") + xdrInt(ERROR) + xdrInt(120020) +
                  xdrText("No server connection."),
              out.bytes());
}

TEST_F(MessageListStream, MessageListReadingTable) {
    // Some cases put this whole message before the damage; its 112004 must still be in the list
    // after the read fails.
    Bytes first = xdrInt(ERROR) + xdrInt(112004) + xdrText("Level 'x' not found.");
    // A negative count means no messages and is not a failure. A count of 0x7FFFFFFF with one
    // message behind it gives that message, then fails when the bytes run out.
    struct {
        char const *name;
        Bytes wire;
        bool good;
        std::vector<int> numbers;
    } cases[] = {
        {"two whole", xdrInt(2) + first + xdrInt(WARNING) + xdrInt(7) + xdrText("second"), true, {112004, 7}},
        {"empty", xdrInt(0), true, {}},
        {"negative count", xdrInt(-3), true, {}},
        {"second text cut off", xdrInt(2) + first + xdrInt(WARNING) + xdrInt(7) + words({40}) + xdrInt(0), false,
         {112004}},
        {"count larger than the list", words({0x7FFFFFFFu}) + first, false, {112004}},
        {"no count", Bytes(), false, {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExceptionHandler list;
        // Must be gone in each case, even when the count itself cannot be read: reading replaces
        // the list and does not add to it.
        list.raise(ERROR, "left from before");
        DecodeStream in(c.wire);
        in >> list;
        EXPECT_EQ(c.good, in.good());
        std::vector<int> got;
        for (unsigned int i = 0; i < list.count(); ++i)
            got.push_back(list.at(int(i))->number());
        EXPECT_EQ(c.numbers, got);
    }
}

TEST_F(MessageListStream, MessageTextsStayAsTheyCame) {
    // Percent signs and placeholders would come out altered if the text were expanded as a message
    // template on its way in or out.
    struct {
        char const *text;
    } cases[] = {{"50% done"}, {"%"}, {"%s %1 %% %"}, {"no placeholder"}, {""}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        ExceptionHandler list;
        DecodeStream in(xdrInt(1) + xdrInt(ERROR) + xdrInt(0) + xdrText(c.text));
        in >> list;
        ASSERT_EQ(1u, list.count());
        EXPECT_STREQ(c.text, list.at(0)->text());
        // and it goes out again unchanged
        EncodeStream out;
        out << list;
        EXPECT_EQ(xdrInt(1) + xdrInt(ERROR) + xdrInt(0) + xdrText(c.text), out.bytes());
    }
}

TEST_F(MessageListStream, UnknownSeverityCountsAsError) {
    ExceptionHandler list;
    // One severity is too large and one negative, so a check on one side only would let the other
    // through.
    DecodeStream in(xdrInt(2) + xdrInt(99) + xdrInt(1) + xdrText("a") + xdrInt(-1) + xdrInt(2) + xdrText("b"));
    in >> list;
    ASSERT_EQ(2u, list.count());
    EXPECT_EQ(ERROR, list.at(0)->severity());
    EXPECT_EQ(ERROR, list.at(1)->severity());
}

// A server cannot fill our memory with messages: the list stops at the
// first one beyond a limit, and says so last.
TEST_F(MessageListStream, MessageListIsHeldToItsLimits) {
    // Numbers the messages from 1, so the number of the last one kept equals how many were kept.
    auto many = [](unsigned int n, std::string const &text) {
        Bytes wire = xdrInt(int32_t(n));
        for (unsigned int i = 0; i < n; ++i)
            wire = wire + xdrInt(WARNING) + xdrInt(int32_t(i + 1)) + xdrText(text);
        return wire;
    };
    // Two of these stay within ORB_LIST_TEXT and a third goes past it.
    std::string const half(ORB_LIST_TEXT / 2, 'x');
    struct {
        char const *name;
        Bytes wire;
        unsigned int kept;
        bool cut;
    } const cases[] = {
        {"as many as are kept", many(ORB_LIST_MESSAGES, "m"), ORB_LIST_MESSAGES, false},
        {"one more", many(ORB_LIST_MESSAGES + 1, "m"), ORB_LIST_MESSAGES, true},
        {"text up to the limit", many(2, half), 2, false},
        {"text past the limit", many(3, half), 2, true},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        ExceptionHandler list;
        DecodeStream in(c.wire);
        in >> list;
        // Cutting the list is no stream failure; the sign of it is the warning at the end.
        EXPECT_TRUE(in.good());
        // The warning comes on top of the limit: a list cut at ORB_LIST_MESSAGES holds one message
        // more than that.
        ASSERT_EQ(c.kept + (c.cut ? 1 : 0), list.count());
        EXPECT_EQ(int(c.kept), list.at(int(c.kept) - 1)->number());
        if (c.cut) {
            EXPECT_EQ(ORB_MSG_LIST_CUT, list.at(int(c.kept))->number());
            EXPECT_EQ(WARNING, list.at(int(c.kept))->severity());
        }
    }
}
