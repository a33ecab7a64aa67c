/*
 * Drives the ToolOptions parser with hand-made command lines and checks what it stores, returns
 * and reports. A test usually opens a HandlerGuard, builds an Argv, registers options and
 * arguments with the addresses of local targets, then calls parse(), which gives 0 on success and
 * -1 on an error or a help request. The parser is handed the addresses of argc and argv, so the
 * Argv must exist before it. Expected wording is looked up by message number instead of being
 * written out, so the tests hold when the shipped texts change.
 */
#include "base/options.h"

#include "base/message.h"
#include "base/msgids.h"
#include "tests/base/shipped_messages.h"
#include "tests/support/handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fetches the bare text of a message, so an expected line is built from the same words the parser
// uses. The result is a copy because the Message is a temporary that is gone once the function
// returns.
std::string wordOf(int number) {
    return std::string(Message(MESSAGE, number).text().chars());
}

// argv from words, with "tool.exe" in front; kept alive by the fixture.
class Argv {
public:
    explicit Argv(std::vector<std::string> words) : words_(std::move(words)) {
        // This insertion must come before any pointer is taken. It moves the strings along, and a
        // short string may keep its characters inside the object, so pointers collected earlier
        // would no longer fit.
        words_.insert(words_.begin(), "C:\\bin\\tool.exe");
        // The loop variable is a reference, since a copy would die at the end of each round. For
        // an empty word &w[0] points at its terminating null, so "" still arrives as an argument
        // of its own.
        for (auto &w : words_)
            ptrs_.push_back(&w[0]);
        // Ends the vector as main() gets it. The null is not part of argc: the words "-n" and "3"
        // give argc 3 and four pointers.
        ptrs_.push_back(nullptr);
        argc = static_cast<int>(words_.size());
        argv = ptrs_.data();
    }
    // Public and writable because the parser takes their addresses, and restToArgv() changes both.
    int argc;
    char **argv;

private:
    // argv points into ptrs_ and ptrs_ into words_, so neither vector may change after
    // construction. The object must not be copied either, as the copy's argv would still lead into
    // the first one.
    std::vector<std::string> words_;
    std::vector<char *> ptrs_;
};

// The parser most cases use: a switch -v, a number -n (starting at
// `count`) and one file argument.
struct CountTool {
    CountTool(std::vector<std::string> words, int count) : a(std::move(words)), n(count), opts(&a.argc, &a.argv) {
        opts.addOption("v", &v, ToolOption::Switch, "verbose");
        opts.addOption("n", &n, 0, "count");
        opts.addArg("file", &file);
    }

    Argv a;
    int v = 0;
    int n;
    String file;
    // Declared last on purpose: members are built in this order, so a and the targets exist when
    // their addresses are handed over, and they outlive the parser.
    ToolOptions opts;
};

// gtest builds a new fixture for each test, so the shipped texts are set up before the body runs
// and the former file locator is put back afterwards.
class ToolOptionsTest : public ::testing::Test {
    ShippedMessages texts_;
};

// Parses and keeps only 11xxx messages: a missing message file adds its
// own module-1 messages, which are not the parser's.
std::vector<int> parserMessages(HandlerGuard &guard) {
    // The order of the numbers is kept, as the cases expect the program lead-in ahead of the error
    // itself.
    std::vector<int> out;
    for (int number : guard.numbers())
        if (number >= 11000 && number < 12000)
            out.push_back(number);
    return out;
}

}  // namespace

TEST_F(ToolOptionsTest, ParsesSwitchOptionAndArgument) {
    HandlerGuard guard;
    CountTool tool({"-v", "-n", "3", "x"}, 0);
    EXPECT_EQ(0, tool.opts.parse());
    EXPECT_EQ(1, tool.v);
    EXPECT_EQ(3, tool.n);
    EXPECT_STREQ("x", tool.file);
    EXPECT_EQ(0, guard.count());
    // The index counts in the full argv: tool.exe, -v, -n and 3 take 0 to 3, so "x" is at 4.
    EXPECT_EQ(4, tool.opts.firstRestIndex());
    // The directory part of "C:\bin\tool.exe" is dropped, the extension stays.
    EXPECT_STREQ("tool.exe", tool.opts.programName());
}

