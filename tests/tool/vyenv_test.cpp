// The vyenv program as a process: a fresh installation folder with a site
// file, a home folder with a user file, nothing else in the environment.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/base/scratchdir.h"

namespace {

std::string quoted(std::string const &text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string slurp(std::string const &path) {
    std::string text;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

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

struct Result {
    std::string out, err;
    int status;
    bool has(std::string const &line) const { return ("\n" + out).find("\n" + line + "\n") != std::string::npos; }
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

    // Runs a command through /bin/sh with its streams and status in files.
    Result shell(std::string const &command) {
        std::string d = dir_.native();
        std::system((command + " >'" + d + "/out' 2>'" + d + "/err'; echo $? >'" + d + "/status'").c_str());
        return Result{slurp(d + "/out"), slurp(d + "/err"), std::atoi(slurp(d + "/status").c_str())};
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
    EXPECT_NE(std::string::npos, orb.err.find("-u is not available"));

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
