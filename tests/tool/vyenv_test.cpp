// The vyenv program as a process: a fresh installation folder with a site
// file, a home folder with a user file, nothing else in the environment.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/scratchdir.h"
#include "tests/tool/shelltext.h"

namespace {

using tooltest::quoted;
using tooltest::captured;
using tooltest::Result;
using tooltest::slurp;

char const USAGE[] =
    "Usage: vyenv [-h|[[-c] [-e] [-u]]]\n"
    "\tprints Vy variables in sh format; options:\n"
    "\t-e: also export Vy variables\n"
    "\t-c: csh format\n"
    "\t-h: prints this message\n"
    "\t-u: open ORB and use customization files\n";

// A command line and one line its output must hold.
struct LineCase {
    std::vector<std::string> args;
    char const *line;
};

class VyenvTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::system(("mkdir -p '" + dir_.native() + "/inst/etc' '" + dir_.native() + "/home'").c_str());
        dir_.write("inst/etc/vyenv", "Vy_site=fromsite\nVy_both=site\n");
        dir_.write("home/VeyraUserEnv.txt", "Vy_user=fromuser\nVy_both=user\nVy_locked=fixed;RO\nVy_editor=ed;RW\n");
    }

    // The message files as shipped, below the installation folder.
    void installShippedMessages() {
        ASSERT_EQ(0, std::system(("cp -R '" VY_SOURCE_DIR "/install/.' '" + dir_.native() + "/inst'").c_str()));
        ASSERT_TRUE(dir_.exists("inst/etc/message/message.11"));
    }

    // The command line that starts vyenv in the controlled environment with
    // the fixed arguments, then the caller's ("$@").
    void writeLauncher(std::vector<std::string> const &args, std::string const &extraEnv = "") {
        std::string script = "#!/bin/sh\nexec env -i HOME=" + quoted(dir_.native() + "/home") +
                             " VY_HOME=" + quoted(dir_.native() + "/inst") + " PATH=/usr/bin:/bin " + extraEnv +
                             " " + quoted(VYENV_PATH);
        for (auto &a : args) script += " " + quoted(a);
        script += " \"$@\"\n";
        dir_.write("vy.sh", script);
        std::system(("chmod +x '" + dir_.native() + "/vy.sh'").c_str());
    }

    Result run(std::vector<std::string> const &args, std::string const &extraEnv = "") {
        writeLauncher(args, extraEnv);
        return shell("'" + dir_.native() + "/vy.sh'");
    }

    // Each command line succeeds quietly and prints its line.
    void expectEachPrints(std::vector<LineCase> const &cases) {
        for (auto &c : cases) {
            SCOPED_TRACE(c.line);
            Result r = run(c.args);
            EXPECT_EQ(0, r.status);
            EXPECT_EQ("", r.err);
            EXPECT_TRUE(r.has(c.line)) << r.out;
        }
    }

    // Runs a command through /bin/sh, its streams and status kept in the
    // test's folder (see captured).
    Result shell(std::string const &command, std::string const &stdoutTo = "") {
        return captured(command, dir_.native(), stdoutTo);
    }

    ScratchDir dir_;
};

}  // namespace

TEST_F(VyenvTest, FourOutputForms) {
    expectEachPrints({
        {{"-Vy_editor=notepad.exe"}, "Vy_editor='notepad.exe';"},
        {{"-Vy_editor=notepad.exe", "-e"}, "Vy_editor='notepad.exe'; export Vy_editor;"},
        {{"-Vy_editor=notepad.exe", "-c"}, "set Vy_editor='notepad.exe';"},
        {{"-Vy_editor=notepad.exe", "-c", "-e"}, "setenv Vy_editor 'notepad.exe';"},
        {{"-Vy_editor=notepad.exe", "-ce"}, "setenv Vy_editor 'notepad.exe';"},
        {{"-Vy_editor=notepad.exe", "-ec", "-c"}, "setenv Vy_editor 'notepad.exe';"},
    });
}

