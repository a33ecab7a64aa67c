/*
 * Writes fields through CustomOutput and CustomOutputFile and compares the exact bytes that reach
 * a string buffer, a file or a descriptor. Without a width a field is followed by a tab and the
 * next one is introduced by a bar and a blank; with a width, padding and a bare bar take their
 * place. endRecord is held back and turns into a line end when the next field comes or the file is
 * closed, so several tests end the writer's scope before they look at the result. The round trips
 * feed the output to CustomInput or CustomInputFile and also check that no message was raised.
 */
#include "base/custwriter.h"

#include "base/pathname.h"
#include "base/string.h"
#include "platform/files.h"
#include "tests/base/shipped_messages.h"
#include "tests/support/handler.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The process id keeps runs of other checkouts at the same time apart.
std::string tempPath(char const *name) {
    return testing::TempDir() + "custwriter_" + std::to_string(win::GetCurrentProcessId()) + "_" + name;
}

std::string fileBytes(std::string const &path) {
    // Binary mode keeps the line ends as they are on disk. A file that cannot be opened gives an
    // empty string, so a comparison with expected text fails.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A sink that takes only so many bytes.
class ShortSink : public std::streambuf {
public:
    // No put area is set up, so each character written to the buffer arrives in overflow() and is
    // counted singly against the room.
    explicit ShortSink(size_t room) : room_(room) {}
    std::string taken;

protected:
    int_type overflow(int_type c) override {
        // An end-of-file argument means there is no character to store. Returning something other
        // than eof reports success.
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        // Returning eof is how a stream buffer refuses a character. With a room of 5, the sixth
        // byte gets this answer and taken stays at five.
        if (taken.size() >= room_)
            return traits_type::eof();
        taken += traits_type::to_char_type(c);
        return c;
    }

private:
    size_t room_;
};

class CustomOutputTest : public HandlerTest {
    ShippedMessages texts_;
};

}  // namespace

TEST_F(CustomOutputTest, RecordEndIsWrittenByNextFieldOrClose) {
    std::string path = tempPath("records");
    {
        CustomOutputFile out{PathName(path.c_str())};
        ASSERT_TRUE(out.good());
        out << String("a") << String("b") << endRecord << String("c") << endRecord;
        // The explicit close writes the pending end. The destructor runs afterwards and must not
        // add a second one.
        out.close();
    }
    EXPECT_EQ("a\t| b\t\nc\t\n", fileBytes(path));
    {
        CustomOutputFile out{PathName(path.c_str())};
        out << String("a") << String("b") << endRecord << String("c");
    }
    EXPECT_EQ("a\t| b\t\nc\t", fileBytes(path));
    {
        CustomOutputFile out{PathName(path.c_str())};  // destructor writes the end
        out << String("x") << endRecord << endRecord;
    }
    // Two ends in a row after x give one line end: an end that is already pending absorbs the
    // next.
    EXPECT_EQ("x\t\n", fileBytes(path));
    std::remove(path.c_str());
}

TEST_F(CustomOutputTest, LayoutWithAndWithoutWidth) {
    std::stringbuf plain;
    {
        CustomOutput out(&plain);
        out << String("a") << String("b c") << 7 << endRecord << String("next");
    }
    EXPECT_EQ("a\t| b\\ c\t| 7\t\nnext\t", plain.str());

    std::stringbuf padded;
    {
        CustomOutput out(&padded);
        // Unlike with a standard stream, the width stays in force for later fields. The escape is
        // not counted: "b c" has three characters and gets three blanks, so with its backslash it
        // fills seven columns instead of six.
        out.width(6);
        out << String("a") << String("b c") << 7 << endRecord << String("n");
    }
    EXPECT_EQ("     a|   b\\ c|     7\n     n", padded.str());

    std::stringbuf left;
    {
        CustomOutput out(&left);
        out.width(4);
        out.setf(std::ios::left, std::ios::adjustfield);
        out << -5;
        // Internal adjustment puts the fill between sign and digits, giving "-  5". A string has
        // no sign, so s is padded on the left.
        out.setf(std::ios::internal, std::ios::adjustfield);
        out << -5 << String("s");
    }
    EXPECT_EQ("-5  |-  5|   s", left.str());
}

TEST_F(CustomOutputTest, EndRecordBeforeFirstFieldGivesEmptyLine) {
    std::stringbuf sink;
    CustomOutput out(&sink);
    out << endRecord << String("a") << endRecord << endRecord << String("b");
    EXPECT_EQ("\na\t\nb\t", sink.str());
    // Two line ends have gone out by now, one for the empty first line and one after a.
    EXPECT_EQ(2u, out.position().line);
}

