/*
 * Checks that directory entries, listings and the cache of listings find names whatever their
 * case. LocationContents reads a directory once when it is built and answers from its DirEntry
 * list. DirCache keeps one such listing for each directory it is asked about, so its answers date
 * from the first question. Each fixture test works in its own scratch folder, which it fills
 * before the listing is made.
 */
#include "base/directory.h"

#include <gtest/gtest.h>

#include <string>

#include "base/filesys.h"
#include "tests/support/scratchdir.h"
#include "tests/base/shipped_messages.h"
#include "tests/support/handler.h"

namespace {

class DirectoryTest : public HandlerTest {
protected:
    Location dir(std::string const &name = "") const { return Location(scratch_.sys(name).c_str()); }
    ShippedMessages texts_;
    ScratchDir scratch_;
};

}  // namespace

TEST(DirEntry, EqualityAndHashIgnoreCase) {
    EXPECT_TRUE(DirEntry("README.TXT") == DirEntry("readme.txt"));
    EXPECT_FALSE(DirEntry("readme") == DirEntry("readme.txt"));
    // Entries that compare equal must have equal hashes, or a hashed lookup would miss a name
    // spelled in another case.
    EXPECT_EQ(hashDirEntry(DirEntry("ReadMe")), hashDirEntry(DirEntry("README")));
}

TEST_F(DirectoryTest, ContentsFindNamesIgnoringCase) {
    scratch_.write("README.TXT");
    scratch_.write("b");
    scratch_.write("A");
    ASSERT_EQ(0, makeDirectory(dir("Sub")));
    LocationContents contents(dir());
    EXPECT_EQ(4u, contents.entries().count());
    EXPECT_EQ(1, contents.contains(PathName(dir(), "readme", "txt")));
    EXPECT_EQ(1, contents.contains(Location(scratch_.sys("sub").c_str())));
    // The extension belongs to the name, so readme alone does not match README.TXT.
    EXPECT_EQ(0, contents.contains(PathName(dir(), "readme", "")));
    ASSERT_NE(nullptr, contents.entry("readme.txt"));
    EXPECT_STREQ("README.TXT", contents.entry("readme.txt")->name());
    // Sorting, unlike the lookup, heeds case: the upper-case names come first and b is last.
    contents.sort();
    EXPECT_STREQ("A", contents.entries()[0]->name());
    EXPECT_STREQ("README.TXT", contents.entries()[1]->name());
    EXPECT_STREQ("Sub", contents.entries()[2]->name());
    EXPECT_STREQ("b", contents.entries()[3]->name());
    EXPECT_EQ(0, messageCount());
}

TEST_F(DirectoryTest, CaseTwinsPreferTheExactSpelling) {
    scratch_.write("Notes");
    scratch_.write("notes");
    LocationContents contents(dir());
    EXPECT_EQ(2u, contents.entries().count());
    EXPECT_STREQ("Notes", contents.entry("Notes")->name());
    EXPECT_STREQ("notes", contents.entry("notes")->name());
    // This spelling matches neither twin exactly, so either one is an acceptable answer.
    EXPECT_NE(nullptr, contents.entry("NOTES"));
}

TEST_F(DirectoryTest, UnreadableDirectoryGivesEmptyListing) {
    LocationContents contents(dir("none"));
    EXPECT_EQ(0u, contents.entries().count());
    EXPECT_EQ((std::vector<int>{SYSERR}), severities());
}

TEST_F(DirectoryTest, CacheAnswersFromFirstListing) {
    scratch_.write("Config.INI");
    DirCache cache;
    PathName asked(dir(), "config", "ini");
    EXPECT_EQ(1, cache.exists(asked));
    EXPECT_EQ(1, cache.exists(Location(scratch_.sys("CONFIG.ini").c_str())));
    EXPECT_EQ(0, cache.exists(PathName(dir(), "later", "txt")));
    scratch_.write("later.txt");
    EXPECT_EQ(0, cache.exists(PathName(dir(), "later", "txt")));  // never read again
    // Another spelling of the directory finds the same listing.
    Location upper(scratch_.sys().c_str());
    String text(upper.text());
    text.toUpper();
    // Comparing addresses shows that both spellings reach the same stored listing, not two equal
    // ones.
    EXPECT_EQ(&cache.contentsOf(dir()), &cache.contentsOf(Location(text)));
    EXPECT_EQ(1u, cache.count());

    // resolve() swaps the asked spelling for the one on disk, config.ini becoming Config.INI, so
    // that a file system that heeds case can open it. A path without a match comes back unchanged.
    PathName onDisk = cache.resolve(asked);
    EXPECT_STREQ("Config", onDisk.baseName());
    EXPECT_STREQ("INI", onDisk.extension());
    EXPECT_EQ(1, fileExists(onDisk.fullPath()));
    EXPECT_STREQ(PathName(dir(), "none", "x").fullPath(), cache.resolve(PathName(dir(), "none", "x")).fullPath());

    EXPECT_EQ(0, cache.exists(PathName(dir("missing"), "f", "")));
    EXPECT_EQ(0, messageCount());  // reading messages are dropped
}
