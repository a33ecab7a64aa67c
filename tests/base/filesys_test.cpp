/*
 * Runs the file operations against real files in a scratch folder and checks three things after
 * each: the returned value, the numbers of the messages raised and what is left on disk. Failures
 * mostly return -1 and report the system's error number first, then the module's own message, so
 * the order within numbers() matters. Messages pile up in the handler, which is why many tests
 * clear it between steps. The later tests cover files that are written beside their target and
 * then put in its place, scratch files reached through their own descriptor, and their removal
 * when a signal ends the process.
 */
#include "base/filesys.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "base/filestat.h"
#include "base/msgids.h"
#include "base/msgmodule.h"
#include "base/string.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/procenv.h"
#include "tests/support/scratchdir.h"
#include "tests/base/shipped_messages.h"
#include "tests/support/handler.h"
#include "tests/support/unprivileged.h"

namespace {

class FileSysTest : public HandlerTest {
protected:
    PathName file(std::string const &name) const { return PathName(scratch_.sys(name).c_str()); }
    Location dir(std::string const &name = "") const { return Location(scratch_.sys(name).c_str()); }
    // The status is that of the name itself, so a link is not followed. For a missing file the
    // result is -1, which has all bits set, so a check that the write bit is clear fails instead
    // of passing by accident.
    int modeOf(std::string const &name) const {
        win::FileInfo info;
        return win::_lstat(scratch_.sys(name).c_str(), &info) == 0 ? int(info.mode & 0777) : -1;
    }
    // This goes through readTextFile, so CR LF pairs arrive as LF, a failed read leaves its
    // messages in the handler, and text behind a zero byte is cut off. Use scratch_.read() where
    // the check must not depend on the code being tested.
    std::string read(std::string const &name) const {
        String text;
        readTextFile(file(name), text);
        return text.chars();
    }
    int lastNumber() const { return numbers().empty() ? 0 : numbers().back(); }
    // The name is relative to the scratch folder, the target is taken as given. A failed assertion
    // leaves this helper alone, and the calling test carries on.
    void link(std::string const &target, std::string const &name) const {
        ASSERT_EQ(0, std::system(("ln -s '" + target + "' '" + scratch_.native() + "/" + name + "'").c_str()));
    }
    ShippedMessages texts_;
    ScratchDir scratch_;
};

}  // namespace

TEST_F(FileSysTest, RemoveFileFlags) {
    // Either ignore flag turns a missing file into a silent success, while force alone does not.
    // The 2 is ENOENT, reported ahead of the module's message.
    struct { int ignoreMissing, ignoreErrors, force, result; std::vector<int> numbers; } cases[] = {
        {1, 0, 0, 0, {}}, {0, 1, 0, 0, {}}, {1, 0, 1, 0, {}}, {0, 0, 0, -1, {2, FS_MSG_NO_REMOVE}},
        {0, 0, 1, -1, {2, FS_MSG_NO_REMOVE}}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.ignoreMissing * 100 + c.ignoreErrors * 10 + c.force);
        handler().clear();
        EXPECT_EQ(c.result, removeFile(file("missing"), c.ignoreMissing, c.ignoreErrors, c.force));
        EXPECT_EQ(c.numbers, numbers());
    }
    // The handler still holds the last case, force without an ignore flag, whose first message is
    // the system error.
    EXPECT_EQ(SYSERR, severities().front());
}

TEST_F(FileSysTest, ReadOnlyFileNeedsForce) {
    scratch_.write("ro.txt");
    ASSERT_EQ(0, makeReadOnly(file("ro.txt")));
    EXPECT_EQ(0, modeOf("ro.txt") & 0200);
    // POSIX asks for write permission on the folder, not on the file, before a file is removed.
    // The refusal therefore comes from this code's own rule for read-only files, and force is what
    // lifts it.
    EXPECT_EQ(-1, removeFile(file("ro.txt")));
    EXPECT_EQ(FS_MSG_NO_REMOVE, lastNumber());
    EXPECT_TRUE(scratch_.exists("ro.txt"));
    handler().clear();
    EXPECT_EQ(0, removeFile(file("ro.txt"), 0, 0, 1));
    EXPECT_EQ(0, messageCount());
    EXPECT_FALSE(scratch_.exists("ro.txt"));
}

TEST_F(FileSysTest, RemoveTreeWithForceTakesEverything) {
    ASSERT_EQ(0, makeDirectoryPath(dir("t\\sub\\deeper")));
    scratch_.write("t/ro.txt");
    scratch_.write("t/sub/deeper/f");
    ASSERT_EQ(0, makeReadOnly(file("t\\ro.txt")));
    // The folder is made read-only last, after its contents exist. Without write permission on sub
    // an ordinary user cannot remove deeper from it, so force has to restore the permission before
    // it goes down.
    ASSERT_EQ(0, makeReadOnly(dir("t\\sub")));
    EXPECT_EQ(-1, removeTree(dir("t")));
    // This says no more than that the top folder is still there. How much of its contents a failed
    // walk has already removed is not promised.
    EXPECT_TRUE(scratch_.exists("t"));
    handler().clear();
    EXPECT_EQ(0, removeTree(dir("t"), 0, 0, 1));
    EXPECT_EQ(0, messageCount());
    EXPECT_FALSE(scratch_.exists("t"));
}

