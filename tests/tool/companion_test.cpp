// vyenv and its companion vyenvu: a run with -u is handed over whole (the
// arguments, the environment as it came, the standard streams, the exit
// status), the companion is found beside vyenv wherever vyenv lies, and a
// vyenv without it says so instead of printing anything.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/scratchdir.h"
#include "tests/tool/shelltext.h"

namespace {

using tooltest::quoted;
using tooltest::captured;
using tooltest::Result;
using tooltest::slurp;

class CompanionTest : public ::testing::Test {
protected:
    void SetUp() override {
        d_ = dir_.native();
        ASSERT_EQ(0, std::system(("mkdir -p '" + d_ + "/inst/etc' '" + d_ + "/home' '" + d_ + "/bin'").c_str()));
        dir_.write("inst/etc/vyenv", "Vy_site=fromsite\n");
        dir_.write("home/VeyraUserEnv.txt", "Vy_user=fromuser\n");
        // A copy of vyenv alone in a folder of its own.
        ASSERT_EQ(0, std::system(("cp " + quoted(VYENV_PATH) + " '" + d_ + "/bin/vyenv'").c_str()));
    }

    // The command in a bare environment: the installation and home
    // folders, PATH, the extra assignments; standard input from the text.
    Result run(std::string const &program, std::vector<std::string> const &args, std::string const &extraEnv = "",
               std::string const &input = "") {
        dir_.write("in", input);
        std::string command = "env -i HOME=" + quoted(d_ + "/home") + " VY_HOME=" + quoted(d_ + "/inst") +
                              " PATH=/usr/bin:/bin " + extraEnv + " " + quoted(program);
        for (std::string const &a : args) command += " " + quoted(a);
        return captured(command + " <'" + d_ + "/in'", d_);
    }

    // A stand-in companion beside the copy: it writes down its arguments,
    // its environment and its input, writes to both streams, and ends
    // with status 7.
    void writeRecordingCompanion() {
        dir_.write("bin/vyenvu", "#!/bin/sh\nprintf '[%s]\\n' \"$@\" >'" + d_ + "/args'\n/usr/bin/env | LC_ALL=C sort >'" +
                                     d_ + "/env'\ncat >'" + d_ + "/input'\necho to-out\necho to-err >&2\nexit 7\n");
        ASSERT_EQ(0, std::system(("chmod +x '" + d_ + "/bin/vyenvu'").c_str()));
    }

    ScratchDir dir_;
    std::string d_;
};

}  // namespace

TEST_F(CompanionTest, MissingCompanionIsAMessage) {
    std::string expected =
        "vyenv: cannot run " + d_ + "/bin/vyenvu for -u: No such file or directory\n";
    for (std::vector<std::string> args : {std::vector<std::string>{"-u"}, {"-c", "-e", "-u"}, {"-Vy_x=1", "-eu"}}) {
        SCOPED_TRACE(args.back());
        Result r = run(d_ + "/bin/vyenv", args);
        EXPECT_EQ(255, r.status);
        EXPECT_EQ("", r.out);
        EXPECT_EQ(expected, r.err);
    }
    // A file there that cannot run is refused the same way.
    dir_.write("bin/vyenvu", "not a program\n");
    Result r = run(d_ + "/bin/vyenv", {"-u"});
    EXPECT_EQ(255, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ("vyenv: cannot run " + d_ + "/bin/vyenvu for -u: Permission denied\n", r.err);

    // The plain road needs no companion.
    Result plain = run(d_ + "/bin/vyenv", {"-e"});
    EXPECT_EQ(0, plain.status) << plain.err;
    EXPECT_NE(std::string::npos, plain.out.find("Vy_site='fromsite'; export Vy_site;\n"));
    EXPECT_EQ("", plain.err);
}

// The switches are taken out and the environment composed before the
// options are known; the companion still gets the words and the process
// variables as they came, and its streams and status are the run's.
TEST_F(CompanionTest, HandsOverTheRunAsItCame) {
    writeRecordingCompanion();
    std::string env = "vy_proc=lower Vy_mode='x;RO' OTHER=1";
    std::vector<std::string> args = {"-Vy_editor=vi", "+Vy_flag", "-c", "-Vy_bad-name", "-ue", "--", "-Vy_x=1", "rest"};
    Result direct = run(d_ + "/bin/vyenvu", args, env, "first\nsecond\n");
    ASSERT_EQ(7, direct.status) << direct.err;
    std::string directArgs = slurp(d_ + "/args"), directEnv = slurp(d_ + "/env");

    Result r = run(d_ + "/bin/vyenv", args, env, "first\nsecond\n");
    EXPECT_EQ(7, r.status);
    EXPECT_EQ("to-out\n", r.out);
    EXPECT_EQ("to-err\n", r.err);
    EXPECT_EQ("[-Vy_editor=vi]\n[+Vy_flag]\n[-c]\n[-Vy_bad-name]\n[-ue]\n[--]\n[-Vy_x=1]\n[rest]\n", slurp(d_ + "/args"));
    EXPECT_EQ(directArgs, slurp(d_ + "/args"));
    EXPECT_EQ(directEnv, slurp(d_ + "/env"));
    EXPECT_NE(std::string::npos, directEnv.find("\nvy_proc=lower\n")) << directEnv;
    EXPECT_EQ("first\nsecond\n", slurp(d_ + "/input"));
}

// A command line the tool refuses never reaches the companion, -u or not.
TEST_F(CompanionTest, RefusedCommandLineStaysHere) {
    writeRecordingCompanion();
    for (std::vector<std::string> args : {std::vector<std::string>{"-u", "-x"}, {"-uh"}, {"-h", "-u"}}) {
        SCOPED_TRACE(args.front());
        std::remove((d_ + "/args").c_str());
        Result r = run(d_ + "/bin/vyenv", args);
        EXPECT_EQ(1, r.status);
        EXPECT_EQ("", r.out);
        EXPECT_NE(std::string::npos, r.err.find("Usage: vyenv")) << r.err;
        EXPECT_EQ("", slurp(d_ + "/args"));
    }
}

// The companion is the whole tool: run by itself, the plain road prints
// what vyenv prints.
TEST_F(CompanionTest, CompanionAloneAnswersAsVyenv) {
    for (std::vector<std::string> args : {std::vector<std::string>{"-e"}, {"-c", "-Vy_editor=vi"}, {"-x"}}) {
        SCOPED_TRACE(args.back());
        Result plain = run(VYENV_PATH, args);
        Result companion = run(VYENVU_PATH, args);
        EXPECT_EQ(plain.status, companion.status);
        EXPECT_EQ(plain.out, companion.out);
    }
}
