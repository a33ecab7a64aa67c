/*
 * Checks the trace log by what it writes to stderr. A fixture resets the log around each test,
 * because its option bits and program name belong to the whole process and would carry over. The
 * formatting tests go through one helper that logs a single record and returns the captured text.
 * The last test needs no log: it works on a record alone and its rounded length.
 */
#include "ipc/tracelog.h"

#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// Each test starts from the log as a fresh process has it.
class TraceLogTest : public ::testing::Test {
protected:
    void SetUp() override { Trace_Log::reset(); }
    void TearDown() override { Trace_Log::reset(); }

    // What one plain (not verbose) write prints.
    template <class... Args>
    std::string plain(char const *format, Args... args) {
        // Capture has to start before the call, and GetCapturedStderr ends it. A wrong result is
        // therefore only noted, so that the capture is still closed.
        testing::internal::CaptureStderr();
        EXPECT_EQ(0, Trace_Log::log(1, format, args...));
        return testing::internal::GetCapturedStderr();
    }
};

// Global because countCall takes no arguments and has nowhere else to count.
int calls = 0;
void countCall() { ++calls; }

}  // namespace

TEST_F(TraceLogTest, VerboseLineCarriesTimeHostPidTypeAndText) {
    static char const program[] = "vyenv";
    EXPECT_EQ(0, Trace_Log::open(program, 4));
    EXPECT_EQ(Trace_Log::PRINT | Trace_Log::VERBOSE, Trace_Log::options());
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, Trace_Log::log(3, "x=%d", 7));
    std::string line = testing::internal::GetCapturedStderr();
    // "Mon dd hh:mm:ss yyyy" is 20 characters, then the fields.
    ASSERT_GT(line.size(), 21u) << line;
    // Index 20 is the first character after the date; the size check keeps it and substr(21) in
    // bounds. The date itself changes from run to run and is not compared.
    EXPECT_EQ('@', line[20]) << line;
    std::string rest = line.substr(21);
    std::string expected = "<localhost>@" + std::to_string(win::GetCurrentProcessId()) + "@3@vyenv|x=7";
    EXPECT_EQ(expected, rest);
}

TEST_F(TraceLogTest, OpenOnlyAddsOptionBits) {
    Trace_Log::open("p", 1);
    EXPECT_EQ(unsigned(Trace_Log::PRINT), Trace_Log::options());
    Trace_Log::open("p", 6);
    EXPECT_EQ(unsigned(Trace_Log::PRINT | Trace_Log::VERBOSE), Trace_Log::options());
    Trace_Log::open("p", 0);
    EXPECT_EQ(unsigned(Trace_Log::PRINT | Trace_Log::VERBOSE), Trace_Log::options());
}

TEST_F(TraceLogTest, DirectivesFormatAsPrintfWouldWithTheirStars) {
    EXPECT_EQ("100%% sure", plain("100%% sure"));
    EXPECT_EQ(" 3.14", plain("%5.2f", 3.14159));
    EXPECT_EQ("   7", plain("%*d", 4, 7));
    // A negative star width means left-justify: -4 pads the 7 on the right to four places.
    EXPECT_EQ("7   |", plain("%*d|", -4, 7));
    EXPECT_EQ("[  abc]", plain("[%*.*s]", 5, 3, "abcdef"));
    EXPECT_EQ("a 1 b", plain("%c %x %s", 'a', 1, "b"));
    EXPECT_EQ("12345678901", plain("%ld", 12345678901L));
    EXPECT_EQ("signal 15", plain("%S", 15));
    EXPECT_EQ("<unknown>", plain("%n"));
    EXPECT_EQ("1", plain("%t"));
    EXPECT_EQ(std::to_string(Trace_Log::processId()), plain("%P"));
    EXPECT_EQ("end:", plain("end:%5"));  // a format that ends inside a directive
}

// Size letters read the argument they name; letters printf does not know
// in that place never reach it, so no directive reads a wrong argument.
TEST_F(TraceLogTest, SizeLettersAndStrayCharactersReadTheRightArgument) {
    // A directive after the tested one shows whether the next argument is still the right one. The
    // short sizes wrap: 257 as a char leaves 257 - 256 = 1, and 65537 as a short leaves 65537 -
    // 65536 = 1.
    struct {
        std::string got, want;
    } cases[] = {
        {plain("%ls|%d", "abc", 5), "abc|5"},           // %s is always a C string
        {plain("%lc%d", 'x', 5), "x5"},
        {plain("%5%%Ad|%s", 7, "z"), "    7|z"},        // no second conversion inside
        {plain("%hhd", 257), "1"},
        {plain("%hd", 65537), "1"},
        {plain("%lld", 1LL << 40), "1099511627776"},
        {plain("%Lf", 1.5L), "1.500000"},
        {plain("%zu", size_t(42)), "42"},
        {plain("%-5d|", 3), "3    |"},
    };
    for (auto &c : cases)
        EXPECT_EQ(c.want, c.got);
}

TEST_F(TraceLogTest, ErrorDirectiveTakesItsArgumentEitherWay) {
    errno = ENOENT;
    EXPECT_EQ(std::string("open: ") + std::strerror(ENOENT) + " 9", plain("%p %d", "open", 9));
    errno = 99999;
    // With an errno that has no text, the string argument is not printed but is still used up, so
    // %d reads 9.
    EXPECT_EQ("<unknown error> 99999 9", plain("%p %d", "open", 9));
    errno = 0;
}

TEST_F(TraceLogTest, RoutineDirectiveCallsAndAppendsNothing) {
    calls = 0;
    EXPECT_EQ("a|b", plain("a|%rb", &countCall));
    EXPECT_EQ(1, calls);
}

TEST_F(TraceLogTest, ExitDirectiveEndsTheProcessAfterTheRecord) {
    // EXPECT_EXIT runs the call in a child process, so the test program survives; the exit code is
    // the argument of %a.
    EXPECT_EXIT(Trace_Log::log(1, "bye%a", 3), testing::ExitedWithCode(3), "^bye$");
}

TEST_F(TraceLogTest, TextIsCutAtTheRecordSize) {
    std::string huge(5000, 'h');
    std::string out = plain("%s%s", huge.c_str(), huge.c_str());
    EXPECT_EQ(size_t(Trace_Record::TEXT_SIZE - 1), out.size());
}

TEST_F(TraceLogTest, NullFormatAnswersMinusOneSilently) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, Trace_Log::log(1, nullptr));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST(Trace_Record, LengthIsHeaderAndTextRoundedToEight) {
    Trace_Record r(1, 0, 0);
    // The lengths fit a 16-byte header plus the text and its null, rounded up to 8: "1234567"
    // gives 16 + 8 = 24, while "12345678" gives 16 + 9 = 25 and so 32.
    struct {
        char const *text;
        int length;
    } cases[] = {{"", 24}, {"1234567", 24}, {"12345678", 32}, {"123456789012345", 32}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::strcpy(r.text(), c.text);
        r.setLength(r.text() + std::strlen(c.text) + 1);
        EXPECT_EQ(c.length, r.length());
    }
}