TEST_F(ToolOptionsTest, CommandLineErrors) {
    // Each case stops at its first error. "-vn" fails because -n takes a value and cannot sit in a
    // cluster. In "x -n" the first plain word has ended the options, so "-n" is a second argument
    // where one is allowed. A number must use up its whole word and fit an int, and 2147483648 is
    // one too large. "-help" followed by another word is just an unknown option.
    struct {
        std::vector<std::string> words;
        std::vector<int> messages;
    } cases[] = {
        {{"-vn", "x"}, {OPT_MSG_PROGRAM, OPT_MSG_UNKNOWN}},
        {{"x", "-n"}, {OPT_MSG_PROGRAM, OPT_MSG_TOO_MANY}},
        {{"-n"}, {OPT_MSG_PROGRAM, OPT_MSG_NO_VALUE}},
        {{"-n", "3x", "f"}, {OPT_MSG_PROGRAM, OPT_MSG_BAD_NUMBER}},
        {{"-n", "", "f"}, {OPT_MSG_PROGRAM, OPT_MSG_BAD_NUMBER}},
        {{"-n", "2147483648", "f"}, {OPT_MSG_PROGRAM, OPT_MSG_BAD_NUMBER}},
        {{"-n", "99999999999999999999", "f"}, {OPT_MSG_PROGRAM, OPT_MSG_BAD_NUMBER}},
        {{"-q", "f"}, {OPT_MSG_PROGRAM, OPT_MSG_UNKNOWN}},
        {{"-help", "f"}, {OPT_MSG_PROGRAM, OPT_MSG_UNKNOWN}},
        {{}, {OPT_MSG_PROGRAM, OPT_MSG_TOO_FEW}},
        {{"a", "b"}, {OPT_MSG_PROGRAM, OPT_MSG_TOO_MANY}},
    };
    for (auto &c : cases) {
        std::string shown;
        // The quotes make an empty word visible in the trace, as ''.
        for (auto &w : c.words)
            shown += "'" + w + "' ";
        SCOPED_TRACE(shown);
        // A new guard for each case, so that messages of one command line are not counted for the
        // next.
        HandlerGuard guard;
        // None of the command lines contains 7, so a target that still holds 7 was not written.
        CountTool tool(c.words, 7);
        EXPECT_EQ(-1, tool.opts.parse());
        EXPECT_EQ(c.messages, parserMessages(guard));
        EXPECT_EQ(7, tool.n);  // a bad value never reaches the target
        for (int severity : guard.severities())
            EXPECT_EQ(ERROR, severity);
    }
}

TEST_F(ToolOptionsTest, ErrorArgumentsNameTheProblem) {
    HandlerGuard guard;
    Argv a({"-n", "3x", "f"});
    int n = 0;
    ToolOptions opts(&a.argc, &a.argv);
    opts.addOption("n", &n, 0, "count");
    opts.addArg("file");
    EXPECT_EQ(-1, opts.parse());
    // The negative indexes below count back from the newest message, so two must be there. More
    // are accepted, since a missing message file adds its own.
    ASSERT_GE(guard.count(), 2);
    // Whatever the texts say, the arguments went in: the lead-in names the
    // program, 11035 the value, the word for an option and the name.
    Message lead(ERROR, OPT_MSG_PROGRAM);
    lead << String("tool.exe");
    Message bad(ERROR, OPT_MSG_BAD_NUMBER);
    bad << "3x" << String(wordOf(OPT_MSG_WORD_OPTION).c_str()) << String("-n");
    EXPECT_STREQ(lead.text(), guard.text(-2));
    EXPECT_STREQ(bad.text(), guard.text(-1));
}

TEST_F(ToolOptionsTest, ClusterOfSwitchesAndLoneDash) {
    HandlerGuard guard;
    // The lone "-" is passed over. Taken as an argument it would fill "file", and "f" would then
    // be one too many.
    Argv a({"-ab", "-", "f"});
    int x = 0, y = 0;
    ToolOptions opts(&a.argc, &a.argv);
    opts.addOption("a", &x, ToolOption::Switch, "");
    opts.addOption("b", &y, ToolOption::Switch, "");
    opts.addArg("file");
    EXPECT_EQ(0, opts.parse());
    EXPECT_EQ(1, x);
    EXPECT_EQ(1, y);
    EXPECT_STREQ("f", opts.restArg(0));
}

TEST_F(ToolOptionsTest, DashDashEndsOptions) {
    HandlerGuard guard;
    // No option x is registered, so "-x" can only get through as a plain argument after "--".
    Argv a({"--", "-x"});
    ToolOptions opts(&a.argc, &a.argv);
    String file;
    opts.addArg("file", &file);
    EXPECT_EQ(0, opts.parse());
    EXPECT_STREQ("-x", file);
    EXPECT_EQ(2, opts.firstRestIndex());
    // An index past the last argument gives an empty text, not null.
    EXPECT_STREQ("", opts.restArg(5));
}

