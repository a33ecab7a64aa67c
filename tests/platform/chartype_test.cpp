#include "platform/chartype.h"

#include "platform/timeofday.h"
#include "platform/winsock.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <locale.h>
#include <strings.h>

namespace {

struct LocaleVariables {
    char const *all, *ctype, *lang;  // null: not set
};

void setOrClear(char const *name, char const *value) {
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// The table against the classes the C library gives for the same default
// locale (the one the variables name, the C locale where none loads):
// 0 when every code from -1 to 255 agrees, 1 when one differs.
int tableDiffersFromTheLibrary() {
    locale_t library = newlocale(LC_CTYPE_MASK, "", locale_t(0));
    if (library == locale_t(0))
        library = newlocale(LC_CTYPE_MASK, "C", locale_t(0));
    int differ = 0;
    for (int c = -1; c < 256; ++c) {
        unsigned short expected = 0;
        if (c >= 0)
            expected = static_cast<unsigned short>(
                (isupper_l(c, library) ? LOCALE_UPPER : 0) | (islower_l(c, library) ? LOCALE_LOWER : 0) |
                (isdigit_l(c, library) ? LOCALE_DIGIT : 0) | (isspace_l(c, library) ? LOCALE_SPACE : 0) |
                (ispunct_l(c, library) ? LOCALE_PUNCT : 0) | (iscntrl_l(c, library) ? LOCALE_CNTRL : 0) |
                (isblank_l(c, library) ? LOCALE_BLANK : 0) | (isxdigit_l(c, library) ? LOCALE_XDIGIT : 0) |
                (isalpha_l(c, library) ? LOCALE_ALPHA : 0));
        if (localeCharClass(c) != expected)
            differ = 1;
    }
    freelocale(library);
    return differ;
}

}  // namespace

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

// Whichever way the table is filled, it answers as the user's locale does,
// for every spelling of the C locale and of UTF-8, for names that load
// nothing, and whichever variable names the locale.
TEST(CharType, TableFollowsTheLocaleTheVariablesName) {
    std::string lang = std::getenv("LANG") ? std::getenv("LANG") : "C";
    char const *env = lang.c_str();
    LocaleVariables cases[] = {
        {nullptr, nullptr, nullptr},
        {"C", nullptr, nullptr},
        {"POSIX", nullptr, nullptr},
        {nullptr, nullptr, "C.UTF-8"},
        {nullptr, "C.utf8", nullptr},
        {"", "", "c.Utf-8"},
        {"", "C.UTF-8", "POSIX"},
        {"C.UTF-8@euro", nullptr, nullptr},
        {"en_US.UTF-8", nullptr, nullptr},
        {"no_such.UTF-8", nullptr, nullptr},
        {"no_such", nullptr, nullptr},
        {"de_DE.ISO-8859-1", nullptr, nullptr},
        {"de_DE@euro.UTF-8", nullptr, nullptr},  // a modifier, not a codeset
        {"C.UTF-16", nullptr, nullptr},
        {"C.utf88", nullptr, nullptr},
        {"/tmp/C.UTF-8", nullptr, nullptr},
        {"C.UTF-8;LC_CTYPE=C", nullptr, nullptr},
        {nullptr, nullptr, env},
    };
    // Each case in a program of its own, started afresh, so that the table
    // is filled there for the first time with the case's variables.
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    char const *names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i)
        if ((had[i] = std::getenv(names[i]) != nullptr))
            saved[i] = std::getenv(names[i]);
    for (LocaleVariables const &c : cases) {
        SCOPED_TRACE(std::string(c.all ? c.all : "-") + " " + (c.ctype ? c.ctype : "-") + " " +
                     (c.lang ? c.lang : "-"));
        setOrClear("LC_ALL", c.all);
        setOrClear("LC_CTYPE", c.ctype);
        setOrClear("LANG", c.lang);
        EXPECT_EXIT(std::_Exit(tableDiffersFromTheLibrary()), ::testing::ExitedWithCode(0), "");
    }
    for (int i = 0; i < 3; ++i)
        setOrClear(names[i], had[i] ? saved[i].c_str() : nullptr);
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
