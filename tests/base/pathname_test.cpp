/*
 * Checks how Location and PathName take directory and file texts apart, join them and make them
 * absolute, with "\" and "/" both accepted as separators. Most tests walk a table of inputs and
 * expected texts, with SCOPED_TRACE naming the failing row. The results are pure text work except
 * for makeAbsolute(), which depends on the current directory of the process. One fixture therefore
 * reads that directory first, and the last test changes it in a child process.
 */
#include "base/pathname.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/path.h"

TEST(Location, EmptyOrNullTextIsCurrentDirectory) {
    EXPECT_STREQ(".", Location().text());
    EXPECT_STREQ(".", Location(static_cast<char const *>(nullptr)).text());
    EXPECT_STREQ(".", Location("").text());
    // In the list form the null pointer marks the end of the components, so it cannot be left out.
    EXPECT_STREQ("a\\b\\c", Location("a", "b", "c", static_cast<char const *>(nullptr)).text());
}

TEST(Location, IsRelativeKnowsDrivesAndBothSeparators) {
    // A drive letter alone does not make a text absolute. "C:dir" and "C:" depend on the current
    // directory of that drive, while "C:\dir" and "c:/x" start at its root.
    struct { char const *text; int relative; } cases[] = {
        {"C:\\dir", 0}, {"\\dir", 0}, {"/home/ann", 0}, {"c:/x", 0}, {"dir", 1},
        {".\\dir", 1}, {"C:dir", 1}, {".", 1}, {"C:", 1}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.relative, Location(c.text).isRelative());
    }
}

TEST(Location, ParentAndLastComponent) {
    // The split is at the last separator of either kind, and the parent keeps its own separators,
    // as in "a/b\c". Directly below the root both answers are the root separator, and a text
    // without a separator has "." as its parent.
    struct { char const *text; char const *parent; char const *last; } cases[] = {
        {"\\dir", "\\", "\\"}, {"dir", ".", "dir"}, {"a\\b\\c", "a\\b", "c"},
        {"a\\b", "a", "b"},    {"/home/ann", "/home", "ann"}, {"/dir", "/", "/"},
        {"a/b\\c", "a/b", "c"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        Location l(c.text);
        EXPECT_STREQ(c.parent, l.parent().text());
        EXPECT_STREQ(c.last, l.lastComponent().text());
    }
    Location l("a\\b");
    // Positions count from 0, and -1 means that there is no separator.
    EXPECT_EQ(1, l.firstSeparator());
    EXPECT_EQ(1, l.lastSeparator());
    EXPECT_EQ(-1, Location("ab").firstSeparator());
}

TEST(Location, AppendFollowsLeadingCharacter) {
    // The start of the second text decides the join. A plain word gets a "\" before it, a leading
    // separator is used as it is, and a leading dot is dropped, so "./b" brings its own "/". A
    // lone "." adds nothing, while ".." is kept and not resolved.
    struct { char const *a; char const *b; char const *sum; } cases[] = {
        {"a", "b", "a\\b"},  {"a", ".\\b", "a\\b"}, {"a", "\\b", "a\\b"}, {"a", "..", "a\\.."},
        {".", "b", ".\\b"}, {"a", ".", "a"},        {"a", "./b", "a/b"},  {"/x", "/y", "/x/y"}};
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " + " + c.b);
        EXPECT_STREQ(c.sum, (Location(c.a) + Location(c.b)).text());
        Location l(c.a);
        l += Location(c.b);
        EXPECT_STREQ(c.sum, l.text());
    }
    Location self("a");
    // Source and target are the same text here, so the appended part must not be read after the
    // target has begun to change.
    self += self;
    EXPECT_STREQ("a\\a", self.text());
}

class CurrentDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        char buffer[4096];
        // The call returns 0 on failure. A failed ASSERT in SetUp makes gtest skip the test body,
        // so no case runs with an empty cwd_.
        ASSERT_GT(win::GetCurrentDirectoryA(sizeof buffer, buffer), 0u);
        cwd_ = buffer;
    }
    std::string cwd_;
};