TEST_F(ToolOptionsTest, HelpRaisesUsageAsMessage) {
    for (const char *word : {"-help", "?", "??", "-exthelp"}) {
        SCOPED_TRACE(word);
        HandlerGuard guard;
        Argv a({word});
        int hidden = 0;
        ToolOptions opts(&a.argc, &a.argv);
        // The percent sign shows that the usage text is not taken for a format on its way through
        // the message: it has to come out unchanged.
        opts.addOption("hidden", &hidden, ToolOption::Switch | ToolOption::Extended, "100% secret");
        opts.addArg("file");
        // A help request returns -1 just like an error, so the caller stops in both cases. Only
        // the severity, MESSAGE instead of ERROR, tells them apart.
        EXPECT_EQ(-1, opts.parse());
        bool extended = word[1] == '?' || word[1] == 'e';
        ASSERT_GE(guard.count(), 1);
        EXPECT_EQ(MESSAGE, guard.severities().back());
        EXPECT_STREQ(opts.usage(extended), guard.text(-1));
        EXPECT_EQ(extended, std::string(guard.text(-1)).find("100% secret") != std::string::npos);
    }
}

// A second -n prints its warning at once, alone: what the handler held
// before stays there, and the later value wins.
TEST_F(ToolOptionsTest, DuplicateWarnsAloneAndKeepsPendingMessages) {
    HandlerGuard guard;
    guard->raise(ERROR, "earlier trouble");
    Argv a({"-n", "1", "-n", "2", "f"});
    int n = 0;
    ToolOptions opts(&a.argc, &a.argv);
    opts.addOption("n", &n, 0, "count");
    opts.addArg("file");
    // Capturing has to start before parse(), because the warning is written while the words are
    // being read.
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, opts.parse());
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(2, n);
    EXPECT_NE(std::string::npos, printed.find("WARNING [011036]"));
    EXPECT_EQ(std::string::npos, printed.find("earlier trouble"));
    EXPECT_STREQ("earlier trouble", guard.text(0));
    // The warning was printed and did not stay in the handler, so it cannot turn up again with
    // later messages.
    EXPECT_FALSE(guard.contains(OPT_MSG_DUPLICATE));
}

TEST_F(ToolOptionsTest, ListOptionCollectsEveryOccurrence) {
    HandlerGuard guard;
    Argv a({"-I", "a", "-I", "b"});
    CList<String> dirs;
    ToolOptions opts(&a.argc, &a.argv);
    opts.addOption("I", &dirs, 0, "include");
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, opts.parse());
    // Repeating an option is normal when its target is a list, so no duplicate warning may appear
    // here.
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    ASSERT_EQ(2u, dirs.count());
    EXPECT_STREQ("a", *dirs.at(0));
    EXPECT_STREQ("b", *dirs.at(1));
    dirs.destroyAll();
}

TEST_F(ToolOptionsTest, MandatoryOptionMissing) {
    HandlerGuard guard;
    Argv a({});
    String out;
    ToolOptions opts(&a.argc, &a.argv);
    opts.addOption("o", &out, ToolOption::Mandatory, "output");
    EXPECT_EQ(-1, opts.parse());
    EXPECT_EQ((std::vector<int>{OPT_MSG_PROGRAM, OPT_MSG_MISSING}), parserMessages(guard));
}

TEST_F(ToolOptionsTest, ExtraArgumentsAndOptionalList) {
    {
        HandlerGuard guard;
        Argv a({"a", "b", "c", "d"});
        ToolOptions opts(&a.argc, &a.argv);
        opts.addArg("first");
        // -1 lifts the limit on further arguments. restCount() then gives all four words, the
        // declared "first" included.
        opts.setExtraArgs(-1);
        EXPECT_EQ(0, opts.parse());
        EXPECT_EQ(4, opts.restCount());
    }
    {
        HandlerGuard guard;
        Argv a({"a", "b", "c"});
        ToolOptions opts(&a.argc, &a.argv);
        opts.addArg("one");
        opts.addOptionalArg("two");
        EXPECT_EQ(-1, opts.parse());
        EXPECT_EQ((std::vector<int>{OPT_MSG_PROGRAM, OPT_MSG_TOO_MANY}), parserMessages(guard));
        Message limit(ERROR, OPT_MSG_TOO_MANY);
        // The limit named in the message counts required and optional arguments together: "one"
        // and "two" make 2.
        limit << 2;
        EXPECT_STREQ(limit.text(), guard.text(-1));
    }
    {
        HandlerGuard guard;
        Argv a({"first", "x", "y", "z"});
        String first;
        CList<String> more;
        ToolOptions opts(&a.argc, &a.argv);
        opts.addArg("first", &first);
        // With a list as target, the last optional argument takes what is left: "first" goes to
        // its own target, and x, y and z become three entries.
        opts.addOptionalArg("more", &more);
        opts.setExtraArgs(-1);
        EXPECT_EQ(0, opts.parse());
        EXPECT_STREQ("first", first);
        ASSERT_EQ(3u, more.count());
        EXPECT_STREQ("z", *more.at(2));
        more.destroyAll();
    }
}

