#include "environ/envargs.h"

#include "base/msgids.h"
#include "environ/ubenv.h"
#include "tests/support/envguard.h"
#include "tests/support/handler.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string show(VyVar const *var) {
    if (var == nullptr)
        return "<none>";
    return std::string(var->value.chars()) + ";" + VyVar::modeName(var->mode);
}

}  // namespace

// One command line each: what stays in argv, what the singleton holds
// afterwards, and the refusals raised. The user file holds Vy_locked=fixed
// with RO and Vy_both=user with RW.
TEST(EnvironmentArguments, SwitchesTakenOutAndApplied) {
    struct Case {
        std::vector<char const *> args;
        std::vector<char const *> left;
        std::vector<std::pair<char const *, char const *>> vars;
        std::vector<int> refusals;
    } cases[] = {
        {{"vyenv"}, {"vyenv"}, {{"Vy_a", "<none>"}}, {}},
        {{"vyenv", "-c", "+Vy_a", "-e"}, {"vyenv", "-c", "-e"}, {{"Vy_a", "1;PW"}}, {}},
        {{"vyenv", "-Vy_a"}, {"vyenv"}, {{"Vy_a", "0;PW"}}, {}},
        {{"vyenv", "-Vy_a=b=c"}, {"vyenv"}, {{"Vy_a", "b=c;PW"}}, {}},
        {{"vyenv", "-Vy_a="}, {"vyenv"}, {{"Vy_a", ";PW"}}, {}},
        {{"vyenv", "-Vy_=x"}, {"vyenv"}, {{"Vy_", "x;PW"}}, {}},
        // the scan stops at "--", which stays with everything after it
        {{"vyenv", "-c", "--", "-Vy_a=1", "x"}, {"vyenv", "-c", "--", "-Vy_a=1", "x"}, {{"Vy_a", "<none>"}}, {}},
        {{"vyenv", "x", "-Vy_a=1", "y"}, {"vyenv", "x", "y"}, {{"Vy_a", "1;PW"}}, {}},
        // only "+Vy_" and "-Vy_" spelled so begin a switch
        {{"vyenv", "-vy_a=1", "+Vy", "Vy_a=1", "-VY_a"},
         {"vyenv", "-vy_a=1", "+Vy", "Vy_a=1", "-VY_a"},
         {{"Vy_a", "<none>"}, {"vy_a", "<none>"}},
         {}},
        // PW beats the user file's RW; RO refuses, silently
        {{"vyenv", "-Vy_both=switch", "-Vy_locked=changed"}, {"vyenv"},
         {{"Vy_both", "switch;PW"}, {"Vy_locked", "fixed;RO"}}, {}},
        {{"vyenv", "-Vy_a=1", "-Vy_a=2"}, {"vyenv"}, {{"Vy_a", "2;PW"}}, {}},
        // a name a shell would misread is refused, the switch still taken out
        {{"vyenv", "-Vy_a;rm=1", "-e"}, {"vyenv", "-e"}, {{"Vy_a;rm", "<none>"}, {"Vy_a", "<none>"}},
         {OPT_MSG_PROGRAM}},
        {{"vyenv", "+Vy_a b", "-Vy_x-y"}, {"vyenv"}, {{"Vy_a b", "<none>"}, {"Vy_x-y", "<none>"}},
         {OPT_MSG_PROGRAM, OPT_MSG_PROGRAM}},
        {{"vyenv", "-Vy_ok=1", "-Vy_$(id)=2"}, {"vyenv"}, {{"Vy_ok", "1;PW"}, {"Vy_$(id)", "<none>"}},
         {OPT_MSG_PROGRAM}},
        {{"vyenv", "-Vy_\xc3\xa9=1"}, {"vyenv"}, {{"Vy_\xc3\xa9", "<none>"}}, {OPT_MSG_PROGRAM}},
    };
    for (auto &c : cases) {
        std::string line;
        for (char const *a : c.args) line += std::string(a) + " ";
        SCOPED_TRACE(line);
        EnvGuard env;
        env.set("VeyraUserEnv", env.write("user.txt", "Vy_locked=fixed;RO\nVy_both=user\n").c_str());
        HandlerGuard guard;

        std::vector<std::string> storage(c.args.begin(), c.args.end());
        std::vector<char *> argv;
        for (std::string &s : storage) argv.push_back(&s[0]);
        argv.push_back(nullptr);
        int argc = static_cast<int>(c.args.size());
        EXPECT_EQ(0, applyEnvironmentArguments(argc, argv.data()));

        EXPECT_EQ(std::vector<std::string>(c.left.begin(), c.left.end()),
                  std::vector<std::string>(argv.begin(), argv.begin() + argc));
        for (auto &v : c.vars) EXPECT_EQ(v.second, show(VyUBEnvironment::instance()->find(v.first))) << v.first;
        // (The search for the message file's text adds its own messages.)
        std::vector<int> refusals;
        for (int number : guard.numbers())
            if (number == OPT_MSG_PROGRAM) refusals.push_back(number);
        EXPECT_EQ(c.refusals, refusals);
        // The words are read, never written: a caller may hand in texts it
        // must not have changed.
        for (size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(std::string(c.args[i]), storage[i]);
    }
}

TEST(EnvironmentArguments, ShellNames) {
    struct { char const *name; int shell; } cases[] = {
        {"Vy_home", 1}, {"a", 1}, {"_", 1}, {"_1", 1}, {"A_Z09az", 1},
        {nullptr, 0}, {"", 0}, {"1a", 0}, {"9", 0}, {"a-b", 0}, {"a b", 0}, {"a;b", 0},
        {"a=b", 0}, {"a\n", 0}, {"Vy_\xc3\xa9", 0}, {"\xff", 0}, {"a$", 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(c.shell, isShellName(c.name));
    }
}
