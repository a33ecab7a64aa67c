#include "platform/chartype.h"

#include "platform/timeofday.h"
#include "platform/winsock.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <strings.h>

// The tests run in the locale the environment gives; for ASCII every
// locale agrees with the C classes.
TEST(CharType, AsciiClassesFollowTheCLibrary) {
    for (int c = 0; c < 128; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(!!std::isalnum(c), !!localeIsAlnum(c));
        EXPECT_EQ(!!std::isalpha(c), !!localeIsAlpha(c));
        EXPECT_EQ(!!std::iscntrl(c), !!localeIsCntrl(c));
        EXPECT_EQ(!!std::isdigit(c), !!localeIsDigit(c));
        EXPECT_EQ(!!std::islower(c), !!localeIsLower(c));
        EXPECT_EQ(!!std::ispunct(c), !!localeIsPunct(c));
        EXPECT_EQ(!!std::isspace(c), !!localeIsSpace(c));
        EXPECT_EQ(!!std::isupper(c), !!localeIsUpper(c));
        EXPECT_EQ(!!std::isxdigit(c), !!localeIsXDigit(c));
        EXPECT_EQ(!std::iscntrl(c), !!localeIsPrint(c));
        EXPECT_EQ(!std::iscntrl(c) && !std::isspace(c), !!localeIsGraph(c));
    }
}

TEST(CharType, EndOfFileAndOutOfRangeCodesBelongToNoClass) {
    int (*classes[])(int) = {localeIsAlnum, localeIsAlpha, localeIsCntrl, localeIsDigit,
                             localeIsGraph, localeIsLower, localeIsPrint, localeIsPunct,
                             localeIsSpace, localeIsUpper, localeIsXDigit};
    for (int code : {-1, -2, -128, 256, 1000}) {
        SCOPED_TRACE(code);
        for (auto isClass : classes)
            EXPECT_EQ(0, isClass(code));
        EXPECT_EQ(0, localeCharClass(code));
    }
}

TEST(CharType, MasksUseTheTableBits) {
    EXPECT_EQ(LOCALE_UPPER | LOCALE_XDIGIT | LOCALE_ALPHA, localeCharClass('A'));
    EXPECT_EQ(LOCALE_LOWER | LOCALE_ALPHA, localeCharClass('z'));
    EXPECT_EQ(LOCALE_DIGIT | LOCALE_XDIGIT, localeCharClass('7'));
    EXPECT_EQ(LOCALE_SPACE | LOCALE_BLANK, localeCharClass(' '));
    EXPECT_EQ(LOCALE_SPACE | LOCALE_CNTRL, localeCharClass('\n'));
    EXPECT_EQ(LOCALE_PUNCT, localeCharClass('_'));
}

// The runtime's own functions, which the system takes as they are.
TEST(CharType, RuntimeStrcasecmpAndIndex) {
    EXPECT_LT(strcasecmp("ABC", "abd"), 0);
    EXPECT_EQ(0, strcasecmp("abc", "ABC"));
    char const *text = "a/b/c";
    EXPECT_EQ(text + 1, index(text, '/'));
    EXPECT_EQ(text + 3, rindex(text, '/'));
    EXPECT_EQ(nullptr, index(text, 'z'));
    EXPECT_TRUE(isascii(127));
    EXPECT_FALSE(isascii(128));
}

TEST(TimeOfDay, WholeMillisecondsNearTheClock) {
    win::timeval now;
    std::time_t before = std::time(nullptr);
    win::gettimeofday(&now);
    std::time_t after = std::time(nullptr);
    EXPECT_GE(now.tv_sec, before);
    // time() may read a coarse clock that turns to the next second up to
    // a tick after the precise one does.
    EXPECT_LE(now.tv_sec, after + 1);
    EXPECT_GE(now.tv_usec, 0);
    EXPECT_LT(now.tv_usec, 1000000);
    EXPECT_EQ(0, now.tv_usec % 1000);
    win::gettimeofday(nullptr);
}
