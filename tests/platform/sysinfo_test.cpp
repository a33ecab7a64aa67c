/*
 * Checks what the win:: calls report about the system, the user and the host, and the defaults
 * derived for the home variables. Buffer calls are tried with room enough and some with too
 * little, since their size answers differ from call to call. Tests that change environment
 * variables put them back, because the environment is shared by the whole process.
 */
#include "platform/sysinfo.h"

#include "platform/procenv.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

TEST(SysInfo, ReportsNtFamily) {
    win::DWORD version = win::GetVersion();
    // In the Win32 version word a clear top bit means the NT family, and the low byte is the major
    // version.
    EXPECT_EQ(0u, version & 0x80000000u);
    EXPECT_GE(version & 0xffu, 4u);
}

TEST(SysInfo, TempPathEndsInBackslash) {
    // Copied, since the pointer from getenv may not outlive the change below. The flag had tells
    // an unset variable from an empty one.
    std::string saved = getenv("TMP") ? getenv("TMP") : "";
    bool had = getenv("TMP") != nullptr;
    win::SetEnvironmentVariableA("TMP", "/var/scratch");
    char buffer[64];
    win::DWORD n = win::GetTempPathA(sizeof buffer, buffer);
    EXPECT_STREQ("\\var\\scratch\\", buffer);
    EXPECT_EQ(std::strlen(buffer), n);
    char tiny[4];
    // Too little room: the answer counts the terminator, one more than the length given on
    // success.
    EXPECT_EQ(n + 1, win::GetTempPathA(sizeof tiny, tiny));
    if (had)
        win::SetEnvironmentVariableA("TMP", saved.c_str());
    else
        win::SetEnvironmentVariableA("TMP", nullptr);
}

TEST(SysInfo, UserNameReportsSizes) {
    char name[256];
    win::DWORD size = sizeof name;
    ASSERT_TRUE(win::GetUserNameA(name, &size));
    // The size here counts the terminator, unlike that of GetComputerNameA below.
    EXPECT_EQ(std::strlen(name) + 1, size);
    char tiny[1];
    win::DWORD tinySize = sizeof tiny;
    EXPECT_FALSE(win::GetUserNameA(tiny, &tinySize));
    EXPECT_EQ(122u, win::GetLastError());
    EXPECT_EQ(size, tinySize);
}

TEST(SysInfo, ComputerNameAndLoopbackAddress) {
    char name[300];
    win::DWORD size = sizeof name;
    ASSERT_TRUE(win::GetComputerNameA(name, &size));
    EXPECT_EQ(std::strlen(name), size);
    int found = 0;
    // The address is in host byte order, 127 in the top byte.
    EXPECT_EQ(0x7f000001u, win::hostAddressOf("127.0.0.1", &found));
    EXPECT_EQ(1, found);
    // Names under .invalid are reserved never to resolve. The address 0 alone would be ambiguous,
    // so found carries the verdict.
    EXPECT_EQ(0u, win::hostAddressOf("no-such-host.invalid", &found));
    EXPECT_EQ(0, found);
}

TEST(SysInfo, RegistryAnswersNotFound) {
    // Starts out non-null so that the check shows the failed open clearing it.
    win::HKEY key = reinterpret_cast<win::HKEY>(1);
    EXPECT_EQ(2, win::RegOpenKeyExA(win::HKEY_CURRENT_USER, "Software\\X", 0, win::KEY_READ, &key));
    EXPECT_EQ(nullptr, key);
}

namespace {

// Saves the variables a test changes and puts them back afterwards.
class SavedVariables {
public:
    // Takes copies of the values at once, as the test is about to change the variables behind the
    // pointers.
    explicit SavedVariables(std::initializer_list<char const *> names) {
        for (char const *name : names) {
            char const *value = getenv(name);
            saved_.push_back({name, value != nullptr, value != nullptr ? value : ""});
        }
    }
    ~SavedVariables() {
        // Those that were not set are removed again rather than left empty.
        for (auto const &s : saved_)
            win::SetEnvironmentVariableA(s.name.c_str(), s.present ? s.value.c_str() : nullptr);
    }

private:
    struct Saved {
        std::string name;
        bool present;
        std::string value;
    };
    std::vector<Saved> saved_;
};

std::string valueOf(char const *name) {
    char buffer[128];
    win::DWORD n = win::GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return n == 0 && win::GetLastError() != 0 ? std::string("<none>") : std::string(buffer, n);
}

}  // namespace

// The defaults come in only when both HOMEDRIVE and HOMEPATH are missing and HOME is set: the
// drive becomes empty and the path is HOME. If either one is there, the pair stays as it is, so
// "c:" without a path gets none.
TEST(SysInfo, LogonSuppliesHomePathFromHome) {
    SavedVariables saved{"HOMEDRIVE", "HOMEPATH", "HOME"};
    struct {
        char const *drive, *path, *home, *wantDrive, *wantPath;
    } cases[] = {
        {nullptr, nullptr, "/home/ann", "", "/home/ann"},
        {nullptr, nullptr, nullptr, "<none>", "<none>"},
        {"c:", nullptr, "/home/ann", "c:", "<none>"},
        {nullptr, "\\users\\bo", "/home/ann", "<none>", "\\users\\bo"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.wantPath);
        // All three are set or removed in every row, so nothing is carried over from the row
        // before.
        win::SetEnvironmentVariableA("HOMEDRIVE", c.drive);
        win::SetEnvironmentVariableA("HOMEPATH", c.path);
        win::SetEnvironmentVariableA("HOME", c.home);
        win::applyLogonDefaults();
        EXPECT_EQ(c.wantDrive, valueOf("HOMEDRIVE"));
        EXPECT_EQ(c.wantPath, valueOf("HOMEPATH"));
    }
}
