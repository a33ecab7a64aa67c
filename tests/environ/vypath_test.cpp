/*
 * Checks how message, program, template and report files are found below an installation folder,
 * and how that folder itself is determined. The fixture builds a private folder, points the
 * environment at it and drops the remembered package and layout. A test then sets its variables
 * and writes its files before it constructs the first name, and compares whether the file was
 * found, which subfolder kinds were used and the resulting path. A guard collects the messages
 * raised meanwhile, so that silent and complaining searches can be told apart.
 */
#include "environ/vypath.h"

#include "base/msgids.h"
#include "environ/package.h"
#include "environ/ubenv.h"
#include "environ/varnames.h"
#include "tests/support/envguard.h"
#include "tests/support/handler.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// An installation folder of the test's own, with Vy_home naming it and the
// layout found afresh. The directory cache never reads a folder twice, so
// each test builds its files before the first search.
struct Installation : ::testing::Test {
    Installation() {
        home = env.dir() + "/suite";
        env.set("VeyraUserEnv", "");
        env.set("VY_HOME", home.c_str());
        Package::forgetCurrent();
        Vy_Location::forgetLayout();
    }
    // Drops what this test caused to be remembered, so the next one starts afresh. The body runs
    // before the members are destroyed, so env and guard still exist here.
    ~Installation() override {
        Package::forgetCurrent();
        Vy_Location::forgetLayout();
    }
    void file(std::string const &relative) { env.write("suite/" + relative, "x\n"); }
    // Number and severity of the messages of module 10; finding their texts
    // may raise messages of the message files' own, which are not ours.
    std::vector<std::pair<int, int>> general() const {
        std::vector<std::pair<int, int>> result;
        std::vector<int> numbers = guard.numbers(), severities = guard.severities();
        // Integer division keeps 10000 to 10999: 10011 / 1000 is 10, while 120 / 1000 is 0. The
        // two lists are matched by index.
        for (size_t i = 0; i < numbers.size(); ++i)
            if (numbers[i] / 1000 == 10)
                result.emplace_back(numbers[i], severities[i]);
        return result;
    }
    // Turns backslashes into slashes, so that the result can be compared with home, which is
    // written with slashes.
    std::string native(PathName const &path) {
        std::string text = path.fullPath();
        for (char &c : text)
            if (c == '\\')
                c = '/';
        return text;
    }

    EnvGuard env;
    HandlerGuard guard;
    std::string home;
};

}  // namespace

TEST_F(Installation, MessageFilesBySubfolder) {
    env.set("VY_PACKAGE", "Quorvantis-OMT/Oracle");
    env.set("VY_TARGET_LANG", "cpp");
    file("etc/message/message.120");
    file("etc/message/t_ora/message.120");
    file("etc/message/t_ora/message.121");
    file("etc/message/l_cpp/message.122");
    file("etc/message/t_ora/l_cpp/message.123");
    file("etc/message/MESSAGE.125");
    // The deps value is a bit mask: 1 for the t_ora folder, 2 for l_cpp, 3 for both nested. Module
    // 120 exists in two places and the plain folder wins; 124 exists nowhere and keeps the plain
    // path; 125 is found under its upper-case name.
    struct {
        int module;
        int found, deps;
        char const *where;
    } cases[] = {
        {120, 1, 0, "etc/message/message.120"},
        {121, 1, 1, "etc/message/t_ora/message.121"},
        {122, 1, 2, "etc/message/l_cpp/message.122"},
        {123, 1, 3, "etc/message/t_ora/l_cpp/message.123"},
        {124, 0, 0, "etc/message/message.124"},
        {125, 1, 0, "etc/message/MESSAGE.125"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.module);
        Vy_MsgName name(c.module);
        EXPECT_EQ(c.found, name.found());
        EXPECT_EQ(c.deps, name.deps().bits());
        EXPECT_EQ(home + "/" + c.where, native(name));
    }
    EXPECT_STREQ("t_ora", Vy_Location::targetDir().text());
    EXPECT_EQ(0, guard.count());
}

TEST_F(Installation, NoSubfolderNoSearch) {
    file("bin/tool.exe");
    Vy_MsgName name(120);
    EXPECT_EQ(0, name.found());
    EXPECT_EQ(home + "/etc/message/message.120", native(name));
    EXPECT_EQ(0, guard.count());  // the variants, and so 10011, were never reached
    Vy_BinName tool("tool", "exe");
    EXPECT_EQ(1, tool.found());
}

TEST_F(Installation, NoEditionRaisesOnceAndSearchesOn) {
    env.set("VY_TARGET_LANG", "cpp");
    file("etc/message/l_cpp/message.122");
    // Makes the templates folder exist, so the second search also gets as far as the variants; the
    // message must still come only once.
    file("templates/other.tpl");
    Vy_MsgName name(122);
    EXPECT_EQ(1, name.found());
    EXPECT_EQ(2, name.deps().bits());
    Vy_TplName missing("none", "tpl");
    EXPECT_EQ(0, missing.found());
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{GEN_MSG_NO_EDITION, FATAL}}), general());
    EXPECT_STREQ(".", Vy_Location::targetDir().text());
}

TEST_F(Installation, EmptyLanguageLooksInTheSubfolderItself) {
    env.set("VY_PACKAGE", "Quorvantis-OMT/Gen");
    env.set("VY_TARGET_LANG", "");
    file("reports/t_gen/r.rep");
    EXPECT_STREQ(".", Vy_Location::languageDir().text());
    // The language is asked for, but as "." it adds no folder to the path.
    Vy_Location plain(Location(home.c_str()), vyReportsDir(), Vy_LocDepSet::LANGUAGE);
    EXPECT_EQ(home + "/reports", native(PathName(plain, "", "")));
    Vy_RepName name("r", "rep");
    EXPECT_EQ(1, name.found());
    EXPECT_EQ(1, name.deps().bits());
    EXPECT_EQ(0, guard.count());
}

TEST_F(Installation, HomeWithoutVariableRaisesAndDefaults) {
    VyUBEnvironment *bare = new VyUBEnvironment;  // never loaded: no Vy_home
    VyUBEnvironment *previous = VyUBEnvironment::setInstance(bare);
    EXPECT_STREQ("c:\\Merrowin Quorvantis", Vy_Location::home().text());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{GEN_MSG_VARIABLE_NOT_SET, FATAL}}), general());
    // The earlier environment must be current again before bare is deleted.
    EXPECT_EQ(bare, VyUBEnvironment::setInstance(previous));
    delete bare;
    // Found once: later changes are not seen.
    EXPECT_STREQ("c:\\Merrowin Quorvantis", Vy_Location::home().text());
}

TEST_F(Installation, HomeFromTheEnvironment) {
    EXPECT_EQ(home, Vy_Location::home().text().chars());
    EXPECT_EQ(0, guard.count());
}

// Only the two low bits survive: 7 (binary 111) becomes 3, and 6 (110) becomes 2.
TEST(Vy_LocDepSet, MasksToTwoBits) {
    EXPECT_EQ(3, Vy_LocDepSet(7).bits());
    EXPECT_EQ(0, Vy_LocDepSet().bits());
    EXPECT_EQ(2, Vy_LocDepSet(6).bits());
}
