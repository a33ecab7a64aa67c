/*
 * Checks that environment variables are found without regard to case, although the Linux
 * environment may hold several spellings side by side. Most tests go through the win:: calls; one
 * plants entries with setenv and reads them back with getenv. Variables live in the whole process,
 * so the tests use names of their own and remove them.
 */
#include "platform/procenv.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <strings.h>

#include <gtest/gtest.h>

namespace {

// Counts the entries whose name matches in any case. The "=" right after the name keeps longer
// names with the same start out of the count.
int spellingsOf(char const *upper) {
    int count = 0;
    size_t length = std::strlen(upper);
    for (char const *const *e = win::runtimeEnvironment(); *e != nullptr; ++e)
        if (strncasecmp(*e, upper, length) == 0 && (*e)[length] == '=')
            ++count;
    return count;
}

// A result of 0 is ambiguous, so the last error tells a missing variable from an empty one. Meant
// for values of up to 63 characters: beyond that n is a size needed, not a length.
std::string value(char const *name) {
    char buffer[64];
    win::DWORD n = win::GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return n == 0 && win::GetLastError() != 0 ? std::string("<none>") : std::string(buffer, n);
}

}  // namespace

TEST(ProcEnv, LookupIgnoresCase) {
    ASSERT_TRUE(win::SetEnvironmentVariableA("ProcEnvCase", "v1"));
    EXPECT_EQ("v1", value("PROCENVCASE"));
    EXPECT_EQ("v1", value("procenvcase"));
    ASSERT_TRUE(win::SetEnvironmentVariableA("PROCENVCASE", nullptr));
    EXPECT_EQ("<none>", value("ProcEnvCase"));
    // Left by the failed lookup inside value() just above.
    EXPECT_EQ(203u, win::GetLastError());
}

TEST(ProcEnv, SettingReplacesEverySpelling) {
    // Two spellings inherited side by side, as Linux allows.
    setenv("PROCENV_TWO", "a", 1);
    // setenv tells case apart, so this adds a second entry instead of replacing the first.
    setenv("ProcEnv_Two", "b", 1);
    ASSERT_EQ(2, spellingsOf("PROCENV_TWO"));
    ASSERT_TRUE(win::SetEnvironmentVariableA("PROCENV_TWO", "c"));
    EXPECT_EQ(1, spellingsOf("PROCENV_TWO"));
    EXPECT_STREQ("c", getenv("PROCENV_TWO"));
    EXPECT_EQ(nullptr, getenv("ProcEnv_Two"));
    ASSERT_TRUE(win::SetEnvironmentVariableA("procenv_two", nullptr));
    EXPECT_EQ(0, spellingsOf("PROCENV_TWO"));
}

TEST(ProcEnv, BufferTooSmallAnswersSizeNeeded) {
    ASSERT_TRUE(win::SetEnvironmentVariableA("PROCENV_LONG", "abcdef"));
    char small[4] = "xyz";
    // Six characters and the terminator. The buffer keeps its old content.
    EXPECT_EQ(7u, win::GetEnvironmentVariableA("PROCENV_LONG", small, sizeof small));
    EXPECT_STREQ("xyz", small);
    EXPECT_EQ(7u, win::GetEnvironmentVariableA("PROCENV_LONG", nullptr, 0));
    char exact[7];
    // On success the answer is the length without the terminator, 6 here, although 7 bytes were
    // needed.
    EXPECT_EQ(6u, win::GetEnvironmentVariableA("PROCENV_LONG", exact, sizeof exact));
    EXPECT_STREQ("abcdef", exact);
    win::SetEnvironmentVariableA("PROCENV_LONG", nullptr);
}

TEST(ProcEnv, EmptyValueIsAVariable) {
    ASSERT_TRUE(win::SetEnvironmentVariableA("PROCENV_EMPTY", ""));
    char buffer[4] = "x";
    EXPECT_EQ(0u, win::GetEnvironmentVariableA("PROCENV_EMPTY", buffer, sizeof buffer));
    EXPECT_EQ(0u, win::GetLastError());
    EXPECT_STREQ("", buffer);
    win::SetEnvironmentVariableA("PROCENV_EMPTY", nullptr);
}

TEST(ProcEnv, BadNamesAndMissingRemovalFail) {
    win::SetLastError(0);
    EXPECT_FALSE(win::SetEnvironmentVariableA("", "x"));
    EXPECT_EQ(87u, win::GetLastError());
    // "=" ends the name in an environment entry, so it cannot be part of one.
    EXPECT_FALSE(win::SetEnvironmentVariableA("A=B", "x"));
    EXPECT_EQ(87u, win::GetLastError());
    EXPECT_FALSE(win::SetEnvironmentVariableA(nullptr, "x"));
    EXPECT_FALSE(win::SetEnvironmentVariableA("PROCENV_NEVER_SET", nullptr));
    EXPECT_EQ(203u, win::GetLastError());
}

TEST(ProcEnv, ErrnoIsLeftAlone) {
    // An arbitrary mark that has to outlive a set, a removal and a refused call.
    errno = 42;
    win::SetEnvironmentVariableA("PROCENV_ERRNO", "1");
    win::SetEnvironmentVariableA("PROCENV_ERRNO", nullptr);
    win::SetEnvironmentVariableA("", nullptr);
    EXPECT_EQ(42, errno);
}
