/*
 * Exercises LevelPath, a path of up to six names, one for each level from Corporate down to
 * FileVersion, with a text form that puts a slash before each name. Tables feed texts, levels and
 * cut lengths through the path, then compare its names, its text and the message numbers it
 * raised. The fixture's numbers() gathers messages over a whole test, so later expectations repeat
 * the earlier ones, while a HandlerGuard counts just those raised during its own life. Refused
 * changes have to leave the path as it was.
 */
#include "client/levelpath.h"

#include "tests/support/handler.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Levels count from 1 and the depth itself is a valid level, hence the inclusive bound. Going one
// further would raise a message and upset the tests that expect none.
std::vector<std::string> namesOf(LevelPath const &path) {
    std::vector<std::string> names;
    for (int i = 1; i <= path.depth(); ++i)
        names.push_back(path.nameAt(i).chars());
    return names;
}

using LevelPathTest = HandlerTest;

TEST_F(LevelPathTest, ParsesTextForms) {
    // Text before the first slash is dropped, and each slash starts a name, so "/" holds one empty
    // name while "" holds none. The sixth name takes all that is left, slashes included:
    // "/1/2/3/4/5/6/7" ends in "6/7".
    struct {
        char const *in;
        std::vector<std::string> names;
        char const *text;  // the text form it gives back
    } cases[] = {
        {"", {}, ""},
        {"/acme/demo", {"acme", "demo"}, "/acme/demo"},
        {"x/a", {"a"}, "/a"},
        {"prefix/x", {"x"}, "/x"},
        {"/", {""}, "/"},
        {"/a//b", {"a", "", "b"}, "/a//b"},
        {"/a/", {"a", ""}, "/a/"},
        {"/a/b/c/d/e", {"a", "b", "c", "d", "e"}, "/a/b/c/d/e"},
        {"/a/b/c/d/e/", {"a", "b", "c", "d", "e", ""}, "/a/b/c/d/e/"},
        {"/1/2/3/4/5/6/7", {"1", "2", "3", "4", "5", "6/7"}, "/1/2/3/4/5/6/7"},
        {"/a/b/c/d/e/f/g/h", {"a", "b", "c", "d", "e", "f/g/h"}, "/a/b/c/d/e/f/g/h"},
        {"/a/b/c/d/e//", {"a", "b", "c", "d", "e", "/"}, "/a/b/c/d/e//"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.in);
        // Starting from three names shows that parse replaces the old path: the row with "" must
        // end at depth 0 and "x/a" at depth 1.
        LevelPath path("/old/names/here");
        EXPECT_EQ(0, path.parse(c.in));
        EXPECT_EQ(c.names, namesOf(path));
        EXPECT_STREQ(c.text, path.text());
        EXPECT_STREQ(c.text, String(path));
        EXPECT_EQ(path, LevelPath(path.text()));
    }
    EXPECT_TRUE(numbers().empty());
}

TEST_F(LevelPathTest, TextWithoutSlashIsRefusedAndChangesNothing) {
    LevelPath path("/keep/me");
    EXPECT_EQ(-1, path.parse("abc"));
    EXPECT_EQ((std::vector<int>{115002}), numbers());
    EXPECT_NE(-1, String(messageText(0)).index('c'));
    EXPECT_EQ((std::vector<std::string>{"keep", "me"}), namesOf(path));

    // Made from such a text: empty, with the message.
    LevelPath made{String("abc")};
    EXPECT_EQ(0, made.depth());
    // The first number comes from the refused parse above, the second from the constructor, which
    // has no result to report the refusal with.
    EXPECT_EQ((std::vector<int>{115002, 115002}), numbers());

    // Assigned one: unchanged, and the copy it answers is too.
    LevelPath copy = (path = String("nope"));
    EXPECT_EQ(path, copy);
    EXPECT_STREQ("/keep/me", path.text());
}

