#include "tool/printers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/exchandler.h"
#include "base/message.h"
#include "environ/vyenv.h"
#include "environ/vyvar.h"
#include "tests/support/handler.h"
#include "tests/tool/capture.h"

namespace {

struct Printed {
    std::string out, err;
};

// The printer's lines for one variable, written after `at` bytes of other
// output (not part of out).
Printed print(Printer printer, char const *name, std::string const &value, size_t at = 0) {
    VyVar var(name, value.c_str(), VyVar::RW);
    StringWriter out;
    out.write(std::string(at, '#').c_str());
    testing::internal::CaptureStderr();
    printer(out, var);
    Printed p;
    p.err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0, out.flush());
    p.out = out.text.substr(at);
    return p;
}

std::string repeated(std::string const &piece, size_t n) {
    std::string out;
    while (n-- > 0) out += piece;
    return out;
}

}  // namespace

TEST(Printers, QuotingOfEachForm) {
    struct { Printer printer; char const *value; char const *line; } cases[] = {
        {printSh, "O'Neil", "Vy_x='O'\"'\"'Neil';\n"},
        {printSh, "a!b", "Vy_x='a!b';\n"},
        {printShExport, "a\nb", "Vy_x='a\nb'; export Vy_x;\n"},
        {printCsh, "a!b", "set Vy_x='a\\!b';\n"},
        {printCshExport, "O'N!", "setenv Vy_x 'O'\"'\"'N\\!';\n"},
        {printCshExport, "", "setenv Vy_x '';\n"},
        {printSh, "\\$`\"", "Vy_x='\\$`\"';\n"},
        {printSh, "'!'", "Vy_x=''\"'\"'!'\"'\"'';\n"},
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

TEST(Printers, QuoteValueAlone) {
    StringWriter out;
    quoteValue(out, "it's a!b", 1);
    quoteValue(out, "|it's a!b", 0);
    out.flush();
    EXPECT_EQ("it'\"'\"'s a\\!b|it'\"'\"'s a!b", out.text);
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
    VyVar upper("Vy_B", "", 0), lower("Vy_a", "", 0), under("Vy__", "", 0), longer("Vy_ab", "", 0),
        high("Vy_\xc3", "", 0), copy(upper);
    VyVar const *u = &upper, *l = &lower, *s = &under, *g = &longer, *h = &high, *c = &copy;
    EXPECT_LT(compareByName(u, l), 0);
    EXPECT_LT(compareByName(s, l), 0);
    EXPECT_GT(compareByName(l, u), 0);
    EXPECT_LT(compareByName(l, g), 0);  // a prefix first
    EXPECT_LT(compareByName(l, h), 0);  // bytes unsigned
    EXPECT_EQ(0, compareByName(u, c));
}

// /bin/csh drops all of its command substitution output when one line is
// longer than about 4 KB, so a long value comes in pieces of 400 bytes,
// never cut inside a UTF-8 sequence.
TEST(Printers, LongCshValuesComeInPieces) {
    std::string plain(1000, 'x');
    Printed p = print(printCshExport, "Vy_x", plain + std::string(3000, 'y'));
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
    p = print(printCsh, "Vy_x", euros);
    EXPECT_EQ(0u, p.out.find("set _vyenv='" + euros.substr(0, 398) + "';\nset _vypart='" + euros.substr(398, 399) + "';"))
        << p.out.substr(0, 900);
    EXPECT_NE(std::string::npos, p.out.find("\nset Vy_x=$_vyenv:q; unset _vyenv _vypart;\n"));

    // A short line keeps the one-line form, quoting and all.
    p = print(printCsh, "Vy_x", std::string(1980, '!'));
    EXPECT_TRUE("set Vy_x='" + repeated("\\!", 1980) + "';\n" == p.out) << p.out.substr(0, 200);
}

// Longer than any word /bin/csh holds: for tcsh only, like a newline.
TEST(Printers, HugeCshValuesForTcshOnly) {
    Printed p = print(printCshExport, "Vy_x", std::string(8001, 'w'));
    EXPECT_EQ(0u, p.out.find("if ($?tcsh) eval 'set _vyenv=$'\"'\"'" + std::string(400, 'w') + "'\"'\"'';\n"));
    EXPECT_NE(std::string::npos, p.out.find("\nif ($?tcsh) eval 'setenv Vy_x $_vyenv:q; unset _vyenv _vypart';\n"));
    EXPECT_EQ("vyenv: Vy_x: its value is longer than /bin/csh takes; only tcsh takes it from csh output\n", p.err);
    p = print(printSh, "Vy_x", std::string(8001, 'w'));
    EXPECT_EQ("Vy_x='" + std::string(8001, 'w') + "';\n", p.out);
}

// tcsh loses bytes after a 4096-byte block whose last bytes hold one of
// 0x80 or above. Wherever a value starts, no such byte is written in the
// last 32 bytes before a multiple of 4096 of the whole output; blanks fill
// up to a boundary only where a piece must begin after it, and every byte
// of the value is still there.
TEST(Printers, CshFormsKeepHighBytesOutOfBlockEnds) {
    std::string const euros = repeated("\xe2\x82\xac", 40);
    std::vector<std::string> values = {
        euros,
        repeated("\xe9'\xff!\x80", 30),                    // not UTF-8, quoting of every width
        repeated("\xe2\x82\xac\n", 20),                    // a newline: tcsh's quoting
        repeated("\xc3\xa9x", 1500),                       // in pieces, across two boundaries
        repeated("\xe2\x82\xac'\n", 1100),                // pieces for tcsh only
        "\xe2\x82\xac" + std::string(3900, 'a') + "\xe2\x82\xac",  // one line, high bytes at both ends
    };
    testing::internal::CaptureStderr();  // the notes of the values for tcsh only
    for (Printer printer : {printCsh, printCshExport}) {
        for (size_t v = 0; v < values.size(); ++v) {
            VyVar var("Vy_value", values[v].c_str(), VyVar::RW);
            for (size_t at = 3500; at < 4200; ++at) {
                SCOPED_TRACE("value " + std::to_string(v) + " at " + std::to_string(at));
                StringWriter out;
                out.write(std::string(at, '#').c_str());
                printer(out, var);
                out.flush();
                Printed p{out.text.substr(at), ""};
                size_t highs = 0, lineStart = 0;
                for (size_t i = 0; i < p.out.size(); ++i) {
                    unsigned char c = static_cast<unsigned char>(p.out[i]);
                    if (c >= 0x80) {
                        ++highs;
                        if ((at + i) % 4096 >= 4064) FAIL() << "a high byte at " << at + i;
                    } else if (c == '\n') {
                        // a line of blanks ends where a block does
                        if (p.out.find_first_not_of(' ', lineStart) == i && (at + i + 1) % 4096 != 0)
                            FAIL() << "blanks up to " << at + i;
                        lineStart = i + 1;
                    }
                }
                size_t valueHighs = 0;
                for (char c : values[v]) valueHighs += static_cast<unsigned char>(c) >= 0x80;
                ASSERT_EQ(valueHighs, highs);
            }
        }
    }
    testing::internal::GetCapturedStderr();
    // The sh forms have no such need: a value keeps its one line.
    Printed p = print(printShExport, "Vy_value", euros, 4050);
    EXPECT_EQ("Vy_value='" + euros + "'; export Vy_value;\n", p.out);
}

TEST(PrintEnvironment, SortedThroughThePrinter) {
    HandlerGuard guard;
    VyFileEnvironment environment;
    for (char const *name : {"Vy_b", "Vy_B", "Vy_a", "Vy__"}) environment.set(name, name, VyVar::RW);
    StringWriter out;
    EXPECT_EQ(0, printEnvironment(out, environment, printSh));
    out.flush();
    EXPECT_EQ("Vy_B='Vy_B';\nVy__='Vy__';\nVy_a='Vy_a';\nVy_b='Vy_b';\n", out.text);
}

// A message of any severity held by the current handler is enough: nothing
// is printed, the messages go to the error stream, the answer is -1.
TEST(PrintEnvironment, AnyMessageSuppressesTheList) {
    for (int severity : {MESSAGE, WARNING, ERROR, FATAL}) {
        SCOPED_TRACE(severity);
        HandlerGuard guard;
        VyFileEnvironment environment;
        environment.set("Vy_a", "1", VyVar::RW);
        guard->raise(severity, "the start-up said something");
        StringWriter out;
        testing::internal::CaptureStderr();
        EXPECT_EQ(-1, printEnvironment(out, environment, printCshExport));
        std::string err = testing::internal::GetCapturedStderr();
        out.flush();
        EXPECT_EQ("", out.text);
        EXPECT_NE(std::string::npos, err.find("the start-up said something\n")) << err;
    }
}