TEST_F(FileSysTest, RemoveTreeNeverFollowsLinks) {
    ASSERT_EQ(0, makeDirectory(dir("outside")));
    scratch_.write("outside/keep.txt");
    // Being read-only, the file gives force something to change: a walk that followed a link would
    // have to set the write bit before removing the file.
    ASSERT_EQ(0, makeReadOnly(file("outside\\keep.txt")));
    ASSERT_EQ(0, makeDirectory(dir("t")));
    link(scratch_.native() + "/outside", "t/dirlink");
    link(scratch_.native() + "/outside/keep.txt", "t/filelink");
    EXPECT_EQ(0, removeTree(dir("t"), 0, 0, 1));
    EXPECT_FALSE(scratch_.exists("t"));
    EXPECT_TRUE(scratch_.exists("outside/keep.txt"));
    EXPECT_EQ(0, modeOf("outside/keep.txt") & 0200);  // force did not reach it

    // A link given as the tree itself is not walked either.
    link(scratch_.native() + "/outside", "toplink");
    EXPECT_EQ(-1, removeTree(dir("toplink")));
    EXPECT_EQ(FS_MSG_NO_DIR_READ, lastNumber());
    EXPECT_TRUE(scratch_.exists("outside/keep.txt"));
}

// Opening a tree that is missing is forgiven by ignore-errors alone;
// ignore-missing covers the removals of the walk, as for a single folder.
TEST_F(FileSysTest, RemoveTreeMissing) {
    struct { int ignoreMissing, ignoreErrors, force, result; std::vector<int> numbers; } cases[] = {
        {0, 0, 0, -1, {ENOENT, FS_MSG_NO_DIR_READ}},
        {1, 0, 0, -1, {ENOENT, FS_MSG_NO_DIR_READ}},
        {1, 0, 1, -1, {ENOENT, FS_MSG_NO_DIR_READ}},
        {0, 1, 0, 0, {}},
        {1, 1, 1, 0, {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ignoreMissing << c.ignoreErrors << c.force);
        handler().clear();
        EXPECT_EQ(c.result, removeTree(dir("none"), c.ignoreMissing, c.ignoreErrors, c.force));
        EXPECT_EQ(c.numbers, numbers());
    }
    handler().clear();
    // For a single folder ignore-missing is enough, whereas removeTree above still fails with it
    // because the tree cannot be opened.
    EXPECT_EQ(0, removeDirectory(dir("none"), 1));
    EXPECT_EQ(-1, removeDirectory(dir("none")));
    EXPECT_EQ(FS_MSG_NO_RMDIR, lastNumber());
}

// An entry whose status cannot be read: its name holds a "\", which this
// system takes for a separator, so the path made of it leads nowhere.
TEST_F(FileSysTest, RemoveTreeEntryWithoutStatus) {
    for (int ignoreErrors : {0, 1}) {
        SCOPED_TRACE(ignoreErrors);
        handler().clear();
        scratch_.write("t/a");
        scratch_.write("t/sub/b");
        // The file is made through its native name, where the backslash is an ordinary character.
        // The library turns the same name into t/odd/name, which does not exist, hence the ENOENT
        // below.
        std::string odd = scratch_.native() + "/t/odd\\name";
        FILE *f = std::fopen(odd.c_str(), "w");
        ASSERT_NE(nullptr, f);
        std::fclose(f);

        // A directory gives its entries in no fixed order, so it is open whether a and sub were
        // removed before the walk stopped. This branch therefore checks the messages and not the
        // remaining files.
        if (!ignoreErrors) {
            EXPECT_EQ(-1, removeTree(dir("t")));
            EXPECT_EQ((std::vector<int>{ENOENT, FS_MSG_NO_STATUS}), numbers());
            EXPECT_NE(nullptr, std::strstr(messageText(-1), "odd"));
        } else {
            // Passed over: everything else goes, the folder holding it stays.
            EXPECT_EQ(0, removeTree(dir("t"), 0, 1, 0));
            EXPECT_EQ(0, messageCount());
            EXPECT_FALSE(scratch_.exists("t/a"));
            EXPECT_FALSE(scratch_.exists("t/sub"));
        }
        EXPECT_EQ(0, ::access(odd.c_str(), F_OK)) << "a name that cannot be reached is never removed";
        // Native removal is needed here as well. Once the odd name is gone, removeTree can clear
        // the rest and the next pass starts from nothing.
        std::remove(odd.c_str());
        removeTree(dir("t"));
    }
}

TEST_F(FileSysTest, MakeDirectoryPathCreatesMissingParents) {
    ASSERT_EQ(0, makeDirectory(dir("a")));
    EXPECT_EQ(0, makeDirectoryPath(dir("a\\b\\c")));
    EXPECT_TRUE(scratch_.exists("a/b/c"));
    // The drive letter is dropped when the path is mapped to this system, so the folders appear in
    // the scratch folder as they would without it.
    EXPECT_EQ(0, makeDirectoryPath(Location(("C:" + scratch_.sys("x\\y")).c_str())));
    EXPECT_TRUE(scratch_.exists("x/y"));
    EXPECT_EQ(0, messageCount());

    scratch_.write("plain");
    // plain is a file, so nothing can be made below it. The system error is reported once, but the
    // module's message follows twice.
    EXPECT_EQ(-1, makeDirectoryPath(dir("plain\\c")));
    EXPECT_EQ((std::vector<int>{20, FS_MSG_NO_MKDIR, FS_MSG_NO_MKDIR}), numbers());  // ENOTDIR
    handler().clear();
    // An existing folder is an error for makeDirectory, while makeDirectoryPath above accepted the
    // same folder as a parent.
    EXPECT_EQ(-1, makeDirectory(dir("a")));
    EXPECT_EQ(FS_MSG_NO_MKDIR, lastNumber());
}

// A parent that cannot be written stops the path with 11023 naming it, and
// the folder asked for gets 11022; nothing below the parent is made.
TEST_F(FileSysTest, MakeDirectoryPathUnderAFolderThatCannotBeWritten) {
    ASSERT_EQ(0, makeDirectory(dir("ro")));
    ASSERT_EQ(0, changeMode(dir("ro"), 0555));
    // The texts are read before the privileges go: the checkout may sit in
    // a folder the unprivileged user cannot read, such as root's home.
    ASSERT_EQ(0, MessageModule::find(FS_MSG_NO_MKDIR / 1000)->status());
    // The body runs in a child process, so giving up privileges does not affect the later tests.
    // Messages raised there stay in the child, so the checks are made inside it: an empty string
    // means success, any other text says what went wrong.
    EXPECT_EXIT(runUnprivileged([&] {
                    int result = makeDirectoryPath(dir("ro\\new\\deeper"));
                    std::vector<int> expected{EACCES, FS_MSG_PARENT_READ_ONLY, FS_MSG_NO_MKDIR};
                    if (result != -1 || numbers() != expected)
                        return std::string("result and messages wrong: ") + std::to_string(result) + " " +
                               std::to_string(messageCount());
                    if (!std::strstr(messageText(1), "ro") || std::strstr(messageText(1), "new"))
                        return std::string("11023 names the parent: ") + messageText(1).chars();
                    if (!std::strstr(messageText(2), "deeper"))
                        return std::string("11022 names the folder: ") + messageText(2).chars();
                    if (scratch_.exists("ro/new"))
                        return std::string("made below the parent");
                    return std::string();
                }),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(FileSysTest, ModesOfMissingPaths) {
    EXPECT_EQ(-1, fileMode(file("gone.txt")));
    EXPECT_EQ(-1, fileMode(dir("gone")));
    EXPECT_EQ(-1, makeWritable(file("gone.txt")));
    // The type of the argument chooses the message: a PathName is reported as a missing file, a
    // Location as a missing directory. No system error number precedes them.
    EXPECT_EQ((std::vector<int>{FS_MSG_NO_FILE, FS_MSG_NO_DIRECTORY, FS_MSG_NO_FILE}), numbers());
    scratch_.write("f");
    ASSERT_EQ(0, changeMode(file("f"), 0640));
    EXPECT_EQ(0640, fileMode(file("f")));
    // The owner's write bit goes and comes back, 0640 to 0440 and again to 0640, and the other
    // bits stay.
    EXPECT_EQ(0, makeReadOnly(file("f")));
    EXPECT_EQ(0440, fileMode(file("f")));
    EXPECT_EQ(0, makeWritable(file("f")));
    EXPECT_EQ(0640, fileMode(file("f")));
    handler().clear();
    EXPECT_EQ(-1, changeMode(file("gone"), 0600));
    EXPECT_EQ(FS_MSG_NO_CHMOD, lastNumber());
}

TEST_F(FileSysTest, CopyFile) {
    std::string data;
    // Ten thousand bytes need several reads, and the running alphabet shows a piece that is lost
    // or out of place.
    for (int i = 0; i < 10000; ++i) data += char('a' + i % 26);
    scratch_.write("src.bin", data);
    EXPECT_EQ(0, copyFile(file("src.bin"), file("dst.bin")));
    EXPECT_EQ(data, read("dst.bin"));
    ASSERT_EQ(0, makeDirectory(dir("into")));
    // With a folder as the destination the copy keeps the source's file name.
    EXPECT_EQ(0, copyFile(file("src.bin"), dir("into")));
    EXPECT_EQ(data, read("into/src.bin"));
    EXPECT_EQ(0, messageCount());

    EXPECT_EQ(-1, copyFile(file("nothing"), file("target")));
    EXPECT_EQ((std::vector<int>{2, FS_MSG_NO_READ_OPEN, FS_MSG_NO_COPY}), numbers());
    // The failed copy must not leave an empty target behind.
    EXPECT_FALSE(scratch_.exists("target"));

    handler().clear();
    EXPECT_EQ(-1, copyFile(file("src.bin"), file("no\\such\\dir")));
    EXPECT_EQ((std::vector<int>{2, FS_MSG_NO_WRITE_OPEN, FS_MSG_NO_COPY}), numbers());

    // Onto itself, by another spelling: refused, the data stays.
    handler().clear();
    // The two spellings name one file. Opening the destination for writing would empty the source
    // before it was read, so the copy has to notice this first. As no system call failed, the copy
    // message stands alone.
    EXPECT_EQ(-1, copyFile(file("src.bin"), file("into\\..\\src.bin")));
    EXPECT_EQ((std::vector<int>{FS_MSG_NO_COPY}), numbers());
    EXPECT_EQ(data, read("src.bin"));
}

TEST_F(FileSysTest, MoveNeverReplaces) {
    scratch_.write("a", "A");
    scratch_.write("b", "B");
    // A plain POSIX rename would replace b without a word, so the refusal has to be made by
    // moveFile.
    EXPECT_EQ(-1, moveFile(file("a"), file("b")));
    EXPECT_EQ(FS_MSG_NO_MOVE, lastNumber());
    EXPECT_EQ("A", read("a"));
    EXPECT_EQ("B", read("b"));
    EXPECT_EQ(0, moveFile(file("a"), file("c")));
    EXPECT_EQ("A", read("c"));

    ASSERT_EQ(0, makeDirectory(dir("d1")));
    ASSERT_EQ(0, makeDirectory(dir("d2")));
    handler().clear();
    // d2 is empty, and POSIX lets a rename replace an empty directory. This case would succeed
    // without a check of its own.
    EXPECT_EQ(-1, moveDirectory(dir("d1"), dir("d2")));
    EXPECT_EQ(FS_MSG_NO_DIR_MOVE, lastNumber());
    EXPECT_EQ(0, moveDirectory(dir("d1"), dir("d3")));
    EXPECT_TRUE(scratch_.exists("d3"));
}

TEST_F(FileSysTest, TextFilesRoundTrip) {
    // At 5000 characters the line is longer than one 2047-character piece of the reader, so it has
    // to be joined from several without a break.
    std::string longLine(5000, 'x');
    struct { char const *name; std::string text; } cases[] = {
        {"empty", ""}, {"lines", "one\ntwo\n\nthree"}, {"long", longLine + "\n" + longLine}, {"nl", "\n\n"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(0, writeTextFile(file(c.name), String(c.text.c_str())));
        String back("stale");
        EXPECT_EQ(0, readTextFile(file(c.name), back));
        EXPECT_EQ(c.text, back.chars());
    }
    String text("stale");
    EXPECT_EQ(-1, readTextFile(file("none"), text));
    // A failed read empties the string as well, so a caller does not mistake old contents for the
    // file's.
    EXPECT_STREQ("", text);
    EXPECT_EQ(FS_MSG_NO_READ_OPEN, lastNumber());
    EXPECT_EQ(-1, writeTextFile(file("no\\dir\\f"), "x"));
    EXPECT_EQ(FS_MSG_NO_WRITE_OPEN, lastNumber());
}

// Read as text: a CR goes only where a LF follows it, also when the pair
// falls across two of the reader's pieces.
TEST_F(FileSysTest, ReadTextFileDropsTheCrOfCrLf) {
    // With 2046 letters the CR is character 2047, the last of the first piece, and the LF opens
    // the second. The reader has to hold the CR back until it has seen what follows.
    std::string edge(2046, 'x');  // the CR ends the first piece of 2047
    struct { char const *name; std::string bytes, text; } cases[] = {
        {"pairs", "a\r\nb\r\n", "a\nb\n"},
        {"lone CR", "a\rb", "a\rb"},
        {"CR at the end", "a\r", "a\r"},
        {"CR CR LF", "a\r\r\n", "a\r\n"},
        {"pair across pieces", edge + "\r\n" + "z", edge + "\n" + "z"},
        {"CR alone across pieces", edge + "\ry", edge + "\ry"},
        {"CR ends the file at a piece end", edge + "\r", edge + "\r"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        scratch_.write("crlf", c.bytes);
        String text;
        EXPECT_EQ(0, readTextFile(file("crlf"), text));
        // The text is built with its length, so a stray zero byte or a wrong count shows up, which
        // chars() alone would hide.
        EXPECT_EQ(c.text, std::string(text.chars(), text.length()));
    }
}

TEST_F(FileSysTest, CreateTouchAndExistence) {
    scratch_.write("full", "content");
    // Creating a file that exists empties it, whereas touching it needs the file to be there
    // already and fails below when it is not.
    EXPECT_EQ(0, createFile(file("full")));
    EXPECT_EQ("", read("full"));
    EXPECT_EQ(0, touchFile(file("full")));
    EXPECT_EQ(1, fileExists(file("full").fullPath()));
    EXPECT_EQ(0, fileExists(file("none").fullPath()));
    // A path that leads through a plain file counts as not existing and raises no message.
    EXPECT_EQ(0, fileExists(file("full\\below").fullPath()));
    EXPECT_EQ(0, messageCount());
    EXPECT_EQ(-1, touchFile(file("none")));
    EXPECT_EQ(FS_MSG_NO_TOUCH, lastNumber());
    EXPECT_EQ(-1, createFile(file("no\\dir\\f")));
    EXPECT_EQ(FS_MSG_NO_WRITE_OPEN, lastNumber());
}

TEST_F(FileSysTest, MakeTempFileCreatesEmptyFile) {
    PathName made = makeTempFile();
    // An empty name is how makeTempFile reports failure, so the checks that follow would mean
    // nothing.
    ASSERT_STRNE("", made.baseName());
    EXPECT_STREQ("tmp", made.extension());
    FileStatus status(made);
    EXPECT_EQ(1, status.exists());
    EXPECT_EQ(0, status.size());
    PathName other = makeTempFile();
    EXPECT_STRNE(made.fullPath(), other.fullPath());
    EXPECT_EQ(0, removeFile(made));
    EXPECT_EQ(0, removeFile(other));
}

// A scratch file is written and read back only through the descriptor of
// its exclusive creation: a name swapped for a link meanwhile leads
// nowhere, and the written file is the one created (no second file takes
// its place), so a folder shared with others cannot steer the bytes.
TEST_F(FileSysTest, ScratchFilesAreWrittenAndReadThroughTheirOwnDescriptor) {
    scratch_.write("source", "server bytes");
    // Both ways of filling a scratch file are tried, each with the name intact and with the name
    // swapped, four runs in all.
    for (bool copy : {false, true})
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(copy ? "copyFile" : "writeInPlace");
        SCOPED_TRACE(swapped ? "name swapped for a link" : "name kept");
        handler().clear();
        scratch_.write("victim", "the user's own");
        PathName made = makeTempFile();
        ASSERT_STRNE("", made.baseName());
        std::string const native = platform::nativePath(made.fullPath());
        struct stat before;
        ASSERT_EQ(0, ::lstat(native.c_str(), &before));
        // The swap comes after creation and before writing. A write that opened the name again
        // would follow the link and land in victim.
        if (swapped) {
            ASSERT_EQ(0, ::unlink(native.c_str()));
            ASSERT_EQ(0, ::symlink(scratch_.path("victim").c_str(), native.c_str()));
        }
        int result = copy ? copyFile(file("source"), made)
                          : writeInPlace(made, "w", 1, FS_MSG_NO_WRITE_OPEN, [](FILE *out, PathName const &) {
                                std::fputs("server bytes", out);
                                return std::fclose(out) == 0 ? 0 : -1;
                            });
        EXPECT_EQ(0, result);
        EXPECT_EQ("the user's own", scratch_.read("victim"));
        String text;
        // Reading also goes through the kept descriptor, so the bytes come back even though the
        // name now leads to victim.
        EXPECT_EQ(0, readTextFile(made, text));
        EXPECT_STREQ("server bytes", text);
        struct stat after;
        ASSERT_EQ(0, ::lstat(native.c_str(), &after));
        // With the name kept, an equal inode number proves that the created file itself was
        // filled. With the name swapped, lstat sees the link, whose number differs because the
        // open descriptor keeps the old inode in use.
        EXPECT_EQ(before.st_ino == after.st_ino, !swapped);
        if (!swapped) {
            EXPECT_EQ(12, after.st_size);
        }
        EXPECT_EQ(std::vector<int>(), numbers());
        // Removing the file takes away whatever holds the name, here possibly the link, and not
        // what the link points to.
        EXPECT_EQ(0, removeFile(made));
        EXPECT_NE(0, ::access(native.c_str(), F_OK));
        EXPECT_EQ("the user's own", scratch_.read("victim"));
    }
}

// Written once through its descriptor, a scratch file written again goes
// the usual way, beside it and then in its place, and is read as written.
TEST_F(FileSysTest, ScratchFileWrittenTwiceReadsTheLastContents) {
    PathName made = makeTempFile();
    ASSERT_STRNE("", made.baseName());
    // The second text is the shorter one, so leftovers of the first would show if the file were
    // overwritten without being replaced.
    for (char const *contents : {"first and longer", "second"}) {
        EXPECT_EQ(0, writeInPlace(made, "w", 1, FS_MSG_NO_WRITE_OPEN, [&](FILE *out, PathName const &) {
                      std::fputs(contents, out);
                      return std::fclose(out) == 0 ? 0 : -1;
                  }));
        String text;
        EXPECT_EQ(0, readTextFile(made, text));
        EXPECT_STREQ(contents, text);
    }
    EXPECT_EQ(0, removeFile(made));
    EXPECT_EQ(std::vector<int>(), numbers());
}

TEST_F(FileSysTest, StatusAndOwner) {
    FileStatus missing(file("none"));
    // valid() says that the question could be answered, exists() what the answer was. A missing
    // file is a valid answer.
    EXPECT_EQ(1, missing.valid());
    EXPECT_EQ(0, missing.exists());
    EXPECT_EQ(FileStatus::UNDETERMINED, missing.type());

    scratch_.write("f", "12345");
    ASSERT_EQ(0, changeMode(file("f"), 0750));
    FileStatus regular(file("f"));
    EXPECT_EQ(1, regular.valid());
    EXPECT_EQ(FileStatus::REGULAR, regular.type());
    EXPECT_EQ(5, regular.size());
    EXPECT_EQ(0750, regular.mode());
    EXPECT_EQ(1, regular.ownerRead());
    EXPECT_EQ(1, regular.ownerWrite());
    EXPECT_EQ(1, regular.ownerExecute());
    EXPECT_EQ(1, regular.otherWrite());
    EXPECT_TRUE(regular.modified().isSet());

    struct passwd const *account = getpwuid(geteuid());  // the file's owner is us
    char const *user = account ? account->pw_name : nullptr;
    String owner = fileOwner(file("f").fullPath());
    EXPECT_FALSE(owner.isEmpty());
    if (user) {
        // fileOwner gives the name in lower case, so the account name is lowered before the
        // comparison.
        String lowered(user);
        lowered.toLower();
        EXPECT_STREQ(lowered, owner);
    }
    FileStatus directory(dir());
    EXPECT_EQ(FileStatus::DIRECTORY, directory.type());
    EXPECT_EQ(0, directory.size());
    // Filled again for a missing path, nothing of the directory stays.
    directory.fill(file("none").fullPath());
    EXPECT_EQ(0, directory.exists());
    EXPECT_EQ(FileStatus::UNDETERMINED, directory.type());
    EXPECT_EQ(0, directory.mode());
    EXPECT_FALSE(directory.modified().isSet());
    EXPECT_EQ(0, messageCount());
    EXPECT_TRUE(fileOwner(file("none").fullPath()).isEmpty());
    EXPECT_EQ(FS_MSG_NO_FILE, lastNumber());
}

TEST_F(FileSysTest, ListDirectory) {
    scratch_.write("a");
    scratch_.write("B");
    scratch_.write("_c");
    CList<String> names;
    // An entry from before the call must be gone afterwards: the listing replaces the contents and
    // does not add to them.
    names.append(new String("old"));
    EXPECT_EQ(0, listDirectory(dir(), names, 1));
    ASSERT_EQ(3u, names.count());
    // The order follows the character codes, B (66), underscore (95), a (97), not the alphabet.
    EXPECT_STREQ("B", *names[0]);
    EXPECT_STREQ("_c", *names[1]);
    EXPECT_STREQ("a", *names[2]);
    EXPECT_EQ(-1, listDirectory(dir("none"), names, 1));
    EXPECT_EQ((std::vector<int>{FS_MSG_NO_DIR_READ}), numbers());
    // A listing that fails leaves the earlier names in place, unlike readTextFile, which clears
    // its result.
    EXPECT_EQ(3u, names.count());
    // The list holds pointers to allocated strings, which have to be freed explicitly.
    names.destroyAll();
}

namespace {

// Points TMP, where scratch files are made, at a folder while it lives, and
// puts back what it was.
class TempFolderAt {
public:
    // The call returns the length of the value, or the size it would need when the buffer is too
    // small. A result below the buffer's size therefore means that the whole value was saved, and
    // TMP is changed only then.
    explicit TempFolderAt(std::string const &folder)
        : had_(win::GetEnvironmentVariableA("TMP", saved_, sizeof saved_)),
          set_(had_ < sizeof saved_ && win::SetEnvironmentVariableA("TMP", folder.c_str())) {}
    ~TempFolderAt() {
        // A length of 0 stands for a variable that was not set, and passing null removes it again.
        // If the constructor did not change TMP, there is nothing to put back.
        if (set_)
            win::SetEnvironmentVariableA("TMP", had_ > 0 ? saved_ : nullptr);
    }
    // A copy would restore TMP a second time, possibly after someone else had set it.
    TempFolderAt(TempFolderAt const &) = delete;
    TempFolderAt &operator=(TempFolderAt const &) = delete;

    // The old value was kept whole and TMP now names the folder.
    bool ok() const { return set_; }

private:
    // This buffer must stay declared before had_. Members are initialized in the order of
    // declaration, and had_'s initializer fills the buffer, which a later initialization would
    // wipe.
    char saved_[4096] = "";
    win::DWORD had_;
    bool set_;
};

}  // namespace

// The target changes only when the writer finished; the new file takes
// the target's mode when asked, and nothing else stays in the folder.
TEST_F(FileSysTest, WriteInPlaceReplacesTheTargetOnlyWhenTheWriterFinished) {
    // The mask can be read only by setting it, so a throwaway value goes in and the next call puts
    // the real one back. With a mask of 022 a new file gets 0666 & ~022, which is 0644.
    mode_t mask = ::umask(022);
    ::umask(mask);
    struct {
        char const *name;
        bool existed;
        int keepMode;
        int writerAnswer;
    } const cases[] = {
        {"finished, mode kept", true, 1, 0},     {"finished, mode of a new file", true, 0, 0},
        {"finished, no target before", false, 1, 0}, {"writer failed", true, 1, -1},
        {"writer failed, no target before", false, 1, -1},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        ::unlink(scratch_.path("target").c_str());
        if (c.existed) {
            scratch_.write("target", "old");
            // A mode with execute bits cannot result from creating a plain file, so finding 0751
            // later proves that it was taken from the old target.
            ASSERT_EQ(0, ::chmod(scratch_.path("target").c_str(), 0751));
        }
        std::string madeName;
        int result = writeInPlace(file("target"), "w", c.keepMode, FS_MSG_NO_WRITE_OPEN,
                                  [&](FILE *out, PathName const &made) {
                                      madeName = made.fullPath();
                                      std::fputs("new", out);
                                      std::fclose(out);
                                      return c.writerAnswer;
                                  });
        EXPECT_EQ(c.writerAnswer, result);
        // A writer that fails is not reported by writeInPlace. Saying what went wrong is left to
        // the writer.
        EXPECT_EQ(std::vector<int>(), numbers());
        // The new file has to be made in the target's folder, since a rename puts it in place in
        // one step only within one file system.
        EXPECT_NE(std::string::npos, madeName.find(scratch_.sys("w")));  // beside the target
        bool replaced = c.writerAnswer == 0;
        EXPECT_EQ(replaced || c.existed, scratch_.exists("target"));
        if (replaced || c.existed) {
            EXPECT_EQ(replaced ? "new" : "old", scratch_.read("target"));
        }
        if (replaced) {
            EXPECT_EQ(c.existed && c.keepMode ? 0751 : int(0666 & ~mask), modeOf("target"));
        }
        // The folder holds the target or nothing, so the file written beside it is gone even when
        // the writer failed.
        EXPECT_EQ((replaced || c.existed ? std::vector<std::string>{"target"} : std::vector<std::string>()),
                  namesIn(scratch_.native()));
    }
}

// What cannot be made, or cannot take the place, is said with the caller's
// message after the system error; the target stays.
TEST_F(FileSysTest, WriteInPlaceFailures) {
    int called = 0;
    auto writer = [&](FILE *out, PathName const &) {
        ++called;
        std::fclose(out);
        return 0;
    };
    EXPECT_EQ(-1, writeInPlace(file("no\\such\\f"), "w", 1, FS_MSG_NO_COPY, writer));
    EXPECT_EQ((std::vector<int>{ENOENT, FS_MSG_NO_COPY}), numbers());
    // Without a folder the new file cannot be made, and the writer is not called at all.
    EXPECT_EQ(0, called);
    handler().clear();
    ASSERT_EQ(0, makeDirectory(dir("adir")));
    EXPECT_EQ(-1, writeInPlace(file("adir"), "w", 1, FS_MSG_NO_COPY, writer));  // a folder is not replaced
    EXPECT_EQ((std::vector<int>{EISDIR, FS_MSG_NO_COPY}), numbers());
    // The count has risen to one: here the writer ran and finished, and the failure came when the
    // new file was to replace the folder. The listing below shows that the new file was cleaned
    // up.
    EXPECT_EQ(1, called);
    EXPECT_EQ(std::vector<std::string>{"adir"}, namesIn(scratch_.native()));
}

// A copy in place of the target; a source that cannot be read leaves the
// target as it was.
TEST_F(FileSysTest, CopyFileInPlace) {
    scratch_.write("src", "the source");
    scratch_.write("target", "old");
    EXPECT_EQ(0, copyFileInPlace(file("src"), file("target"), 1));
    EXPECT_EQ("the source", scratch_.read("target"));
    EXPECT_EQ(-1, copyFileInPlace(file("none"), file("target"), 1));
    // The message is about opening the source and no copy message follows, in contrast to
    // copyFile.
    EXPECT_EQ((std::vector<int>{ENOENT, FS_MSG_NO_READ_OPEN}), numbers());
    EXPECT_EQ("the source", scratch_.read("target"));
    EXPECT_EQ((std::vector<std::string>{"src", "target"}), namesIn(scratch_.native()));
}

// A text file is held in memory whole: a file or a line past its bound is
// refused with its own message and an empty text, whether a file, a device
// that never ends or a pipe; the bounds themselves are read.
TEST_F(FileSysTest, ReadTextFileIsBounded) {
    // The bound includes the line end: TEXT_LINE_LIMIT - 1 letters and the newline make a line of
    // exactly the limit. The case past the bound has one letter more.
    std::string line(TEXT_LINE_LIMIT - 1, 'l');
    line += '\n';
    std::string manyLines;
    while (manyLines.size() <= size_t(TEXT_FILE_LIMIT)) manyLines += line;
    // manyLines is longer than the file limit, and cutting it at the limit gives the largest
    // accepted file. Its lines stay within their own bound, so the file bound is what the longer
    // text runs into.
    std::string atLimit = manyLines.substr(0, size_t(TEXT_FILE_LIMIT));
    struct {
        char const *name;
        std::string contents;  // written to the scratch folder, unless a device is named
        char const *device;
        int result;
        std::vector<int> numbers;
    } const cases[] = {
        {"a line at the bound", line, nullptr, 0, {}},
        {"a line past the bound", "a\n" + std::string(TEXT_LINE_LIMIT, 'x') + "\n", nullptr, -1,
         {GEN_MSG_LINE_TOO_LONG}},
        {"a file at the bound", atLimit, nullptr, 0, {}},
        {"a file past the bound", manyLines, nullptr, -1, {GEN_MSG_FILE_TOO_LONG}},
        {"a device without lines", "", "/dev/zero", -1, {GEN_MSG_LINE_TOO_LONG}},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        // /dev/zero delivers no line end, so its first line reaches the line bound and reading
        // stops there instead of going on forever.
        PathName path = c.device ? PathName(c.device) : file("text");
        if (!c.device) scratch_.write("text", c.contents);
        String text("before");
        EXPECT_EQ(c.result, readTextFile(path, text));
        EXPECT_EQ(c.numbers, numbers());
        // A refused file must leave an empty text, not the part read so far and not the earlier
        // "before".
        EXPECT_EQ(c.result == 0 ? c.contents.size() : 0u, size_t(text.length()));
    }
}

// A pipe is read as a file is.
TEST_F(FileSysTest, ReadTextFileFromAPipe) {
    std::string fifo = scratch_.path("fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    // Opening a pipe for writing blocks until a reader opens it, so the writer needs a thread of
    // its own. Done in one thread, the test would hang.
    std::thread writer([&] {
        if (FILE *f = std::fopen(fifo.c_str(), "w")) {
            std::fputs("Vy_a=1\nVy_b=2\n", f);
            std::fclose(f);
        }
    });
    String text;
    EXPECT_EQ(0, readTextFile(file("fifo"), text));
    writer.join();
    EXPECT_STREQ("Vy_a=1\nVy_b=2\n", text);
}

// A temporary file goes when a terminating signal ends the process.
TEST_F(FileSysTest, TemporaryFilesGoOnATerminatingSignal) {
    // With TMP pointing at the scratch folder, the parent can see there what the child process
    // left behind.
    TempFolderAt tmp(scratch_.native());
    ASSERT_TRUE(tmp.ok());
    // Exit code 1 means that the file was never made, 0 that the signal did not end the process,
    // and either fails the expectation. _exit also skips the ordinary cleanup at exit, so that
    // cannot be what removes the file.
    EXPECT_EXIT(
        {
            PathName made = makeTempFile();
            if (!scratch_.exists(made.fileName().chars())) _exit(1);
            std::raise(SIGTERM);
            _exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(std::vector<std::string>(), namesIn(scratch_.native()));
}

// A scratch file moved away is no longer its old name's: a file another
// process then makes under that name stays when a signal ends the process.
TEST_F(FileSysTest, ScratchFileMovedAwayLeavesItsOldNameAlone) {
    TempFolderAt tmp(scratch_.native());
    ASSERT_TRUE(tmp.ok());
    // The child moves its scratch file to kept and then puts a new file under the old name.
    // Cleanup at the signal must have forgotten that name, or it would delete the new file.
    EXPECT_EXIT(
        {
            PathName made = makeTempFile();
            if (moveFile(made, file("kept")) != 0) _exit(1);
            scratch_.write(made.fileName().chars(), "another's");
            std::raise(SIGTERM);
            _exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    std::vector<std::string> names = namesIn(scratch_.native());
    ASSERT_EQ(2u, names.size());
    // The scratch name was chosen inside the child and is unknown here, so it is taken to be the
    // one that is not kept.
    std::string const other = names[0] == "kept" ? names[1] : names[0];
    EXPECT_EQ("kept", names[0] == "kept" ? names[0] : names[1]);
    EXPECT_EQ("another's", scratch_.read(other));
}
