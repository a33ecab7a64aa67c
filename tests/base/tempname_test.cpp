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
#include "tests/base/scratchdir.h"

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

TEST(TempDirectory, TakesTempUnchanged) {
    char const *old = std::getenv("TEMP");
    std::string saved = old ? old : "";
    win::SetEnvironmentVariableA("TEMP", "/some/where");
    EXPECT_STREQ("/some/where", tempDirectory().text());
    win::SetEnvironmentVariableA("TEMP", "/else");
    EXPECT_STREQ("/some/where", tempDirectory().text());  // the first choice stays
    win::SetEnvironmentVariableA("TEMP", old ? saved.c_str() : nullptr);
}

TEST(TempNameFailed, SaysSoLikePerrorAndExitsWithOne) {
    EXPECT_EXIT(
        {
            errno = ENOMEM;
            tempNameFailed();
        },
        ::testing::ExitedWithCode(1), "^cannot make temporary file name: Cannot allocate memory\n$");
}
