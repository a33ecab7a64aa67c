#include "base/tempname.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/procenv.h"
#include "platform/sysinfo.h"
#include "tests/support/scratchdir.h"
#include "tests/support/unprivileged.h"

namespace {

// A fresh folder, in the system form, for names that must not clash.
class TempNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        native_ = scratch_.native();
        folder_ = scratch_.sys();
    }

    std::string pid8() const {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%08x", static_cast<unsigned>(win::GetCurrentProcessId()));
        return buffer;
    }
    // The counter of a name made by this module.
    static unsigned counterOf(char const *name) {
        char const *underscore = std::strrchr(name, '_');
        return static_cast<unsigned>(std::strtoul(underscore + 1, nullptr, 16));
    }
    ScratchDir scratch_;
    std::string native_;
    std::string folder_;
};

}  // namespace

TEST_F(TempNameTest, FormatAndCounter) {
    std::string first = tempName(folder_.c_str(), nullptr);
    unsigned n = counterOf(first.c_str());
    char expected[300];
    std::snprintf(expected, sizeof expected, "%s\\merro%s_%x.tmp", folder_.c_str(), pid8().c_str(), n);
    EXPECT_EQ(expected, first);
    std::string second = tempName((folder_ + "\\").c_str(), nullptr);
    std::snprintf(expected, sizeof expected, "%s\\merro%s_%x.tmp", folder_.c_str(), pid8().c_str(), n + 1);
    EXPECT_EQ(expected, second);  // one separator, whether given or added
}

TEST_F(TempNameTest, PrefixIsCutToFive) {
    struct { char const *prefix; char const *used; } cases[] = {{"abcdefgh", "abcde"}, {"ab", "ab"}, {"", ""}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.prefix);
        std::string name = tempName(folder_.c_str(), c.prefix);
        EXPECT_EQ(folder_ + "\\" + c.used + pid8() + "_", name.substr(0, name.rfind('_') + 1));
        char *made = makeTempName(folder_.c_str(), c.prefix);
        ASSERT_NE(nullptr, made);
        EXPECT_EQ(0, std::string(made).compare(0, folder_.size() + 1 + std::strlen(c.used),
                                               folder_ + "\\" + c.used));
        delete[] made;
    }
}

TEST_F(TempNameTest, SkipsExistingNames) {
    unsigned n = counterOf(tempName(folder_.c_str(), "sk"));
    for (unsigned k = n + 1; k <= n + 2; ++k) {
        char existing[300];
        std::snprintf(existing, sizeof existing, "%s/sk%s_%x.tmp", native_.c_str(), pid8().c_str(), k);
        FILE *f = std::fopen(existing, "w");
        ASSERT_NE(nullptr, f);
        std::fclose(f);
    }
    EXPECT_EQ(n + 3, counterOf(tempName(folder_.c_str(), "sk")));
}

TEST_F(TempNameTest, PathNameParts) {
    PathName inFolder = tempPathName(Location(folder_.c_str()), "pp");
    EXPECT_STREQ(folder_.c_str(), inFolder.directory().text());
    EXPECT_STREQ("tmp", inFolder.extension());
    EXPECT_EQ(0, std::string(inFolder.baseName()).find("pp" + pid8() + "_"));

    char system[300];
    ASSERT_GT(win::GetTempPathA(sizeof system, system), 0u);
    std::string systemFolder(system);
    systemFolder.pop_back();  // without its closing separator
    PathName inSystem = tempPathName();
    EXPECT_EQ(systemFolder, std::string(inSystem.directory().text()));
    EXPECT_EQ(0, std::string(inSystem.baseName()).find("merro" + pid8() + "_"));
    EXPECT_STREQ("tmp", inSystem.extension());
}

// The choice is kept for the process, so each case runs in a child of its
// own, and no tempDirectory() call of this process ever fixes it early.
class TempDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, win::_mkdir(scratch_.sys("cwd").c_str()));
        ASSERT_EQ(0, win::_mkdir(scratch_.sys("home").c_str()));
        ASSERT_EQ(0, win::_mkdir(scratch_.sys("home/temp").c_str()));
        ASSERT_EQ(0, win::_chmod(scratch_.sys("home/temp").c_str(), 0777));
    }
    static void setVariable(char const *name, char const *value) { win::SetEnvironmentVariableA(name, value); }
    // "" when the answer is the text expected, else what it was.
    static std::string answers(std::string const &expected) {
        std::string got = tempDirectory().text().chars();
        return got == expected ? std::string() : "got '" + got + "', expected '" + expected + "'";
    }
    ScratchDir scratch_;
};

TEST_F(TempDirectoryTest, TakesTempUnchanged) {
    EXPECT_EXIT(
        {
            setVariable("TEMP", "/some/where");
            std::string first = answers("/some/where");
            setVariable("TEMP", "/else");
            exitWith(first.empty() ? answers("/some/where") : first);  // the first choice stays
        },
        ::testing::ExitedWithCode(0), "");
}

// After TEMP: the current directory when writable, then VY_HOME's temp
// folder when writable, else "." with nothing kept. An empty TEMP names no
// folder and counts as unset, as on the original system, where setting a
// variable to nothing removes it.
TEST_F(TempDirectoryTest, StepsAfterTemp) {
    std::string cwd = scratch_.sys("cwd");
    std::string home = scratch_.native() + "/home";
    std::string homeTemp = Location((home + "\\temp").c_str()).text().chars();
    std::string dot = Location().text().chars();
    struct {
        char const *name;
        char const *temp;    // null: unset
        bool unprivileged;   // the current directory cannot be written
        std::string vyHome;  // empty: unset
        std::string expected;
    } cases[] = {
        {"writable cwd", nullptr, false, home, cwd},
        {"empty TEMP", "", false, home, cwd},
        {"VY_HOME's temp", nullptr, true, home, homeTemp},
        {"VY_HOME with a mode", nullptr, true, home + ";PW", homeTemp},
        {"VY_HOME without temp", nullptr, true, scratch_.native() + "/cwd", dot},
        {"nothing", "", true, "", dot},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto check = [&] {
            setVariable("TEMP", c.temp);
            setVariable("VY_HOME", c.vyHome.empty() ? nullptr : c.vyHome.c_str());
            if (!win::SetCurrentDirectoryA(cwd.c_str()))
                return std::string("cannot enter the current directory");
            std::string failure = answers(c.expected);
            if (!failure.empty() || c.expected != dot)
                return failure;
            // Nothing was kept: a folder that turns up later is taken.
            setVariable("VY_HOME", home.c_str());
            return answers(homeTemp);
        };
        if (c.unprivileged)
            EXPECT_EXIT(runUnprivileged(check), ::testing::ExitedWithCode(0), "");
        else
            EXPECT_EXIT(exitWith(check()), ::testing::ExitedWithCode(0), "");
    }
}

TEST(TempNameFailed, SaysSoLikePerrorAndExitsWithOne) {
    EXPECT_EXIT(
        {
            errno = ENOMEM;
            tempNameFailed();
        },
        ::testing::ExitedWithCode(1), "^cannot make temporary file name: Cannot allocate memory\n$");
}
