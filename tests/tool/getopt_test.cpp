/*
 * Runs the option scanner over small hand-made command lines and compares, as one string, the
 * letters it answers and the index where it stops, with its diagnostics captured from the error
 * stream.
 */
#include "tool/getopt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The letters answered for a command line, then the index where the scan
// stopped, as "ce|2".
std::string scan(std::vector<char const *> args, char const *options = "echu") {
    std::vector<char *> argv;
    for (char const *a : args) argv.push_back(const_cast<char *>(a));
    // Ends the array as main's argv ends; the count passed below is args.size(), which leaves this
    // null out.
    argv.push_back(nullptr);
    OptionScanner scanner;
    std::string letters;
    // c stays an int so that the closing -1 is told apart from every letter; a refused option adds
    // "?" and the loop goes on.
    for (int c; (c = scanner.next(static_cast<int>(args.size()), argv.data(), options)) != -1;)
        letters += static_cast<char>(c);
    return letters + "|" + std::to_string(scanner.index());
}

}  // namespace

TEST(OptionScanner, PublicDomainRules) {
    struct { std::vector<char const *> args; char const *result; } cases[] = {
        {{"vyenv"}, "|1"},
        {{"vyenv", "-ce"}, "ce|2"},
        {{"vyenv", "-c", "-e"}, "ce|3"},
        {{"vyenv", "-c", "-c"}, "cc|3"},
        {{"vyenv", "--", "-c"}, "|2"},            // "--" is consumed
        {{"vyenv", "-", "-c"}, "|1"},             // "-" alone is an operand
        {{"vyenv", "file", "-c"}, "|1"},          // no permutation
        {{"vyenv", "-e", "file", "-c"}, "e|2"},
        {{"vyenv", "-cuh"}, "cuh|2"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(c.result, scan(c.args));
    }
}

TEST(OptionScanner, IllegalLetterDiagnostic) {
    testing::internal::CaptureStderr();
    // The bad x costs only itself: c before it and e after it are still answered, and the index
    // moves past the word once, to 2.
    EXPECT_EQ("c?e|2", scan({"prog", "-cxe"}));
    EXPECT_EQ("?|2", scan({"prog", "-:"}));
    EXPECT_EQ("prog: illegal option -- x\nprog: illegal option -- :\n", testing::internal::GetCapturedStderr());
}

TEST(OptionScanner, OptionArguments) {
    testing::internal::CaptureStderr();
    // The argument is the rest of the word, so "value" yields no letters; in the next case it is a
    // word of its own and the index ends one higher, at 4.
    EXPECT_EQ("ab|3", scan({"p", "-avalue", "-b"}, "a:b"));
    EXPECT_EQ("ab|4", scan({"p", "-a", "value", "-b"}, "a:b"));
    EXPECT_EQ("?|2", scan({"p", "-a"}, "a:b"));
    // One capture spans all three scans, so this also proves that the first two print nothing.
    EXPECT_EQ("p: option requires an argument -- a\n", testing::internal::GetCapturedStderr());
}
