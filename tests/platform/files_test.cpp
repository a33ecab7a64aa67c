/*
 * Exercises the win:: file calls on a POSIX file system: what they refuse, which errno or Win32
 * error they leave, and what is on disk afterwards. Test cases share a fixture class but get a
 * fresh ScratchDir each, fill it with small files, and pass names to the win:: calls in backslash
 * form through sys(). The outcome is mostly judged by plain POSIX calls on dir_ or by reading the
 * scratch files, so the layer under test does not vouch for itself. Where errno is compared, it
 * has to be read before another call can change it.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fileio.h"
#include "platform/path.h"
#include "tests/support/scratchdir.h"

namespace {

class FilesTest : public ::testing::Test {
protected:
    // The path in the system's form, "\" between components.
    std::string sys(char const *name) const { return scratch_.sys(name); }
    // The content is the file's own name, so after a rename or replace a read tells which file is
    // there, and the size is known too.
    void write(char const *name) { scratch_.write(name, name); }
    ScratchDir scratch_;
    // Initialized from scratch_, so it must stay declared after it.
    std::string const dir_ = scratch_.native();
};

}  // namespace

TEST_F(FilesTest, RenameNeverReplacesTarget) {
    write("a");
    write("b");
    EXPECT_EQ(-1, win::rename(sys("a").c_str(), sys("b").c_str()));
    EXPECT_EQ(EEXIST, errno);
    // A refused rename is told through errno alone; the Win32 error reads zero.
    EXPECT_EQ(0u, win::GetLastError());
    EXPECT_EQ(0, win::rename(sys("a").c_str(), sys("c").c_str()));
    EXPECT_EQ(0, access((dir_ + "/c").c_str(), F_OK));
    EXPECT_NE(0, access((dir_ + "/a").c_str(), F_OK));

    ASSERT_EQ(0, win::_mkdir(sys("d1").c_str()));
    ASSERT_EQ(0, win::_mkdir(sys("d2").c_str()));
    // POSIX rename would let one empty directory take the place of another, so this refusal has to
    // come from win::rename itself.
    EXPECT_EQ(-1, win::rename(sys("d1").c_str(), sys("d2").c_str()));
    EXPECT_EQ(0, win::rename(sys("d1").c_str(), sys("d3").c_str()));
}

TEST_F(FilesTest, ReadOnlyEntriesAreNotRemoved) {
    write("ro");
    // POSIX asks only for write permission on the parent directory when removing a file, so a bare
    // unlink would succeed here. The Windows rule that a read-only file stays has to be applied on
    // top.
    ASSERT_EQ(0, win::_chmod(sys("ro").c_str(), 0444));
    EXPECT_EQ(-1, win::_unlink(sys("ro").c_str()));
    EXPECT_EQ(EACCES, errno);
    ASSERT_EQ(0, win::_chmod(sys("ro").c_str(), 0644));
    EXPECT_EQ(0, win::_unlink(sys("ro").c_str()));

    ASSERT_EQ(0, win::_mkdir(sys("rd").c_str()));
    // The same rule for directories: the mode of the directory itself decides, though POSIX would
    // look at its parent.
    ASSERT_EQ(0, win::_chmod(sys("rd").c_str(), 0555));
    EXPECT_EQ(-1, win::_rmdir(sys("rd").c_str()));
    ASSERT_EQ(0, win::_chmod(sys("rd").c_str(), 0755));
    EXPECT_EQ(0, win::_rmdir(sys("rd").c_str()));
    EXPECT_EQ(-1, win::_unlink(sys("missing").c_str()));
    EXPECT_EQ(ENOENT, errno);
}

// One status of the entry decides: a directory and a read-only file stay,
// a link goes whatever it leads to.
TEST_F(FilesTest, UnlinkRefusesDirectoriesAndReadOnlyFilesOnly) {
    write("ro");
    ASSERT_EQ(0, chmod((dir_ + "/ro").c_str(), 0444));
    // The link leads to the read-only file, so a check that followed it would answer EACCES
    // instead of removing the link.
    ASSERT_EQ(0, symlink((dir_ + "/ro").c_str(), (dir_ + "/toRo").c_str()));
    ASSERT_EQ(0, mkdir((dir_ + "/dir").c_str(), 0755));
    write("rw");
    struct {
        char const *name;
        int answer;
        int error;
    } const cases[] = {{"dir", -1, EACCES}, {"ro", -1, EACCES}, {"toRo", 0, 0}, {"rw", 0, 0}};
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        EXPECT_EQ(c.answer, win::_unlink(sys(c.name).c_str()));
        // errno means something only after a failure, so a successful row compares 0 with 0.
        EXPECT_EQ(c.error, c.answer == 0 ? 0 : errno);
        // The entry must still be there exactly when the call refused. access follows links, but
        // "ro" survives its own row, so for "toRo" a failure here means the link itself is gone.
        EXPECT_EQ(c.answer != 0, access((dir_ + "/" + c.name).c_str(), F_OK) == 0);
    }
    EXPECT_EQ(0, access((dir_ + "/ro").c_str(), F_OK));  // the link went, not its file
}

// A stream at an offset of its own starts at the file's start whatever the
// descriptor's offset, leaves that offset alone, and leaves the descriptor
// open when closed, so that one file is handed out again and again; a
// write the descriptor refuses fails the stream's close with the reason.
TEST_F(FilesTest, StreamAtKeepsTheDescriptorAndItsOffset) {
    int fd = win::_createExclusive(sys("held").c_str());
    ASSERT_LE(0, fd);
    // Moves the descriptor's offset to 3. The lseek checks below expect that same 3, which shows
    // that the streams never moved it.
    ASSERT_EQ(3, ::write(fd, "xyz", 3));
    FILE *out = win::_streamAt(fd, "wb");
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(0L, std::ftell(out));
    // Written from the file's start, the five bytes cover "xyz", and the file then holds just
    // "hello". Starting at the descriptor's offset would have given "xyzhello".
    ASSERT_EQ(5u, std::fwrite("hello", 1, 5, out));
    EXPECT_EQ(5L, std::ftell(out));
    EXPECT_EQ(0, std::fclose(out));
    EXPECT_EQ(3, ::lseek(fd, 0, SEEK_CUR));
    // The second round works only if closing the first stream left the descriptor open.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        FILE *in = win::_streamAt(fd, "rb");
        ASSERT_NE(nullptr, in);
        // Zeroed so that the five bytes read are a terminated string for the comparison.
        char buf[16] = {};
        EXPECT_EQ(5u, std::fread(buf, 1, sizeof buf, in));
        EXPECT_STREQ("hello", buf);
        // Two back from the end of five bytes is offset 3, the second "l" of "hello".
        EXPECT_EQ(0, std::fseek(in, -2, SEEK_END));
        EXPECT_EQ('l', std::fgetc(in));
        EXPECT_EQ(0, std::fclose(in));
    }
    EXPECT_EQ(3, ::lseek(fd, 0, SEEK_CUR));

    int readOnly = ::open((dir_ + "/held").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_LE(0, readOnly);
    // The stream opens although the descriptor cannot be written; the mode is not held against it
    // at this point.
    FILE *refused = win::_streamAt(readOnly, "wb");
    ASSERT_NE(nullptr, refused);
    // The result is not looked at, because the byte may just sit in the stream's buffer. The
    // refusal is expected when fclose flushes it.
    std::fwrite("x", 1, 1, refused);
    errno = 0;
    EXPECT_NE(0, std::fclose(refused));
    EXPECT_EQ(EBADF, errno);
    ::close(readOnly);

    errno = 0;
    EXPECT_EQ(nullptr, win::_streamAt(-1, "rb"));
    EXPECT_EQ(EBADF, errno);
    // Append is not among the modes taken. errno still holds EBADF from the call before, so EINVAL
    // must come from this one.
    EXPECT_EQ(nullptr, win::_streamAt(fd, "a"));
    EXPECT_EQ(EINVAL, errno);
    ::close(fd);
}

TEST_F(FilesTest, CreateNewRefusesAnyExistingName) {
    EXPECT_EQ(0, win::_createNew(sys("t").c_str()));
    EXPECT_EQ(-1, win::_createNew(sys("t").c_str()));
    EXPECT_EQ(EEXIST, errno);
    // A link planted under the name, even a dangling one, is not followed.
    ASSERT_EQ(0, symlink((dir_ + "/target").c_str(), (dir_ + "/planted").c_str()));
    // An open that creates without O_EXCL would follow the dangling link and make "target"; the
    // next check shows that it was not made.
    EXPECT_EQ(-1, win::_createNew(sys("planted").c_str()));
    EXPECT_NE(0, access((dir_ + "/target").c_str(), F_OK));
}

// The descriptor of an exclusive create is the file written: a name
// swapped afterwards no longer answers for it.
TEST_F(FilesTest, CreateExclusiveAnswersTheFileToWriteThrough) {
    ASSERT_EQ(0, symlink((dir_ + "/target").c_str(), (dir_ + "/planted").c_str()));
    EXPECT_EQ(-1, win::_createExclusive(sys("planted").c_str()));
    EXPECT_EQ(EEXIST, errno);
    EXPECT_NE(0, access((dir_ + "/target").c_str(), F_OK));

    int fd = win::_createExclusive(sys("made").c_str());
    ASSERT_LE(0, fd);
    // The name is taken while the first descriptor is still open, so a second create is refused.
    EXPECT_EQ(-1, win::_createExclusive(sys("made").c_str()));
    EXPECT_EQ(1, win::_isFileOf(fd, sys("made").c_str()));
    // Changes the mode through the descriptor; the stat by name then has to show it, since both
    // are still the same file.
    EXPECT_EQ(0, win::_fchmod(fd, 0640));
    struct stat st;
    ASSERT_EQ(0, stat((dir_ + "/made").c_str(), &st));
    // The mask drops the file type bits and keeps the permissions with set-id and sticky.
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(0, unlink((dir_ + "/made").c_str()));
    // The descriptor is still open, but the name is gone, so the answer is no rather than an
    // error.
    EXPECT_EQ(0, win::_isFileOf(fd, sys("made").c_str()));
    ASSERT_EQ(0, symlink((dir_ + "/other").c_str(), (dir_ + "/made").c_str()));
    EXPECT_EQ(0, win::_isFileOf(fd, sys("made").c_str()));  // a link is not followed to judge
    close(fd);
}

TEST_F(FilesTest, StatAndListing) {
    write("f1");
    ASSERT_EQ(0, win::_mkdir(sys("sub").c_str()));
    // Points back at the directory that holds it, so anything that followed links while walking
    // would go round without end.
    ASSERT_EQ(0, symlink(dir_.c_str(), (dir_ + "/loop").c_str()));
    win::FileInfo info;
    ASSERT_EQ(0, win::_stat(sys("f1").c_str(), &info));
    EXPECT_EQ(win::STAT_IFREG, info.mode & win::STAT_IFMT);
    // The content is the name "f1", hence two bytes.
    EXPECT_EQ(2, info.size);
    // _lstat tells of the link itself, while _stat below tells of the directory it leads to.
    ASSERT_EQ(0, win::_lstat(sys("loop").c_str(), &info));
    EXPECT_EQ(win::STAT_IFLNK, info.mode & win::STAT_IFMT);
    ASSERT_EQ(0, win::_stat(sys("loop").c_str(), &info));
    EXPECT_EQ(win::STAT_IFDIR, info.mode & win::STAT_IFMT);

    // The drive in front must be dropped for the listing to be that of the scratch directory.
    win::Directory *d = win::_opendir(("C:" + sys("")).c_str());
    ASSERT_NE(nullptr, d);
    // A set, because the order in which a directory is read is not fixed.
    std::set<std::string> names;
    while (char const *name = win::_readdir(d)) names.insert(name);
    EXPECT_EQ(0, win::_closedir(d));
    EXPECT_EQ((std::set<std::string>{".", "..", "f1", "sub", "loop"}), names);
    // A link is never walked into.
    EXPECT_EQ(nullptr, win::_opendir(sys("loop").c_str()));
    // Mode 0 asks only whether the entry exists; 6 asks for reading and writing together.
    EXPECT_EQ(-1, win::_access(sys("nothing").c_str(), 0));
    EXPECT_EQ(0, win::_access(sys("f1").c_str(), 6));
}

// Follows the usual Win32 path from a file to its owner's name: ask for the size, fetch the
// descriptor, take the owner's SID from it, look up the account.
TEST_F(FilesTest, OwnerThroughSecurityDescriptor) {
    write("mine");
    unsigned char small[20];
    win::DWORD needed = 0;
    // Too small a buffer fails the call, yet needed is filled in, so a caller can come back with
    // enough room.
    EXPECT_EQ(0, win::GetFileSecurityA(sys("mine").c_str(), win::OWNER_SECURITY_INFORMATION, small,
                                       sizeof small, &needed));
    EXPECT_EQ(win::ERROR_INSUFFICIENT_BUFFER, win::GetLastError());
    ASSERT_GT(needed, sizeof small);
    unsigned char big[64];
    ASSERT_EQ(1, win::GetFileSecurityA(sys("mine").c_str(), win::OWNER_SECURITY_INFORMATION, big,
                                       sizeof big, &needed));
    void const *sid = nullptr;
    int defaulted = 1;
    ASSERT_EQ(1, win::GetSecurityDescriptorOwner(big, &sid, &defaulted));
    char name[256], domain[256];
    // Goes in as the room in each buffer. The name's size comes back as its length without the
    // terminator, as checked below.
    win::DWORD nameSize = sizeof name, domainSize = sizeof domain;
    int use = 0;
    ASSERT_EQ(1, win::LookupAccountSidA(nullptr, sid, name, &nameSize, domain, &domainSize, &use));
    // This process made the file, so its owner is expected to be the user running the test.
    struct passwd *me = getpwuid(getuid());
    ASSERT_NE(nullptr, me);
    EXPECT_STREQ(me->pw_name, name);
    EXPECT_EQ(std::strlen(me->pw_name), nameSize);

    EXPECT_EQ(0, win::GetFileSecurityA(sys("absent").c_str(), win::OWNER_SECURITY_INFORMATION, big,
                                       sizeof big, &needed));
    EXPECT_EQ(win::ERROR_FILE_NOT_FOUND, win::GetLastError());
}

TEST_F(FilesTest, TouchAndOpen) {
    FILE *f = win::fopen(sys("new.txt").c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    EXPECT_EQ(0, win::_utime(sys("new.txt").c_str()));
    EXPECT_EQ(-1, win::_utime(sys("absent").c_str()));
    // The directories on the way are missing, and that too is reported as ENOENT.
    EXPECT_EQ(nullptr, win::fopen(sys("no\\such\\file").c_str(), "r"));
    EXPECT_EQ(ENOENT, errno);
}

// The replacing rename: the source takes the target's place in one step,
// and what it refuses to replace stays exactly as it was.
TEST_F(FilesTest, ReplaceTakesTheTargetsPlace) {
    write("new");
    write("old");
    struct stat before;
    // The inode is kept to tell a move from a copy: the same number under the target's name means
    // the source file itself went there.
    ASSERT_EQ(0, ::stat((dir_ + "/new").c_str(), &before));
    EXPECT_EQ(0, win::_replace(sys("new").c_str(), sys("old").c_str()));
    EXPECT_EQ("new", scratch_.read("old"));
    EXPECT_FALSE(scratch_.exists("new"));
    struct stat after;
    ASSERT_EQ(0, ::stat((dir_ + "/old").c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino);

    // No target yet: a plain rename.
    write("fresh");
    EXPECT_EQ(0, win::_replace(sys("fresh").c_str(), sys("placed").c_str()));
    EXPECT_EQ("fresh", scratch_.read("placed"));

    // A link in the target's place is replaced itself; what it points at
    // is left alone.
    write("pointed");
    ASSERT_EQ(0, ::symlink((dir_ + "/pointed").c_str(), (dir_ + "/link").c_str()));
    write("over");
    EXPECT_EQ(0, win::_replace(sys("over").c_str(), sys("link").c_str()));
    EXPECT_EQ("pointed", scratch_.read("pointed"));
    struct stat link;
    // lstat, not stat: following a link would report a regular file even if the link were still in
    // place.
    ASSERT_EQ(0, ::lstat((dir_ + "/link").c_str(), &link));
    EXPECT_TRUE(S_ISREG(link.st_mode));
}

TEST_F(FilesTest, ReplaceRefusesAndKeepsBoth) {
    write("src");
    write("ro");
    ASSERT_EQ(0, win::_chmod(sys("ro").c_str(), 0444));
    ASSERT_EQ(0, win::_mkdir(sys("dir").c_str()));
    ASSERT_EQ(0, win::_mkdir(sys("srcdir").c_str()));
    // The rows share the same files and run in order. "src" is the source of the first two and the
    // target of the last, so each refusal must leave it in place for the next.
    struct {
        char const *from;
        char const *to;
        int error;
    } const cases[] = {
        {"src", "ro", EACCES},      // read-only, as for removal
        {"src", "dir", EISDIR},     // a directory is never replaced
        {"srcdir", "other", EINVAL},  // only a file moves this way
        {"missing", "src", ENOENT},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.to);
        // Cleared so that a value left by the row before cannot pass for this row's answer.
        errno = 0;
        EXPECT_EQ(-1, win::_replace(sys(c.from).c_str(), sys(c.to).c_str()));
        EXPECT_EQ(c.error, errno);
        EXPECT_EQ(0u, win::GetLastError());
    }
    // Both sides of the refused moves are unchanged, and nothing was made under "other".
    EXPECT_EQ("src", scratch_.read("src"));
    EXPECT_EQ("ro", scratch_.read("ro"));
    EXPECT_TRUE(scratch_.exists("dir"));
    EXPECT_TRUE(scratch_.exists("srcdir"));
    EXPECT_FALSE(scratch_.exists("other"));
    EXPECT_EQ(-1, win::_replace(nullptr, sys("src").c_str()));
    EXPECT_EQ(EINVAL, errno);
}
