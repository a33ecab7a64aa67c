#include "tool/printers.h"

#include <gtest/gtest.h>

#include <string>

#include "environ/vyvar.h"

namespace {

struct Printed {
    std::string out, err;
};

Printed print(void (*printer)(VyVar const &), char const *name, char const *value) {
    VyVar var(name, value, VyVar::RW);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    printer(var);
    std::fflush(stdout);
    Printed p;
    p.out = testing::internal::GetCapturedStdout();
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

}  // namespace

TEST(Printers, QuotingOfEachForm) {
    struct { void (*printer)(VyVar const &); char const *value; char const *line; } cases[] = {
        {printSh, "O'Neil", "Vy_x='O'\"'\"'Neil';\n"},
        {printSh, "a!b", "Vy_x='a!b';\n"},
        {printShExport, "a\nb", "Vy_x='a\nb'; export Vy_x;\n"},
        {printCsh, "a!b", "set Vy_x='a\\!b';\n"},
        {printCshExport, "O'N!", "setenv Vy_x 'O'\"'\"'N\\!';\n"},
        {printCshExport, "", "setenv Vy_x '';\n"},
        {printSh, "\\$`\"", "Vy_x='\\$`\"';\n"},
        // a newline in a csh form: for tcsh only
        {printCshExport, "a\nb'!\\", "if ($?tcsh) eval 'setenv Vy_x $'\"'\"'a\\nb\\047\\041\\\\'\"'\"'';\n"},
        {printCsh, "\n", "if ($?tcsh) eval 'set Vy_x=$'\"'\"'\\n'\"'\"'';\n"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.line);
        Printed p = print(c.printer, "Vy_x", c.value);
        EXPECT_EQ(c.line, p.out);
        EXPECT_EQ(std::string(c.value).find('\n') != std::string::npos && c.printer != printShExport &&
                      c.printer != printSh,
                  !p.err.empty());
    }
}

TEST(Printers, NamesOutsideShellSyntaxAreSkipped) {
    for (auto printer : {printSh, printShExport, printCsh, printCshExport}) {
        Printed p = print(printer, "Vy_bad-name;x\n", "v");
        EXPECT_EQ("", p.out);
        EXPECT_EQ("vyenv: Vy_bad-name;x?: not printed, not a shell variable name\n", p.err);
    }
    Printed ok = print(printSh, "Vy_", "v");
    EXPECT_EQ("Vy_='v';\n", ok.out);
}

TEST(Printers, CompareByName) {
    VyVar upper("Vy_B", "", 0), lower("Vy_a", "", 0), under("Vy__", "", 0), copy(upper);
    VyVar *u = &upper, *l = &lower, *s = &under, *c = &copy;
    EXPECT_LT(compareByName(u, l), 0);
    EXPECT_LT(compareByName(s, l), 0);
    EXPECT_GT(compareByName(l, u), 0);
    EXPECT_EQ(0, compareByName(u, c));
}

// /bin/csh drops all of its command substitution output when one line is
// longer than about 4 KB, so a long value comes in pieces of 400 bytes,
// never cut inside a UTF-8 sequence.
TEST(Printers, LongCshValuesComeInPieces) {
    std::string plain(1000, 'x');
    Printed p = print(printCshExport, "Vy_x", (plain + std::string(3000, 'y')).c_str());
    std::string expected = "set _vyenv='" + plain.substr(0, 400) + "';\n";
    for (int i = 1; i < 10; ++i) {
        std::string piece = i < 2 ? plain.substr(0, 400) : i == 2 ? std::string(200, 'x') + std::string(200, 'y')
                                                                  : std::string(400, 'y');
        expected += "set _vypart='" + piece + "'; set _vyenv=$_vyenv:q$_vypart:q;\n";
    }
    expected += "setenv Vy_x $_vyenv:q; unset _vyenv _vypart;\n";
    EXPECT_EQ(expected, p.out);
    EXPECT_EQ("", p.err);

    std::string euros = "ab";
    while (euros.size() < 4200) euros += "\xe2\x82\xac";
    p = print(printCsh, "Vy_x", euros.c_str());
    EXPECT_EQ(0u, p.out.find("set _vyenv='" + euros.substr(0, 398) + "';\nset _vypart='" + euros.substr(398, 399) + "';"))
        << p.out.substr(0, 900);
    EXPECT_NE(std::string::npos, p.out.find("\nset Vy_x=$_vyenv:q; unset _vyenv _vypart;\n"));

    // A short line keeps the one-line form, quoting and all.
    std::string bangs;
    for (int i = 0; i < 1980; ++i) bangs += "\\!";
    p = print(printCsh, "Vy_x", std::string(1980, '!').c_str());
    EXPECT_TRUE("set Vy_x='" + bangs + "';\n" == p.out) << p.out.substr(0, 200);
}

// Longer than any word /bin/csh holds: for tcsh only, like a newline.
TEST(Printers, HugeCshValuesForTcshOnly) {
    Printed p = print(printCshExport, "Vy_x", std::string(8001, 'w').c_str());
    EXPECT_EQ(0u, p.out.find("if ($?tcsh) eval 'set _vyenv=$'\"'\"'" + std::string(400, 'w') + "'\"'\"'';\n"));
    EXPECT_NE(std::string::npos, p.out.find("\nif ($?tcsh) eval 'setenv Vy_x $_vyenv:q; unset _vyenv _vypart';\n"));
    EXPECT_EQ("vyenv: Vy_x: its value is longer than /bin/csh takes; only tcsh takes it from csh output\n", p.err);
    p = print(printSh, "Vy_x", std::string(8001, 'w').c_str());
    EXPECT_EQ("Vy_x='" + std::string(8001, 'w') + "';\n", p.out);
}