TEST_F(VyenvTest, ComposedAndSortedByBytes) {
    Result r = run({"-Vy_B=upper", "-Vy_a=lower"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(r.has("Vy_site='fromsite';"));
    EXPECT_TRUE(r.has("Vy_user='fromuser';"));
    EXPECT_TRUE(r.has("Vy_both='user';"));
    EXPECT_TRUE(r.has("Vy_home='" + dir_.native() + "/inst';"));
    // Every line is an assignment, in plain byte order of the names.
    std::vector<std::string> names;
    size_t start = 0;
    while (start < r.out.size()) {
        size_t end = r.out.find('\n', start);
        std::string line = r.out.substr(start, end - start);
        ASSERT_EQ(0u, line.find("Vy_")) << line;
        names.push_back(line.substr(0, line.find('=')));
        start = end + 1;
    }
    ASSERT_GT(names.size(), 10u);
    for (size_t i = 1; i < names.size(); ++i) EXPECT_LT(names[i - 1], names[i]);
    EXPECT_EQ("Vy_B", names.front());
}

// Process variables in any case of the prefix, with their modes, then the
// site file and the user file under the store rules; lines longer than any
// reading buffer stay whole.
TEST_F(VyenvTest, ProcessVariablesFilesAndModes) {
    std::string longValue(700, 'v');
    longValue += "Vy_tail=cut";
    dir_.write("inst/etc/vyenv",
               "Vy_p1=site\nVy_p2=site\nVy_p3=site\nVy_p4=site\nVy_ro=site;RO\nVy_pw=site;PW\nVy_rw=site\n");
    dir_.write("home/VeyraUserEnv.txt",
               "Vy_ro=user\nVy_pw=user;PO\nVy_rw=user\nVy_long=" + longValue + ";RO\n#" + std::string(600, 'c') +
                   "\nVy_after=1\n");
    std::string env = "VY_P1=proc Vy_P2='proc;RO' vY_p3='proc;PW' vy_p4='proc;PO' Vy_Home_Dir=y";
    Result r = run({"-Vy_long=switch", "-Vy_p3=switch"}, env);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    for (char const *line : {"Vy_p1='site';", "Vy_p2='proc';", "Vy_p3='switch';", "Vy_p4='proc';",
                             "Vy_home_dir='y';", "Vy_ro='site';", "Vy_pw='user';", "Vy_rw='user';", "Vy_after='1';"})
        EXPECT_TRUE(r.has(line)) << line;  // site PW gives way to user PO only
    EXPECT_TRUE(r.has("Vy_long='" + longValue + "';"));  // RO: the switch changes nothing
    EXPECT_EQ(std::string::npos, ("\n" + r.out).find("\nVy_tail"));

    // "VeyraUserEnv" in any case names the user file; empty, there is none.
    dir_.write("other.env", "Vy_other=yes\n");
    for (std::string name : {"VeyraUserEnv", "VEYRAUSERENV", "veyrauserenv"}) {
        Result named = run({}, name + "=" + quoted(dir_.native() + "/other.env"));
        EXPECT_TRUE(named.has("Vy_other='yes';")) << name;
        EXPECT_TRUE(named.has("Vy_rw='site';")) << name;
    }
    Result none = run({}, "VeyraUserEnv=");
    EXPECT_TRUE(none.has("Vy_rw='site';"));
    EXPECT_EQ(std::string::npos, none.out.find("Vy_other"));
}

TEST_F(VyenvTest, EnvironmentSwitches) {
    expectEachPrints({
        {{"+Vy_win_editor"}, "Vy_win_editor='1';"},
        {{"-Vy_win_editor"}, "Vy_win_editor='0';"},
        {{"-Vy_editor=vi"}, "Vy_editor='vi';"},
        {{"-Vy_a=b=c"}, "Vy_a='b=c';"},
        {{"-Vy_a="}, "Vy_a='';"},
        {{"-Vy_both=switch"}, "Vy_both='switch';"},  // beats the user file's RW
        {{"-Vy_locked=changed"}, "Vy_locked='fixed';"},  // RO refuses, silently
        {{"-Vy_=x"}, "Vy_='x';"},
        {{"-c", "-Vy_x=1"}, "set Vy_x='1';"},  // switches go first, wherever they stand
    });
    Result r = run({"--", "-Vy_x=1"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(std::string::npos, r.out.find("Vy_x="));
}

TEST_F(VyenvTest, UsageAndStatuses) {
    Result help = run({"-h"});
    EXPECT_EQ(1, help.status);
    EXPECT_EQ(USAGE, help.err);
    EXPECT_EQ("", help.out);

    Result bad = run({"-cx"});
    EXPECT_EQ(1, bad.status);
    EXPECT_EQ(std::string(VYENV_PATH) + ": illegal option -- x\n" + USAGE, bad.err);
    EXPECT_EQ("", bad.out);

    Result orb = run({"-u"});
    EXPECT_EQ(255, orb.status);
    EXPECT_EQ("", orb.out);
    // No level path in this environment: the client context's messages,
    // newest first (the runs against a repository are vyenvu_test.cpp's).
    EXPECT_LT(orb.err.find("[115001]"), orb.err.find("[010100]"));
    EXPECT_NE(std::string::npos, orb.err.find("[010100]"));

    Result operands = run({"-c", "extra", "-h"});  // operands end the options
    EXPECT_EQ(0, operands.status);
    EXPECT_TRUE(operands.has("set Vy_site='fromsite';"));
}

// A switch whose name a shell would misread is refused with the numbered
// message of the shipped file, and nothing at all is printed.
TEST_F(VyenvTest, RefusedSwitchSaysSoFromTheMessageFile) {
    installShippedMessages();
    struct { std::vector<std::string> args; char const *refused; } cases[] = {
        {{"-Vy_a;rm=1", "-e"}, "-Vy_a;rm=1"},
        {{"+Vy_a b"}, "+Vy_a b"},
        {{"-Vy_x-y"}, "-Vy_x-y"},
        {{"-Vy_ok=1", "-Vy_$(id)=2", "-c"}, "-Vy_$(id)=2"},  // a good one does not save it
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.refused);
        Result r = run(c.args);
        EXPECT_EQ(255, r.status);
        EXPECT_EQ("", r.out);
        EXPECT_EQ(std::string("ERROR [011042]: ") + c.refused + ": bad command line.\n", r.err);
    }
}

// Without a usable message file the tool still fails, and says why: the
// messages about the file (built in), then the refusal without its text.
TEST_F(VyenvTest, RefusedSwitchWithoutItsMessageFile) {
    installShippedMessages();
    std::string file = dir_.native() + "/inst\\etc\\message\\message.11";
    struct { char const *what; char const *content; std::string err; } cases[] = {
        {"missing", nullptr,
         "ERROR [011042]: (Message not available)\n"
         "ERROR [001004]: Module 11 not initialized.\n"
         "ERROR [001001]: Error while reading message file '" + file + "'.\n"
         "SYSERR [000002]: No such file or directory\n"
         // the search went on into the edition's subfolders, and none is set
         "FATAL [010011]: No product edition known; set Vy_package.\n"},
        // The reader's own complaints are module 11 messages too, so they
        // have no text either.
        {"broken", "this is no message file\n",
         "ERROR [011042]: (Message not available)\n"
         "ERROR [001004]: Module 11 not initialized.\n"
         "ERROR [001001]: Error while reading message file '" + file + "'.\n"
         "ERROR [001002]: Syntax error at line 1, field 1.\n"
         "ERROR [011010]: (Message not available)\n"
         "ERROR [011006]: (Message not available)\n"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::remove((dir_.native() + "/inst/etc/message/message.11").c_str());
        if (c.content) dir_.write("inst/etc/message/message.11", c.content);
        Result r = run({"-Vy_a;rm=1", "-e"});
        EXPECT_EQ(255, r.status);
        EXPECT_EQ("", r.out);
        EXPECT_EQ(c.err, r.err);
    }
}

// Values that each shell must get back byte for byte from eval.
class ShellRoundTrip : public VyenvTest {
protected:
    void SetUp() override {
        VyenvTest::SetUp();
        values_ = {"O'Neil", "a!b", "!x", "x!", "!!", "a\\b", "ends\\", "\\!", "$HOME ${x} `date`",
                   "  lead  trail  ", "tab\there", "say \"hi\"", "", "semi;colon %s %d", "*.c ?",
                   "two\nlines", "\n", "last\n", "it's\n!x \\",
                   // longer than a line of csh's command substitution: built up in pieces
                   std::string(5000, 'L'), repeated("'!\\", 1500), repeated("\xe2\x82\xac", 2000),
                   // longer than any word of /bin/csh, and one with newlines in pieces: tcsh only
                   std::string(9000, 'W'), repeated("a\n'!", 1500)};
        std::vector<std::string> args;
        for (size_t i = 0; i < values_.size(); ++i) args.push_back("-Vy_r" + std::to_string(i) + "=" + values_[i]);
        writeLauncher(args);
    }
    bool tcshOnly(size_t i) const { return values_[i].find('\n') != std::string::npos || values_[i].size() > 8000; }
    static std::string repeated(std::string const &piece, int n) {
        std::string out;
        while (n-- > 0) out += piece;
        return out;
    }
    std::vector<std::string> values_;
};

TEST_F(ShellRoundTrip, ShFamily) {
    for (char const *sh : {"/bin/sh", "/bin/dash", "/bin/bash"}) {
        for (char const *form : {"-e", ""}) {
            SCOPED_TRACE(std::string(sh) + " " + form);
            std::string script = "eval \"$('" + dir_.native() + "/vy.sh' " + form + ")\"\n";
            std::string expected;
            for (size_t i = 0; i < values_.size(); ++i) {
                script += "printf '%s\\036' \"$Vy_r" + std::to_string(i) + "\"\n";
                expected += values_[i] + "\036";
            }
            // exported: a child shell sees them too
            if (*form) script += "sh -c 'printf \"%s\\036\" \"$Vy_r0\" \"$Vy_r15\"'\n";
            dir_.write("check.sh", script);
            Result r = shell(std::string(sh) + " '" + dir_.native() + "/check.sh'");
            EXPECT_EQ(0, r.status);
            EXPECT_EQ("", r.err);
            if (*form) expected += values_[0] + "\036" + values_[15] + "\036";
            EXPECT_EQ(expected, r.out);
        }
    }
}

TEST_F(ShellRoundTrip, CshFamily) {
    for (char const *sh : {"/bin/csh", "/usr/bin/tcsh"}) {
        bool tcsh = std::string(sh).find("tcsh") != std::string::npos;
        SCOPED_TRACE(sh);
        // setenv form, read back through the environment
        std::string script = "eval \"`'" + dir_.native() + "/vy.sh' -c -e`\"\n";
        std::string expected;
        for (size_t i = 0; i < values_.size(); ++i) {
            script += "printenv Vy_r" + std::to_string(i) + "\necho ===\n";
            if (tcsh || !tcshOnly(i)) expected += values_[i] + "\n";
            expected += "===\n";
        }
        // set form, copied into the environment with :q
        script += "eval \"`'" + dir_.native() + "/vy.sh' -c`\"\n";
        for (size_t i = 0; i < values_.size(); ++i) {
            std::string n = "Vy_r" + std::to_string(i);
            script += "unsetenv " + n + "\nif ($?" + n + ") then\nsetenv " + n + " $" + n + ":q\nendif\nprintenv " +
                      n + "\necho ===\n";
            if (tcsh || !tcshOnly(i)) expected += values_[i] + "\n";
            expected += "===\n";
        }
        dir_.write("check.csh", script);
        Result r = shell(std::string(sh) + " -f '" + dir_.native() + "/check.csh'");
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(expected, r.out);
        // Each value for tcsh only is named on the error stream, once per run.
        size_t notes = 0;
        for (size_t at = 0; (at = r.err.find("only tcsh takes it", at)) != std::string::npos; ++at) ++notes;
        EXPECT_EQ(2u * 6u, notes) << r.err;
    }
}

// A shell evals whatever reached it, so output that could not be written
// whole must not end as a success: the tool says so and ends with -1.
TEST_F(VyenvTest, FailedOutputIsAFailure) {
    int broken[2];
    ASSERT_EQ(0, pipe(broken));
    close(broken[0]);  // no reader at all: every write finds the pipe broken
    // The default action of SIGPIPE would end the tool before it could say
    // anything; it must not be inherited as ignored and hide that.
    void (*previous)(int) = std::signal(SIGPIPE, SIG_DFL);
    // Long output fails at the first of several blocks.
    std::vector<std::string> big;
    for (char c : {'a', 'b', 'c', 'd'}) big.push_back(std::string("-Vy_") + c + "=" + std::string(50000, c));
    struct { char const *what; std::string redirect; std::vector<std::string> args; char const *reason; } cases[] = {
        {"full", ">/dev/full", {"-e"}, "No space left on device"},
        {"full, long output", ">/dev/full", big, "No space left on device"},
        {"closed", ">&-", {"-c", "-e"}, "Bad file descriptor"},
        {"broken pipe", ">&" + std::to_string(broken[1]), {}, "Broken pipe"},
        {"broken pipe, long output", ">&" + std::to_string(broken[1]), big, "Broken pipe"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeLauncher(c.args);
        Result r = shell("'" + dir_.native() + "/vy.sh'", c.redirect);
        EXPECT_EQ(255, r.status);
        EXPECT_EQ(std::string("vyenv: writing the output failed: ") + c.reason + "; it is incomplete\n", r.err);
    }
    std::signal(SIGPIPE, previous);
    close(broken[1]);
}

// tcsh loses bytes of command substitution output after a 4096-byte block
// whose last bytes hold one of 0x80 or above. A value full of such bytes is
// moved byte by byte across the boundary at 4096 of the whole output, and
// each shell must read it back exactly with nothing in it run: tcsh in the
// C and in a UTF-8 locale, and /bin/csh, which takes the values that are
// not for tcsh only. A long one from before 65536 on, where the tool's own
// blocks end, shows that tcsh's blocks still line up with the output's.
TEST_F(VyenvTest, HighBytesAtEveryOffsetAroundABlockBoundary) {
    std::string const d = dir_.native();
    std::string const euro = "\xe2\x82\xac";
    std::string const run = "`touch " + d + "/ran`$(touch " + d + "/ran)";
    struct { char const *what; std::string value; size_t pad; bool tcshOnly; size_t offsets; } cases[] = {
        {"one line", euro + "'" + euro + "!" + euro + "\xe9\xff\x80" + euro + "'" + run + "'" + euro + euro, 3000, false,
         49},
        {"for tcsh only", euro + "\n" + euro + "'" + run + "'\n" + euro + "!\\" + euro, 3000, true, 49},
        {"in pieces", std::string(4200, '\xe9'), 3000, false, 49},
        {"past 65536", std::string(7000, '\xe9') + "'" + run + "'", 54000, false, 8},
    };
    // launcher<c> Q: vyenv -c -e with Vy_0pad (the case's pad of x), Vy_0q
    // (the word Q) and Vy_1v (the case's value), printed in that order.
    std::string script;
    std::string tcshExpected, cshExpected;
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        SCOPED_TRACE(cases[c].what);
        std::string launcher = d + "/launcher" + std::to_string(c);
        dir_.write("launcher" + std::to_string(c),
                   "#!/bin/sh\nexec env -i HOME=" + quoted(d + "/home") + " VY_HOME=" + quoted(d + "/inst") +
                       " PATH=/usr/bin:/bin " + quoted(VYENV_PATH) + " -c -e " +
                       quoted("-Vy_0pad=" + std::string(cases[c].pad, 'x')) + " \"-Vy_0q=$1\" " +
                       quoted("-Vy_1v=" + cases[c].value) + "\n");
        std::system(("chmod +x '" + launcher + "'").c_str());
        // Where the value's lines begin with the shortest Vy_0q.
        Result at0 = shell("'" + launcher + "' q");
        ASSERT_EQ(0, at0.status) << at0.err;
        size_t first = at0.out.find("\n", at0.out.find("Vy_0q")) + 1;  // its lines follow Vy_0q's
        size_t head = at0.out.find(cases[c].value.substr(0, 3), first) - first;  // the value's first byte in its line
        size_t boundary = (first / 4096 + 1) * 4096;
        ASSERT_EQ(cases[c].pad > 4096 ? 65536u : 4096u, boundary);
        ASSERT_LT(boundary - first, 3900u) << "Vy_0q can move the value only so far";
        // The value's first byte up to 4 after the boundary, from 44 before
        // it: its leading bytes, where high bytes and quotes mix, cross every
        // byte of the guarded end, and a value in pieces crosses it at every
        // offset.
        size_t to = boundary + 4 - first - head;
        for (size_t m = to + 1 - cases[c].offsets; m <= to; ++m) {
            std::string tail = "=== " + std::to_string(c) + " " + std::to_string(m);
            script += "unsetenv Vy_1v\neval \"`'" + launcher + "' q" + std::string(m, 'x') + "`\"\n"
                      "printenv Vy_1v\necho " + tail + "\n";
            tcshExpected += cases[c].value + "\n" + tail + "\n";
            cshExpected += (cases[c].tcshOnly ? "" : cases[c].value + "\n") + tail + "\n";
        }
    }
    dir_.write("check.csh", script);

    // The three shells at once, each with its own files.
    std::string shells[] = {"env LC_ALL=C /usr/bin/tcsh", "env LC_ALL=C.UTF-8 /usr/bin/tcsh", "env LC_ALL=C /bin/csh"};
    std::string command;
    for (int i = 0; i < 3; ++i)
        command += shells[i] + " -f '" + d + "/check.csh' >'" + d + "/out" + std::to_string(i) + "' 2>'" + d +
                   "/err" + std::to_string(i) + "' &\n";
    std::system((command + "wait\n").c_str());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(shells[i]);
        std::string out = slurp(d + "/out" + std::to_string(i)), err = slurp(d + "/err" + std::to_string(i));
        std::string const &expected = i < 2 ? tcshExpected : cshExpected;
        size_t differ = std::mismatch(out.begin(), out.end(), expected.begin(), expected.end()).first - out.begin();
        EXPECT_TRUE(expected == out) << "from byte " << differ << ":\n" << out.substr(differ, 300);
        // Only the notes about values for tcsh only reach the error stream.
        std::string rest;
        for (size_t at = 0, end; at < err.size(); at = end + 1) {
            end = err.find('\n', at);
            std::string line = err.substr(at, end - at);
            if (line.find("vyenv: Vy_") != 0 || line.find("only tcsh takes it from csh output") == std::string::npos)
                rest += line + "\n";
        }
        EXPECT_EQ("", rest);
    }
    EXPECT_FALSE(dir_.exists("ran"));
}
