/*
 * Checks the translation between backslash paths and native ones, and that GetCurrentDirectoryA
 * answers in the backslash form and keeps the Win32 size rules.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <unistd.h>

TEST(NativePath, TurnsSeparatorsAndDropsDrive) {
    // A drive is one letter and a colon: "c:x" loses it and stays relative, while "1:" is kept as
    // part of the name.
    struct { char const *in; char const *out; } cases[] = {
        {"C:\\x\\y", "/x/y"}, {"c:x", "x"}, {"/opt/suite", "/opt/suite"},
        {"a\\b/c", "a/b/c"}, {"", ""},     {"\\\\server\\share", "//server/share"},
        {"1:\\x", "1:/x"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(c.out, platform::nativePath(c.in));
    }
    EXPECT_EQ("", platform::nativePath(nullptr));
    EXPECT_EQ("\\home\\ann", platform::systemPath("/home/ann"));
}

TEST(GetCurrentDirectory, AnswersSystemFormAndSizeContract) {
    char expected[4096];
    ASSERT_NE(nullptr, getcwd(expected, sizeof expected));
    std::string system = platform::systemPath(expected);

    win::DWORD needed = win::GetCurrentDirectoryA(0, nullptr);
    EXPECT_EQ(system.size() + 1, needed);
    char small[2] = {'x', 0};
    // In the root directory the answer is a lone "\", which would fit into two bytes, so the check
    // is skipped there.
    if (system.size() >= 2) {
        EXPECT_EQ(needed, win::GetCurrentDirectoryA(sizeof small, small));
    }
    EXPECT_EQ('x', small[0]);

    char buffer[4096];
    EXPECT_EQ(system.size(), win::GetCurrentDirectoryA(sizeof buffer, buffer));
    EXPECT_EQ(system, buffer);
    EXPECT_EQ(nullptr, std::strchr(buffer, '/'));
}
