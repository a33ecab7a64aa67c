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