TEST_F(LevelPathTest, NamesLevelsAndRefusesLevelsOutsideThePath) {
    struct {
        int level;
        char const *name;
    } levels[] = {{-1, "Invalid"},       {0, "Invalid"},          {1, "Corporate"},     {2, "Project"},
                  {3, "ConfigVersion"}, {4, "PhaseVersion"},     {5, "SystemVersion"}, {6, "FileVersion"},
                  {7, "Invalid"},       {1000000, "Invalid"}};
    for (auto &l : levels) {
        SCOPED_TRACE(l.level);
        EXPECT_STREQ(l.name, LevelPath::levelName(l.level));
    }

    // With two names, level 3 is a real level beyond the depth, so its message says ConfigVersion;
    // 0, 7 and -5 are no levels at all and give "Invalid".
    LevelPath const path("/a/b");
    struct {
        int level;
        char const *answer;
        char const *inMessage;  // null: no message
    } cases[] = {{1, "a", nullptr},          {2, "b", nullptr},          {0, "", "Invalid"},
                 {3, "", "ConfigVersion"}, {7, "", "Invalid"},         {-5, "", "Invalid"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.level);
        HandlerGuard guard;
        EXPECT_STREQ(c.answer, path.nameAt(c.level));
        if (c.inMessage == nullptr) {
            EXPECT_EQ(0, guard.count());
        } else {
            ASSERT_EQ((std::vector<int>{115009}), guard.numbers());
            EXPECT_NE(nullptr, std::strstr(guard.text(0), c.inMessage)) << guard.text(0).chars();
        }

        // A copy takes the change, so that each row starts from the same two names.
        LevelPath changed(path);
        if (c.inMessage == nullptr) {
            EXPECT_EQ(0, changed.setNameAt(c.level, "new"));
            EXPECT_STREQ("new", changed.nameAt(c.level));
        } else {
            EXPECT_EQ(-1, changed.setNameAt(c.level, "new"));
            EXPECT_EQ(path, changed);
            // One message is from nameAt and one from setNameAt; the guard is made anew for each
            // row, so nothing carries over.
            EXPECT_EQ((std::vector<int>{115009, 115009}), guard.numbers());
        }
    }
}

TEST_F(LevelPathTest, PushPopAndSetLastAtTheEnds) {
    LevelPath full("/1/2/3/4/5/6");
    EXPECT_EQ(-1, full.push("seven"));
    // The operator answers the path so that it can be chained, so a refusal shows only as the
    // second 115005.
    full += "eight";
    EXPECT_EQ((std::vector<int>{115005, 115005}), numbers());
    EXPECT_NE(-1, String(messageText(0)).index('v'));  // "seven"
    EXPECT_STREQ("/1/2/3/4/5/6", full.text());

    LevelPath empty;
    EXPECT_EQ(-1, empty.pop());
    LevelPath parent = empty.parent();
    // At depth 0 the last name would be at level 0, so this fails as a bad level, with 115009, and
    // not as an empty path, with 115004 as pop and parent do.
    empty.setLast("x");
    EXPECT_EQ((std::vector<int>{115005, 115005, 115004, 115004, 115009}), numbers());
    EXPECT_NE(nullptr, std::strstr(messageText(-1), "Invalid"));
    EXPECT_EQ(0, empty.depth());
    EXPECT_EQ(0, parent.depth());

    // In between, every change is quiet and the names above the depth are
    // not part of the path.
    HandlerGuard quiet;
    LevelPath path;
    EXPECT_EQ(0, path.push("a"));
    (path += "b") += "c";
    path.setLast("C");
    EXPECT_STREQ("/a/b/C", path.text());
    EXPECT_STREQ("/a/b", path.parent().text());
    EXPECT_EQ(0, path.pop());
    // The popped "C" must not count in the comparison, even if its slot still holds it.
    EXPECT_EQ(LevelPath("/a/b"), path);
    path.clear();
    EXPECT_STREQ("", path.text());
    EXPECT_EQ(0, quiet.count());
}