TEST_F(CustomOutputTest, NumbersKeepTheStreamsFormat) {
    std::stringbuf sink;
    CustomOutput out(&sink);
    // A single character is written like a string and escaped when it is a separator: q stays as
    // it is, the bar becomes a backslash and a bar.
    out << -5 << static_cast<unsigned short>(65535) << 2.5 << 'q' << '|';
    out.setf(std::ios::hex, std::ios::basefield);
    out << 26;
    EXPECT_EQ("-5\t| 65535\t| 2.5\t| q\t| \\|\t| 1a\t", sink.str());
}

// Whatever a value holds, it reads back as written: separators, escapes,
// comment starts, line ends, blanks at either end, the fill placeholder
// byte 0x1F, bytes above 127, with and without padding.
TEST_F(CustomOutputTest, StringsRoundTripThroughAFile) {
    const char *values[] = {
        "plain", "a|b", "a!b", "#hash", "back\\slash", "line\nfeed", "v\vtab",
        " lead", "trail ", "\tt", "x\x1fy", "\x1f", "\x1f\x1f  ", "form\ffeed",
        "cr\r", "\r\n", "\xe9t\xe9\xff", "\\", "|", "a \\| b",
    };
    std::string path = tempPath("roundtrip");
    // Width 0 uses the tab layout, 3 is shorter than many of the values, and 12 is longer than the
    // longest, so padding is tried both absent and present.
    for (int width : {0, 3, 12}) {
        for (bool leftAdjust : {false, true}) {
            SCOPED_TRACE(width);
            SCOPED_TRACE(leftAdjust);
            {
                CustomOutputFile out{PathName(path.c_str())};
                out.width(width);
                if (leftAdjust)
                    out.setf(std::ios::left, std::ios::adjustfield);
                for (const char *v : values)
                    out << String(v) << 42 << endRecord;
            }
            // The writer's scope has ended, so the last record end is in the file before reading
            // starts.
            CustomInputFile in{PathName(path.c_str())};
            for (const char *v : values) {
                String got;
                int n = 0;
                in >> got >> n >> nextRecord;
                EXPECT_STREQ(v, got);
                // The number behind each string shows that the string's field ended where it
                // should, as a lost or extra separator would shift it.
                EXPECT_EQ(42, n);
            }
            EXPECT_TRUE(in.eof());
            EXPECT_EQ(0, messageCount());
        }
    }
    std::remove(path.c_str());
}

TEST_F(CustomOutputTest, NumbersRoundTrip) {
    std::stringbuf sink;
    {
        CustomOutput out(&sink);
        out << INT_MIN << UINT_MAX << LONG_MIN << ULONG_MAX << static_cast<short>(-32768)
            << 0.1 << String("") << endRecord;
    }
    CustomInput in(&sink);
    int i = 0;
    unsigned u = 0;
    long l = 0;
    unsigned long ul = 0;
    short s = 0;
    double d = 0;
    String e("keep");
    in >> i >> u >> l >> ul >> s >> d;
    EXPECT_EQ(INT_MIN, i);
    EXPECT_EQ(UINT_MAX, u);
    EXPECT_EQ(LONG_MIN, l);
    EXPECT_EQ(ULONG_MAX, ul);
    EXPECT_EQ(-32768, s);
    EXPECT_DOUBLE_EQ(0.1, d);
    in >> allowEmpty >> e >> nextRecord;
    // An empty field is accepted while allowed; like every empty field it
    // leaves its target as it was.
    EXPECT_STREQ("keep", e);
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(0, messageCount());
}

TEST_F(CustomOutputTest, RefusedByteStopsEveryLaterField) {
    // "abc", its tab and the bar fill the five bytes. The blank after the bar is refused, which
    // sets fail and eof and leaves def unwritten.
    ShortSink sink(5);
    CustomOutput out(&sink);
    out << String("abc") << String("def");
    EXPECT_TRUE(out.fail());
    EXPECT_TRUE(out.eof());
    std::string taken = sink.taken;
    out << String("more") << endRecord << 1;
    EXPECT_EQ(taken, sink.taken);
    EXPECT_EQ("abc\t|", taken);
}

TEST_F(CustomOutputTest, OpenFailureSetsBadBit) {
    CustomOutputFile out{PathName((tempPath("no_such_dir") + "/x/y").c_str())};
    EXPECT_TRUE(out.bad());
    // Writing to and closing a stream that failed to open must neither crash nor clear the bad
    // bit.
    out << String("x");
    out.close();
    EXPECT_TRUE(out.bad());
    CustomOutput none;
    none << 1;
    EXPECT_FALSE(none.good());
}

TEST_F(CustomOutputTest, WritesToDescriptor) {
    std::string path = tempPath("fd");
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f);
    {
        CustomOutputFile out(fileno(f));  // takes the descriptor over
        out << 5 << String("five") << endRecord;
    }
    fclose(f);  // the descriptor is closed already; this frees the FILE
    EXPECT_EQ("5\t| five\t\n", fileBytes(path));
    std::remove(path.c_str());
}
