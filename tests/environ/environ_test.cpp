/*
 * Checks that the program's own copy of the environment and the system's stay in step. Some tests
 * change a variable through Environ and read it back from both sides with the helpers below. Tests
 * of how the copy is built write with setenv, which Environ does not notice, then call discardCopy
 * so that the next use reads the system again. The two tests that fill or empty the whole
 * environment do so in a child process.
 */
#include "environ/environ.h"

#include "platform/procenv.h"
#include "tests/support/envguard.h"

#include <cstdlib>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The system's own value, or "<none>".
std::string systemValue(char const *name) {
    char buffer[256];
    win::DWORD n = win::GetEnvironmentVariableA(name, buffer, sizeof buffer);
    // An empty value and a missing variable both give a length of 0; the last error tells them
    // apart.
    if (n == 0 && win::GetLastError() != 0)
        return "<none>";
    return std::string(buffer, n);
}

// Exact spellings the system holds for a name, ignoring case.
int systemSpellings(char const *name) {
    int count = 0;
    size_t length = std::strlen(name);
    for (char const *const *e = win::runtimeEnvironment(); *e != nullptr; ++e) {
        // The length test comes first so that a shorter entry is not read past its end, and the
        // "=" keeps a longer name such as ENVIRON_TWINS from counting as ENVIRON_TWIN.
        bool same = std::strlen(*e) > length && (*e)[length] == '=';
        for (size_t i = 0; same && i < length; ++i)
            same = std::toupper(static_cast<unsigned char>((*e)[i])) ==
                   std::toupper(static_cast<unsigned char>(name[i]));
        count += same;
    }
    return count;
}