TEST_F(LevelPathTest, PrefixCutsOnlyWhenShorter) {
    LevelPath const path("/a/b");
    struct {
        int n;
        char const *text;
    } cases[] = {{4, "/a/b"}, {2, "/a/b"}, {1, "/a"}, {0, ""}, {-1, ""}, {-2147483647 - 1, ""}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.n);
        LevelPath cut = path.prefix(c.n);
        EXPECT_STREQ(c.text, cut.text());
        EXPECT_LE(0, cut.depth());
        // The cut path is a whole path: it grows again from its depth.
        EXPECT_EQ(0, cut.push("z"));
        EXPECT_STREQ((std::string(c.text) + "/z").c_str(), cut.text());
    }
    EXPECT_STREQ("/a/b", path.text());
    EXPECT_TRUE(numbers().empty());
}

// Bytes compare as unsigned: 0xe9 is 233 and sorts after 'z', 122, where a signed char would make
// it negative and put it first. A path sorts before its own extensions.
TEST_F(LevelPathTest, ComparesTextsByteByByte) {
    struct {
        char const *a;
        char const *b;
        int sign;
    } cases[] = {
        {"", "", 0},          {"/a", "/a", 0},      {"/a", "/b", -1},     {"/a", "/a/b", -1},
        {"/b", "/a/b", 1},    {"", "/", -1},        {"/a/", "/a", 1},     {"/z", "/\xe9", -1},
        {"/A", "/a", -1},     {"x/a", "/a", 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        LevelPath a(String(c.a)), b(String(c.b));
        int order = a.compare(b);
        // Only the sign of the answer is a rule, so it is reduced to -1, 0 or 1; swapping the
        // operands must flip it.
        EXPECT_EQ(c.sign, (order > 0) - (order < 0));
        int back = b.compare(a);
        EXPECT_EQ(-c.sign, (back > 0) - (back < 0));
        EXPECT_EQ(c.sign == 0, a == b);
        EXPECT_EQ(c.sign != 0, a != b);
    }
}

TEST_F(LevelPathTest, CopiesAreIndependent) {
    LevelPath original("/a/b/c");
    LevelPath copy(original);
    copy.setNameAt(2, "B");
    copy.pop();
    LevelPath assigned;
    assigned = original;
    assigned.setLast("C");
    // Assigning a path to itself must keep its names.
    original = original;
    EXPECT_STREQ("/a/b/c", original.text());
    EXPECT_STREQ("/a/B", copy.text());
    EXPECT_STREQ("/a/b/C", assigned.text());

    // The name slots above the depth travel with a copy but stay outside it.
    LevelPath cut = original.prefix(1);
    EXPECT_EQ(-1, cut.setNameAt(2, "x"));
    EXPECT_EQ((std::vector<int>{115009}), numbers());

    LevelPath parsed = (copy = String("/p/q"));
    EXPECT_EQ(LevelPath("/p/q"), copy);
    parsed.push("r");
    EXPECT_STREQ("/p/q", copy.text());
}

TEST_F(LevelPathTest, CastsToItselfOnly) {
    LevelPath path;
    RTTI &base = path;
    EXPECT_TRUE(base._type() == typeid(LevelPath));
    EXPECT_EQ(static_cast<void *>(&path), base._castTo(typeid(LevelPath)));
    EXPECT_EQ(nullptr, base._castTo(typeid(String)));
}

// An empty head or tail still counts as a split. Without the separator the answer is -1, no
// message is raised and both outputs keep their values, which is why they start as "old".
TEST_F(LevelPathTest, SplitsAtTheLastSeparator) {
    struct {
        char const *in;
        char sep;
        int result;
        char const *head;
        char const *tail;
    } cases[] = {
        {"r1:1.2.3", ':', 0, "r1", "1.2.3"},  {"a:b:2", ':', 0, "a:b", "2"},
        {"design.A.B", '.', 0, "design.A", "B"}, {"main.c", '.', 0, "main", "c"},
        {":x", ':', 0, "", "x"},               {"x.", '.', 0, "x", ""},
        {"r1", ':', -1, "old", "old"},         {"", '.', -1, "old", "old"},
        {"a:b", '.', -1, "old", "old"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.in);
        String head("old"), tail("old");
        EXPECT_EQ(c.result, LevelPath::splitLast(c.in, c.sep, head, tail));
        EXPECT_STREQ(c.head, head);
        EXPECT_STREQ(c.tail, tail);
    }
    EXPECT_TRUE(numbers().empty());
}

}  // namespace