TEST_F(CurrentDirectory, MakeAbsolutePrefixesRelativeTexts) {
    // The expected texts are std::string because they are put together from cwd_ at run time. ".."
    // is only joined on, not resolved.
    struct { char const *text; std::string absolute; } cases[] = {
        {".", cwd_}, {".\\x", cwd_ + "\\x"}, {"x", cwd_ + "\\x"}, {"..\\x", cwd_ + "\\..\\x"},
        {"C:\\abs", "C:\\abs"}, {"/abs", "/abs"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        Location l(c.text);
        EXPECT_EQ(0, l.makeAbsolute());
        EXPECT_EQ(c.absolute, std::string(l.text()));
    }
    PathName p("f.txt");
    EXPECT_EQ(0, p.makeAbsolute());
    EXPECT_EQ(cwd_ + "\\f.txt", std::string(p.fullPath()));
}

TEST(PathName, SplitsFullText) {
    // The extension follows the last dot of the last component, so the dot in "a.b\c" belongs to
    // the directory. A dot at the very end stays with the base name, and ".profile" is all
    // extension with an empty base.
    struct { char const *text; char const *dir; char const *base; char const *ext; } cases[] = {
        {"C:\\x\\y.tar.gz", "C:\\x", "y.tar", "gz"},
        {"\\file", "\\", "file", ""},
        {"file.", ".", "file.", ""},
        {".profile", ".", "", "profile"},
        {"C:\\x\\", "C:\\x", "", ""},
        {"/home/ann/my.env", "/home/ann", "my", "env"},
        {"/my.env", "/", "my", "env"},
        {"a.b\\c", "a.b", "c", ""},
        {"", ".", "", ""}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        PathName p(c.text);
        EXPECT_STREQ(c.dir, p.directory().text());
        EXPECT_STREQ(c.base, p.baseName());
        EXPECT_STREQ(c.ext, p.extension());
        // A path made from one text gives that text back unchanged: "file." does not become
        // ".\file.".
        EXPECT_STREQ(c.text, p.fullPath());
    }
    PathName null(static_cast<char const *>(nullptr));
    EXPECT_STREQ("", null.fullPath());
}

TEST(PathName, BuildsFullTextFromParts) {
    // A root directory already ends in its separator, so none is added: "\" and "f" give "\f". An
    // empty extension brings no dot, and an empty base leaves just the directory.
    struct { char const *dir; char const *base; char const *ext; char const *full; char const *noExt; } cases[] = {
        {"\\", "f", "c", "\\f.c", "\\f"}, {"d", "f", "", "d\\f", "d\\f"}, {"d", "", "", "d", "d"},
        {".", "a", "txt", ".\\a.txt", ".\\a"}, {"/", "f", "c", "/f.c", "/f"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.full);
        PathName p(Location(c.dir), c.base, c.ext);
        EXPECT_STREQ(c.full, p.fullPath());
        EXPECT_STREQ(c.noExt, p.pathWithoutExtension());
    }
    EXPECT_STREQ("a.txt", PathName("a.txt").fullPath());
    // Built from parts, the path has "." as its directory and shows it, unlike the same name given
    // as one text.
    EXPECT_STREQ(".\\a.txt", PathName(String("a"), String("txt")).fullPath());
}

TEST(PathName, ListConstructor) {
    char const *const end = nullptr;
    EXPECT_STREQ(".\\f.txt", PathName("f", "txt", end).fullPath());
    EXPECT_STREQ("d\\f.txt", PathName("d", "f", "txt", end).fullPath());
    // The last two texts before the null are base name and extension. What comes before them is
    // joined as the directory, here "d", "e" and ".\g" to "d\e\g".
    EXPECT_STREQ("d\\e\\g\\f.txt", PathName("d", "e", ".\\g", "f", "txt", end).fullPath());
}

TEST(PathName, FileNameAndSharedTexts) {
    PathName noExt(Location("d"), "f", "");
    EXPECT_STREQ("f", noExt.fileName());
    PathName withExt("d\\g.txt");
    EXPECT_STREQ("g.txt", withExt.fileName());
    // One shared text: the next call from any path replaces the answer.
    String const &shared = noExt.fileName();
    withExt.fileName();
    EXPECT_STREQ("g.txt", shared);
}

TEST(PathName, ChangesDropTheCache) {
    PathName p("dir\\a.txt");
    EXPECT_STREQ("dir\\a.txt", p.fullPath());
    // The full text was just asked for and is held by now, so the change has to discard it or the
    // old extension would come back.
    p.setExtension("doc");
    EXPECT_STREQ("dir\\a.doc", p.fullPath());

    PathName fromText("x.txt");
    PathName copy(fromText);
    EXPECT_STREQ(".\\x.txt", copy.fullPath());  // the cache is not copied
    PathName assigned;
    assigned = fromText;
    EXPECT_STREQ(".\\x.txt", assigned.fullPath());
    // Assigning a path to itself must keep its parts.
    assigned = assigned;
    EXPECT_STREQ(".\\x.txt", assigned.fullPath());
}

TEST(PathName, HashIgnoresCase) {
    EXPECT_EQ(PathName("C:\\Dir\\File.TXT").hash(), PathName("c:\\dir\\file.txt").hash());
    // Different paths may share a hash in general. This pair only shows that the extension takes
    // part in it.
    EXPECT_NE(PathName("a\\b.c").hash(), PathName("a\\b.d").hash());
}

// At the root the current directory already ends in its separator, and no
// second one is put after it: "\\x" would name a network share.
TEST(LocationDeathTest, MakeAbsoluteAtTheRoot) {
    struct { char const *text, *absolute; } cases[] = {
        {".", "\\"}, {".\\x", "\\x"}, {"x", "\\x"}, {"..\\x", "\\..\\x"}, {"a\\b", "\\a\\b"}, {"\\y", "\\y"}};
    // The child exits with 0 only if the directory change, makeAbsolute() and the comparison all
    // succeed. On a mismatch it prints the text it got, which then appears in the failure report.
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        // In a child: the test process keeps its own current directory.
        EXPECT_EXIT(
            {
                Location l(c.text);
                bool ok = win::SetCurrentDirectoryA("/") && l.makeAbsolute() == 0 &&
                          std::strcmp(c.absolute, l.text()) == 0;
                std::fprintf(stderr, "%s", ok ? "" : static_cast<char const *>(l.text()));
                std::exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "^$");
    }
}