// The comparison respects case, so an upper-case prefix is found only if the copy itself stores
// the name in upper case.
bool copyHolds(char const *prefix) {
    EnvironIter it;
    for (char const *e = it.first(); e != nullptr; e = it.next())
        if (std::strncmp(e, prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

// Names are logged as Environ passes them, not as the caller spelled them, so a test can check
// spelling and order together.
struct Recorder : EnvironSubscriber {
    void variableSet(char const *name) override { events.push_back(std::string("set ") + name); }
    void variableRemoved(char const *name) override { events.push_back(std::string("rm ") + name); }
    std::vector<std::string> events;
};

}  // namespace

TEST(Environ, NamesAreUpperCaseEverywhere) {
    EnvGuard env;
    env.set("VeyraUserEnv", "/x/u.txt");
    EXPECT_STREQ("/x/u.txt", Environ::get("VEYRAUSERENV"));
    EXPECT_STREQ("/x/u.txt", Environ::get("veyrauserenv"));
    EXPECT_TRUE(copyHolds("VEYRAUSERENV=/x/u.txt"));
    EXPECT_EQ("/x/u.txt", systemValue("VEYRAUSERENV"));
    EXPECT_EQ(1, systemSpellings("VEYRAUSERENV"));
    EXPECT_NE(nullptr, getenv("VEYRAUSERENV"));  // what a child process inherits
}

TEST(Environ, CopyKeepsFirstOfTwoSpellings) {
    EnvGuard env;
    env.unset("ENVIRON_TWIN");
    setenv("ENVIRON_TWIN", "first", 1);
    setenv("Environ_Twin", "second", 1);
    // The order of the system's array is up to the C library, so the expected value is read from
    // it rather than taken to be "first".
    char const *const *system = win::runtimeEnvironment();
    std::string firstSeen;
    for (; *system != nullptr; ++system)
        if (strncasecmp(*system, "ENVIRON_TWIN=", 13) == 0) {
            firstSeen = *system + 13;
            break;
        }
    Environ::discardCopy();
    ASSERT_NE(nullptr, Environ::get("environ_twin"));
    EXPECT_EQ(firstSeen, Environ::get("environ_twin"));
    int inCopy = 0;
    EnvironIter it;
    for (char const *e = it.first(); e != nullptr; e = it.next())
        inCopy += strncasecmp(e, "ENVIRON_TWIN=", 13) == 0;
    EXPECT_EQ(1, inCopy);
    // Setting it leaves one spelling in the system too.
    env.set("Environ_Twin", "third");
    EXPECT_EQ(1, systemSpellings("ENVIRON_TWIN"));
    EXPECT_STREQ("third", getenv("ENVIRON_TWIN"));
}

namespace {

// Fills the environment: the test runs it in a child process.
bool largeEnvironmentKeepsEachNameOnce() {
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
        setenv(("ENVIRON_MANY_" + std::to_string(i)).c_str(), ("a" + std::to_string(i)).c_str(), 1);
        if (i % 3 == 0)
            setenv(("Environ_Many_" + std::to_string(i)).c_str(), ("b" + std::to_string(i)).c_str(), 1);
    }
    // emplace leaves an existing key alone, so for i = 3 the map keeps a3 or b3, whichever entry
    // the system lists first.
    std::map<std::string, std::string> first;
    for (char const *const *e = win::runtimeEnvironment(); *e != nullptr; ++e) {
        char const *eq = std::strchr(*e, '=');
        // Entries the copy leaves out must be left out here too, or the size comparison below
        // would fail.
        if (eq == nullptr || eq == *e || strncasecmp(*e, "__QUORVANTIS_PROCESS__=", 23) == 0)
            continue;
        std::string upper(*e, eq);
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        first.emplace(upper, eq + 1);
    }
    Environ::discardCopy();
    std::map<std::string, int> seen;
    bool ok = true;
    for (char const *const *e = Environ::copy(); *e != nullptr; ++e) {
        char const *eq = std::strchr(*e, '=');
        std::string name(*e, eq);
        ok = ok && ++seen[name] == 1 && first[name] == eq + 1;
    }
    // The loop above catches repeated names and wrong values; only the sizes show a name that the
    // copy lost.
    ok = ok && seen.size() == first.size();
    for (int i = 0; i < n; ++i)
        ok = ok && Environ::set(("ENVIRON_MORE_" + std::to_string(i)).c_str(), "1") == 0;
    for (int i = 0; i < n; ++i)
        ok = ok && Environ::get(("environ_more_" + std::to_string(i)).c_str()) != nullptr &&
             first["ENVIRON_MANY_" + std::to_string(i)] == Environ::get(("ENVIRON_MANY_" + std::to_string(i)).c_str());
    int walked = 0;
    EnvironIter it;
    for (char const *e = it.first(); e != nullptr; e = it.next())
        ++walked;
    // count is one higher than the number of entries walked; an empty copy counts 1.
    ok = ok && walked == static_cast<int>(first.size()) + n && walked + 1 == static_cast<int>(Environ::count());
    return ok;
}

}  // namespace

// Thousands of variables, a third of them in two spellings: the copy holds
// each name once, with the value of the spelling the system lists first,
// and takes thousands more.
TEST(Environ, LargeEnvironmentKeepsEachNameOnce) {
    EXPECT_EXIT(std::exit(largeEnvironmentKeepsEachNameOnce() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// The name ending in X is kept out as well, so the marker is matched by prefix, and the lower-case
// spelling shows that case does not matter.
TEST(Environ, MarkerAndDriveEntriesNeverEnterTheCopy) {
    EnvGuard env;
    setenv("__QUORVANTIS_PROCESS__", "1", 1);
    setenv("__QUORVANTIS_PROCESS__X", "1", 1);
    setenv("__quorvantis_process__", "2", 1);  // the same variable to Windows
    Environ::discardCopy();
    EXPECT_EQ(nullptr, Environ::get("__QUORVANTIS_PROCESS__"));
    EXPECT_EQ(nullptr, Environ::get("__QUORVANTIS_PROCESS__X"));
    EXPECT_FALSE(copyHolds("__QUORVANTIS_PROCESS__"));
    // The copy is not empty, so the first set of a new name removes nothing.
    unsetenv("__QUORVANTIS_PROCESS__X");
    unsetenv("__quorvantis_process__");
    env.set("ENVIRON_NEW", "1");
    EXPECT_EQ("1", systemValue("__QUORVANTIS_PROCESS__"));
    unsetenv("__QUORVANTIS_PROCESS__");
}

// Environ puts the marker in the system when the last entry goes and removes it when the first one
// comes: emptied, the count is 1 with the marker set; A makes it 2 without the marker; removing A
// brings the marker back.
TEST(Environ, MarkerFollowsAnEmptyCopy) {
    EXPECT_EXIT(
        {
            std::vector<std::string> names;
            for (char const *const *e = Environ::copy(); *e != nullptr; ++e)
                names.emplace_back(*e, std::strchr(*e, '=') - *e);
            for (std::string const &name : names)
                Environ::unset(name.c_str());
            bool ok = Environ::count() == 1 && systemValue("__QUORVANTIS_PROCESS__") == "1";
            Environ::set("A", "b");
            ok = ok && systemValue("__QUORVANTIS_PROCESS__") == "<none>" && Environ::count() == 2;
            Environ::unset("A");
            ok = ok && systemValue("__QUORVANTIS_PROCESS__") == "1";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Environ, SubscribersHearRealChangesOnly) {
    EnvGuard env;
    env.unset("ENVIRON_SUB");
    Recorder first, second;
    Environ::subscribe(&first);
    Environ::subscribe(&second);
    Environ::set("Environ_Sub", "1");
    Environ::set("ENVIRON_SUB", "1");  // same value: nobody is told
    Environ::set("environ_sub", "2");
    Environ::unset("environ_sub");
    Environ::unset("environ_sub");  // not there: nobody is told
    Environ::unsubscribe(&second);
    Environ::set("ENVIRON_SUB", "3");
    // first leaves before the last unset, so that removal appears in neither list; second left one
    // set earlier, hence the pop_back.
    Environ::unsubscribe(&first);
    Environ::unset("ENVIRON_SUB");
    std::vector<std::string> expected = {"set ENVIRON_SUB", "set ENVIRON_SUB", "rm ENVIRON_SUB",
                                         "set ENVIRON_SUB"};
    EXPECT_EQ(expected, first.events);
    expected.pop_back();
    EXPECT_EQ(expected, second.events);
}

TEST(Environ, PutSplitsAtFirstEquals) {
    EnvGuard env;
    env.unset("ENVIRON_PUT");
    EXPECT_EQ(0, Environ::put("Environ_Put=b=c"));
    EXPECT_STREQ("b=c", Environ::get("ENVIRON_PUT"));
    // Without "=" there is no name to split off, so put fails and b=c stays; "ENVIRON_PUT=" stores
    // an empty value and does not remove the variable.
    EXPECT_EQ(-1, Environ::put("ENVIRON_PUT"));
    EXPECT_STREQ("b=c", Environ::get("ENVIRON_PUT"));
    EXPECT_EQ(0, Environ::put("ENVIRON_PUT="));
    EXPECT_STREQ("", Environ::get("ENVIRON_PUT"));
}

// A name holding "=" would make an entry that reads back as another
// variable with another value.
TEST(Environ, RefusesNamesNoLookupCouldFind) {
    EnvGuard env;
    env.unset("ENVIRON_X");
    unsigned int before = Environ::count();
    // Stored as it stands this would be ENVIRON_X=Y=1, which reads back as ENVIRON_X with the
    // value Y=1.
    EXPECT_EQ(-1, Environ::set("ENVIRON_X=Y", "1"));
    EXPECT_EQ(-1, Environ::set("", "1"));
    EXPECT_EQ(-1, Environ::set(nullptr, "1"));
    EXPECT_EQ(before, Environ::count());
    EXPECT_EQ(nullptr, Environ::get("ENVIRON_X"));
    EXPECT_EQ(-1, Environ::put("=C:=C:\\x"));
}

TEST(Environ, IteratorStaysInsideAShrunkenArray) {
    EnvGuard env;
    env.set("ENVIRON_LAST", "1");
    EnvironIter it;
    char const *e = it.first();
    while (e != nullptr && std::strcmp(e, "ENVIRON_LAST=1") != 0)
        e = it.next();
    ASSERT_NE(nullptr, e);
    Environ::unset("ENVIRON_LAST");
    // The entry that stood there is gone; stepping on must not read past the end.
    for (int i = 0; i < 3; ++i)
        it.next();
    // Four steps after the removal must have reached the end, which counts on a newly set name
    // standing close to the end of the array.
    EXPECT_EQ(nullptr, it.next());
}

// The value handed out by get lives in the entry that the set replaces.
TEST(Environ, SetFromItsOwnValue) {
    EnvGuard env;
    env.set("ENVIRON_SELF", "abcdef");
    // The argument points at "cdef" inside the old entry, so set has to take the text over before
    // it frees or overwrites that entry.
    EXPECT_EQ(0, Environ::set("ENVIRON_SELF", Environ::get("ENVIRON_SELF") + 2));
    EXPECT_STREQ("cdef", Environ::get("ENVIRON_SELF"));
    EXPECT_EQ("cdef", systemValue("ENVIRON_SELF"));
}