TEST_F(ToolOptionsTest, StoresEveryKind) {
    HandlerGuard guard;
    // "-0x10" starts with a dash but follows an option that needs a value, so it is read as that
    // value. The prefixes choose the base: 0x10 is 16, negated to -16, and octal 077 is 7 * 8 + 7
    // = 63.
    Argv a({"-s", "-0x10", "-l", "077", "-p", "C:\\a\\b.txt", "-d", "x\\y", "12", "q"});
    short s = 0, arg = 0;
    long l = 0;
    PathName p;
    Location d;
    String opt("keep");
    ToolOptions opts(&a.argc, &a.argv);
    opts.addOption("s", &s, 0, "");
    opts.addOption("l", &l, 0, "");
    opts.addOption("p", &p, 0, "");
    opts.addOption("d", &d, 0, "");
    opts.addArg("num", &arg);
    opts.addOptionalArg("opt", &opt);
    // Shares its target with "opt" but has no word on the command line. That opt ends as "q" shows
    // that an absent argument leaves its target alone.
    opts.addOptionalArg("absent", &opt);
    EXPECT_EQ(0, opts.parse());
    EXPECT_EQ(-16, s);
    EXPECT_EQ(63, l);
    EXPECT_STREQ("b", p.baseName());
    EXPECT_STREQ("x\\y", d.text());
    EXPECT_EQ(12, arg);
    EXPECT_STREQ("q", opt);
}

TEST_F(ToolOptionsTest, ShortOutOfRangeIsRejected) {
    HandlerGuard guard;
    // 70000 fits an int but not a short. Without a range check it would be cut to 16 bits and
    // stored as 4464.
    Argv a({"70000"});
    short s = 5;
    ToolOptions opts(&a.argc, &a.argv);
    opts.addArg("num", &s);
    EXPECT_EQ(-1, opts.parse());
    EXPECT_EQ(5, s);
    EXPECT_EQ((std::vector<int>{OPT_MSG_PROGRAM, OPT_MSG_BAD_NUMBER}), parserMessages(guard));
}

TEST_F(ToolOptionsTest, UsageLine) {
    HandlerGuard guard;
    Argv a({});
    int v = 0;
    ToolOptions opts(&a.argc, &a.argv);
    opts.addOption("v", &v, ToolOption::Switch, "verbose");
    opts.addArg("in");
    opts.addOptionalArg("out");
    opts.addOptionalArg("log");
    // usage() needs no parse() before it, only the registrations.
    std::string text(opts.usage(0).chars());
    std::string line = text.substr(0, text.find('\n'));
    // Optional arguments nest because they are filled from the left: "log" can only be given when
    // "out" is.
    EXPECT_EQ(wordOf(OPT_MSG_WORD_USAGE) + " tool.exe [" + wordOf(OPT_MSG_WORD_OPTIONS) +
                  "] in [out [log]]",
              line);
}

TEST_F(ToolOptionsTest, UsageListsOptionsInAColumn) {
    HandlerGuard guard;
    Argv a({});
    int v = 0, n = 0;
    CList<String> inc;
    ToolOptions opts(&a.argc, &a.argv);
    opts.addHeader("head");
    opts.addOption("v", &v, ToolOption::Switch, "verbose");
    opts.addOption("n", &n, ToolOption::Mandatory, "count");
    opts.addOption("I", &inc, 0, "dir");
    opts.addOption("x", &v, ToolOption::Switch | ToolOption::Extended, "hidden");
    opts.setExtraArgs(-1);
    opts.addTrailer("tail");
    std::string intWord = wordOf(OPT_MSG_TYPE_INT), strWord = wordOf(OPT_MSG_TYPE_STRING);
    std::string synN = "-n " + intWord;
    // A list option shows its repetition in the syntax, which usually makes it the widest entry.
    std::string synI = "-I " + strWord + " [-I " + strWord + " ...]";
    // The widest syntax sets the column for all entries. Two leading spaces and " : " add 5, so
    // with a width of 20 the descriptions start at column 25.
    size_t width = std::max(synN.size(), synI.size());
    auto pad = [&](std::string s) { return s + std::string(width - s.size(), ' '); };
    std::string expected = "head\n\n" + wordOf(OPT_MSG_WORD_USAGE) + " tool.exe [" +
                           wordOf(OPT_MSG_WORD_OPTIONS) + "] ...\n\n" +
                           wordOf(OPT_MSG_WORD_OPTION_LIST) + "\n" +
                           "  " + pad("-v") + " : verbose\n" +
                           "  " + pad(synN) + " : " +
                           opts.wrapDescription(*opts.findOption("n"),
                                                static_cast<int>(width) + 5).chars() +
                           "\n" + "  " + pad(synI) + " : dir\n\ntail";
    // A mandatory option gets the word for it in brackets after its description. The text is
    // short, so starting at column 10 it stays on one line.
    std::string mark = "count (" + wordOf(OPT_MSG_WORD_MANDATORY) + ")";
    std::string nLine(opts.wrapDescription(*opts.findOption("n"), 10).chars());
    EXPECT_EQ(mark, nLine);
    EXPECT_EQ(expected, std::string(opts.usage(0).chars()));
    EXPECT_NE(std::string::npos, std::string(opts.usage(1).chars()).find("hidden"));
}

TEST_F(ToolOptionsTest, LongDescriptionsWrapAtColumn79) {
    HandlerGuard guard;
    Argv a({});
    int v = 0;
    // The thirty words come to 200 characters. From column 15 only 64 fit on a line, so they need
    // at least four lines.
    std::string words;
    for (int i = 0; i < 30; ++i)
        words += "word" + std::to_string(i) + " ";
    words += std::string(90, 'L');  // longer than any line
    ToolOptions opts(&a.argc, &a.argv);
    opts.addOption("verbose", &v, ToolOption::Switch, words.c_str());
    std::string wrapped(opts.wrapDescription(*opts.findOption("verbose"), 15).chars());
    size_t start = 0;
    int lines = 0;
    // With <= an empty last line, left by a newline at the very end, would be looked at too.
    while (start <= wrapped.size()) {
        size_t end = wrapped.find('\n', start);
        std::string line = wrapped.substr(start, end == std::string::npos ? end : end - start);
        // The first line follows the option syntax, so the 15 columns before it are added. Later
        // lines carry their indentation as spaces: 64 characters on the first line and 79 on a
        // later one both end at column 79.
        int column = (lines == 0 ? 15 : 0) + static_cast<int>(line.size());
        // The run of 90 letters cannot fit, so the line holding it is exempt from the limit.
        if (line.find('L') == std::string::npos) {
            EXPECT_LE(column, 79) << line;
        }
        if (lines > 0) {
            EXPECT_EQ(std::string(15, ' '), line.substr(0, 15));
        }
        ++lines;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    EXPECT_GT(lines, 2);
    EXPECT_EQ(0u, wrapped.find("word0 word1"));
}

TEST_F(ToolOptionsTest, RestToArgvReplacesTheVector) {
    HandlerGuard guard;
    Argv a({"-v", "one", "two"});
    char **old = a.argv;
    int v = 0;
    ToolOptions opts(&a.argc, &a.argv);
    opts.addOption("v", &v, ToolOption::Switch, "");
    opts.setExtraArgs(-1);
    ASSERT_EQ(0, opts.parse());
    // Builds a new vector from the program name and the remaining words, dropping "-v", so argc
    // goes from 4 to 3. The first entry is the same pointer as before, not a copy of the text.
    opts.restToArgv();
    EXPECT_EQ(3, a.argc);
    EXPECT_NE(old, a.argv);
    EXPECT_EQ(old[0], a.argv[0]);
    EXPECT_STREQ("one", a.argv[1]);
    EXPECT_STREQ("two", a.argv[2]);
    EXPECT_EQ(nullptr, a.argv[3]);
    EXPECT_STREQ("-v", old[1]);  // the old vector is left as it was
}

// A tool keeps using its argv after the parser is gone.
TEST_F(ToolOptionsTest, RestArgvOutlivesTheParser) {
    HandlerGuard guard;
    Argv a({"--", "-x", "y"});
    {
        ToolOptions opts(&a.argc, &a.argv);
        opts.setExtraArgs(-1);
        ASSERT_EQ(0, opts.parse());
        opts.restToArgv();
    }
    ASSERT_EQ(3, a.argc);
    EXPECT_STREQ("-x", a.argv[1]);
    EXPECT_STREQ("y", a.argv[2]);
    EXPECT_EQ(nullptr, a.argv[3]);
}
