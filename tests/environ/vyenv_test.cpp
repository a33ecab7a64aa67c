#include "environ/vyenv.h"

#include "environ/environ.h"
#include "environ/envsort.h"
#include "environ/ubenv.h"
#include "base/filesys.h"
#include "base/msgids.h"
#include "platform/path.h"
#include "tests/support/envguard.h"
#include "tests/support/handler.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Where the variables come from does not matter here.
struct Table : VyEnvironment {
    int load() override { return 0; }
};

std::string show(VyVar const *var) {
    if (var == nullptr)
        return "<none>";
    return std::string(var->value.chars()) + ";" + VyVar::modeName(var->mode);
}

}  // namespace

TEST(VyVar, ModeNamesAndNumbers) {
    struct {
        char const *text;
        int mode;
    } cases[] = {{"RW", 0}, {"RO", 1}, {"PW", 2}, {"PO", 3}, {"ro", 0}, {"", 0}, {"POX", 0}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.mode, VyVar::parseMode(c.text));
    }
    EXPECT_STREQ("RW", VyVar::modeName(7));
    EXPECT_STREQ("PO", VyVar::modeName(3));
}

TEST(VyVar, NumbersFromValues) {
    struct {
        char const *value;
        int number;
    } cases[] = {{"  42x", 42}, {"-7", -7}, {"+3", 3}, {"abc", 0}, {"", 0},
                 {"99999999999999999999", 2147483647}, {"0x10", 0}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.number, VyVar("Vy_n", c.value, VyVar::RW).intValue());
    }
    EXPECT_DOUBLE_EQ(8.26, VyVar("Vy_d", "8.26", VyVar::RW).doubleValue());
}

TEST(VyEnvironment, SplitLine) {
    struct {
        char const *line;
        int rc;
        char const *name, *value, *mode;
    } cases[] = {
        {"Vy_editor = vi", 0, "Vy_editor", "vi", "RW"},
        {"Vy_a=x ; RO", 0, "Vy_a", "x ", "RO"},
        {"Vy_a=x;ro", 0, "Vy_a", "x", "ro"},
        {"Vy_a=x;", 0, "Vy_a", "x", "RW"},
        {"Vy_a=x;PO2", 0, "Vy_a", "x", "PO"},
        {"Vy_a=", 0, "Vy_a", "", "RW"},
        {"  Vy_a =  two words  \t\r", 0, "Vy_a", "two words", "RW"},
        {"Vy_a=a=b", 0, "Vy_a", "a=b", "RW"},
        {"  #x", -1, "", "", ""},
        {"Vy_a x", -1, "", "", ""},
        {"=x", -1, "", "", ""},
        {"", -1, "", "", ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.line);
        String name, value, mode;
        ASSERT_EQ(c.rc, VyEnvironment::splitLine(c.line, name, value, mode));
        if (c.rc != 0)
            continue;
        EXPECT_STREQ(c.name, name);
        EXPECT_STREQ(c.value, value);
        EXPECT_STREQ(c.mode, mode);
    }
}

TEST(VyEnvironment, ParseLineTakesOnlySuiteNames) {
    Table table;
    for (char const *line : {"Vy_editor = vi", "Vy_Editor=vim", "PATH=x", "Vy_=x", "vy_a=1",
                             "Vy_ro=x ; RO", "Vy_po=x;PO2", "  #Vy_c=1"})
        table.parseLine(line);
    EXPECT_EQ(4u, table.count());
    EXPECT_EQ("vi;RW", show(table.find("Vy_editor")));
    EXPECT_EQ("vim;RW", show(table.find("Vy_Editor")));
    EXPECT_EQ("x ;RO", show(table.find("Vy_ro")));
    EXPECT_EQ("x;PO", show(table.find("Vy_po")));
}

// Who may replace whom: the present record's mode against the source.
TEST(VyEnvironment, StoreRules) {
    enum Source { SET, MERGE_RW, MERGE_PW, TEXT };
    struct {
        int present;  // -1: none
        Source source;
        char const *result;
        int rc;  // of set
    } cases[] = {
        {-1, SET, "new;RW", 0},    {-1, MERGE_RW, "new;RW", 0}, {-1, MERGE_PW, "new;PW", 0},
        {-1, TEXT, "new;RW", 0},   {VyVar::RW, SET, "new;RW", 0}, {VyVar::RW, MERGE_RW, "new;RW", 0},
        {VyVar::RW, MERGE_PW, "new;PW", 0}, {VyVar::RW, TEXT, "new;RW", 0},
        {VyVar::PW, SET, "new;RW", 0},     {VyVar::PW, MERGE_RW, "old;PW", 0},
        {VyVar::PW, MERGE_PW, "new;PW", 0}, {VyVar::PW, TEXT, "old;PW", 0},
        {VyVar::RO, SET, "old;RO", -1},    {VyVar::RO, MERGE_RW, "old;RO", 0},
        {VyVar::RO, MERGE_PW, "old;RO", 0}, {VyVar::RO, TEXT, "old;RO", 0},
        {VyVar::PO, SET, "old;PO", -1},    {VyVar::PO, MERGE_PW, "old;PO", 0},
    };
    int i = 0;
    for (auto &c : cases) {
        SCOPED_TRACE(i++);
        Table table;
        if (c.present >= 0)
            table.store("Vy_x", "old", c.present, 0);
        Table incoming;
        switch (c.source) {
        case SET:
            EXPECT_EQ(c.rc, table.set("Vy_x", "new", VyVar::RW));
            break;
        case MERGE_RW:
            incoming.store("Vy_x", "new", VyVar::RW, 0);
            table.merge(incoming);
            break;
        case MERGE_PW:
            incoming.store("Vy_x", "new", VyVar::PW, 0);
            table.merge(incoming);
            break;
        case TEXT:
            table.parseLine("Vy_x=new");
            break;
        }
        EXPECT_EQ(c.result, show(table.find("Vy_x")));
    }
}

TEST(VyEnvironment, SetMarksChangedAndRefusalDoesNot) {
    Table table;
    table.parseLine("Vy_a=1");
    table.parseLine("Vy_b=1;RO");
    EXPECT_EQ(0, table.find("Vy_a")->changed);
    EXPECT_EQ(0, table.set("Vy_a", 7, VyVar::PW));
    EXPECT_EQ("7;PW", show(table.find("Vy_a")));
    EXPECT_EQ(1, table.find("Vy_a")->changed);
    EXPECT_EQ(-1, table.set("Vy_b", "2", VyVar::RW));
    EXPECT_EQ(0, table.find("Vy_b")->changed);
    // A merged record starts unchanged, whatever its source's flag.
    Table other;
    other.merge(table);
    EXPECT_EQ(0, other.find("Vy_a")->changed);
}

TEST(VyEnvironment, ContextVariants) {
    Table table;
    table.parseLine("Vy_font=Courier");
    EXPECT_EQ("Courier;RW", show(table.get("Vy_font", "ude")));
    EXPECT_EQ(0, table.set("Vy_font", "ude", "Arial", VyVar::PW));
    EXPECT_EQ(0, table.set("Vy_orb_timeout", "host1", 500, VyVar::PW));
    EXPECT_EQ("Arial;PW", show(table.find("Vy_font__ude")));
    EXPECT_EQ("Arial;PW", show(table.get("Vy_font", "ude")));
    EXPECT_EQ("Courier;RW", show(table.get("Vy_font", "other")));
    EXPECT_EQ("Courier;RW", show(table.get("Vy_font")));
    EXPECT_EQ("500;PW", show(table.find("Vy_orb_timeout__host1")));
    EXPECT_EQ(nullptr, table.get("Vy_none", "ude"));
    // The empty context names the variant with nothing after "__".
    table.parseLine("Vy_font__=Fixed");
    EXPECT_EQ("Fixed;RW", show(table.get("Vy_font")));
    EXPECT_EQ("Fixed;RW", show(table.get("Vy_font", "")));
    EXPECT_EQ("Arial;PW", show(table.get("Vy_font", "ude")));
}

TEST(VyEnvironment, CopiesOwnTheirRecords) {
    Table table;
    for (int i = 0; i < 40; ++i)
        table.set(String("Vy_v") + String(std::to_string(i).c_str()), i, VyVar::RW);
    Table copy;
    copy.parseLine("Vy_stale=1");
    static_cast<VyEnvironment &>(copy) = table;
    table.set("Vy_v3", "changed", VyVar::RW);
    EXPECT_EQ(40u, copy.count());
    EXPECT_EQ("3;RW", show(copy.find("Vy_v3")));
    EXPECT_EQ(nullptr, copy.find("Vy_stale"));
    static_cast<VyEnvironment &>(copy) = copy;
    EXPECT_EQ(40u, copy.count());
    int seen = 0;
    VyEnvIter it(copy);
    for (VyVar *var = it.first(); var != nullptr; var = it.next())
        ++seen;
    EXPECT_EQ(40, seen);
    EXPECT_EQ(nullptr, it.next());
}

// Merging walks the other table in slot order, which is ascending order of
// home slot; into a table that doubled on the way, the records piled up in
// one run and each probed past all those before it.
TEST(VyEnvironment, MergingALargeTableStaysLinear) {
    struct Counting : Table {
        int equal(void const *a, void const *b) const override {
            ++compares;
            return Table::equal(a, b);
        }
        mutable unsigned long compares = 0;
    };
    const int n = 20000;
    auto name = [](int i) { return String(("Vy_v" + std::to_string(i)).c_str()); };
    Table source;
    for (int i = 0; i < n; ++i)
        source.store(name(i), String(std::to_string(i).c_str()), i % 4, 1);
    // Every fourth name is there already, in each mode; the same stores one
    // by one give what the merge must give.
    Counting target;
    Table expected;
    for (int i = 0; i < n; i += 4) {
        target.store(name(i), "old", (i / 4) % 4, 1);
        expected.store(name(i), "old", (i / 4) % 4, 1);
    }
    for (int i = 0; i < n; ++i)
        expected.store(name(i), String(std::to_string(i).c_str()), i % 4, i % 4 >= VyVar::PW ? 0 : 1);
    target.compares = 0;
    target.merge(source);
    EXPECT_LT(target.compares, 8ul * n);
    EXPECT_EQ(expected.count(), target.count());
    EXPECT_EQ(expected.slots(), target.slots());
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(show(expected.find(name(i))), show(target.find(name(i)))) << i;
}

TEST(VyFileEnvironment, ReadsLinesAndComments) {
    EnvGuard env;
    std::string path = env.write("a.env",
                                 "# Vy_c1=1\n"
                                 "% Vy_c2=1\n"
                                 "  # Vy_c3=1\n"
                                 "Vy_editor = vi\n"
                                 "\n"
                                 "Vy_mode=x;PW\r\n"
                                 "Vy_last=end");
    VyFileEnvironment file{PathName(path.c_str())};
    ASSERT_EQ(0, file.load());
    EXPECT_EQ(3u, file.count());
    EXPECT_EQ("vi;RW", show(file.find("Vy_editor")));
    EXPECT_EQ("x;PW", show(file.find("Vy_mode")));
    EXPECT_EQ("end;RW", show(file.find("Vy_last")));
    // load starts afresh; readFile adds to what is there.
    file.parseLine("Vy_extra=1");
    ASSERT_EQ(0, file.load());
    EXPECT_EQ(nullptr, file.find("Vy_extra"));
    EXPECT_EQ(-1, VyFileEnvironment(PathName((env.dir() + "/missing").c_str())).load());
}

// A downloaded customization file is a scratch file of this process: it
// is read back through the descriptor of its creation, so a name swapped
// meanwhile for another file does not steer what is read.
TEST(VyFileEnvironment, ScratchFileIsReadThroughItsOwnDescriptor) {
    EnvGuard env;
    PathName made = makeTempFile();
    ASSERT_STRNE("", made.baseName());
    ASSERT_EQ(0, writeInPlace(made, "w", 1, FS_MSG_NO_WRITE_OPEN, [](FILE *out, PathName const &) {
        std::fputs("Vy_editor = vi\n", out);
        return std::fclose(out) == 0 ? 0 : -1;
    }));
    std::string const native = platform::nativePath(made.fullPath());
    ASSERT_EQ(0, ::unlink(native.c_str()));
    FILE *planted = std::fopen(native.c_str(), "w");
    ASSERT_NE(nullptr, planted);
    std::fputs("Vy_editor = planted\nVy_extra = 1\n", planted);
    std::fclose(planted);

    VyFileEnvironment file{made};
    ASSERT_EQ(0, file.load());
    EXPECT_EQ("vi;RW", show(file.find("Vy_editor")));
    EXPECT_EQ(nullptr, file.find("Vy_extra"));
    EXPECT_EQ(0, removeFile(made));
}

// A line longer than any fixed buffer keeps its whole value and its mode,
// and its tail does not become a variable of its own.
TEST(VyFileEnvironment, LongLinesArriveWhole) {
    EnvGuard env;
    std::string value(600, 'a');
    value.replace(509, 14, "Vy_tail=wrong;");
    std::string path = env.write("long.env", "Vy_long=" + value + ";RO\nVy_next=1\n");
    VyFileEnvironment file{PathName(path.c_str())};
    ASSERT_EQ(0, file.load());
    // The value ends at the first ";" of the line.
    std::string expected = value.substr(0, value.find(';'));
    ASSERT_NE(nullptr, file.find("Vy_long"));
    EXPECT_EQ(expected, file.find("Vy_long")->value.chars());
    EXPECT_EQ(nullptr, file.find("Vy_tail"));
    EXPECT_EQ("1;RW", show(file.find("Vy_next")));

    std::string big(5000, 'b');
    path = env.write("big.env", "Vy_big=" + big + ";PO\n");
    VyFileEnvironment second{PathName(path.c_str())};
    ASSERT_EQ(0, second.load());
    EXPECT_EQ(big + ";PO", show(second.find("Vy_big")));
}

// A zero byte in a line ends what the line says, not the line itself.
TEST(VyFileEnvironment, ZeroByteDoesNotSwallowTheNextLine) {
    EnvGuard env;
    std::string path = env.write("nul.env", std::string("Vy_a=x\0junk;RO\nVy_b=y\n", 22));
    VyFileEnvironment file{PathName(path.c_str())};
    ASSERT_EQ(0, file.load());
    EXPECT_EQ("x;RW", show(file.find("Vy_a")));
    EXPECT_EQ("y;RW", show(file.find("Vy_b")));
}

// A folder opens on Linux but reads nothing: it is no environment file.
TEST(VyFileEnvironment, FolderIsNoFile) {
    EnvGuard env;
    VyFileEnvironment file{PathName(env.dir().c_str())};
    EXPECT_EQ(-1, file.load());
    EXPECT_EQ(0u, file.count());
}

TEST(VyFileEnvironment, WritesEveryRecordAsRw) {
    EnvGuard env;
    VyFileEnvironment file;
    file.parseLine("Vy_a=1;RO");
    file.parseLine("Vy_b=two words;PW");
    std::string path = env.dir() + "/out.env";
    ASSERT_EQ(0, file.writeFile(PathName(path.c_str())));
    std::string text = env.read("out.env");
    EXPECT_TRUE(text == "Vy_a=1;RW\nVy_b=two words;RW\n" || text == "Vy_b=two words;RW\nVy_a=1;RW\n")
        << text;
    EXPECT_EQ(-1, file.writeFile(PathName((env.dir() + "/no/such/dir/x").c_str())));
    // A full disk, both when the last flush fails and when an earlier one did.
    EXPECT_EQ(-1, file.writeFile(PathName("/dev/full")));
    file.parseLine(("Vy_c=" + std::string(10000, 'c')).c_str());
    EXPECT_EQ(-1, file.writeFile(PathName("/dev/full")));
}

TEST(VyEnvironment, SaveUpdatesTheUserFileUnderItsOwnModes) {
    EnvGuard env;
    std::string path = env.write("user.txt",
                                 "# comment\n"
                                 "Vy_keep=file;PW\n"
                                 "Vy_editor=emacs\n"
                                 "Vy_locked=file;RO\n"
                                 "OTHER=1\n");
    env.set("VeyraUserEnv", path.c_str());
    Table table;
    table.set("Vy_editor", "vi", VyVar::PW);
    table.set("Vy_keep", "program", VyVar::RW);
    table.set("Vy_locked", "program", VyVar::RW);
    table.set("Vy_new", "n", VyVar::RO);
    table.parseLine("Vy_unchanged=u");
    ASSERT_EQ(0, table.save());
    VyFileEnvironment back{PathName(path.c_str())};
    ASSERT_EQ(0, back.load());
    EXPECT_EQ(4u, back.count());
    EXPECT_EQ("vi;RW", show(back.find("Vy_editor")));
    EXPECT_EQ("file;RW", show(back.find("Vy_keep")));
    EXPECT_EQ("file;RW", show(back.find("Vy_locked")));
    EXPECT_EQ("n;RW", show(back.find("Vy_new")));
    std::string text = env.read("user.txt");
    EXPECT_EQ(std::string::npos, text.find("comment"));
    EXPECT_EQ(std::string::npos, text.find("OTHER"));
}

namespace {

// A file that holds count bytes: comment lines, the last one cut to fit,
// then the tail.
void writeSized(std::string const &path, unsigned long count, std::string const &tail) {
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::string line = "#" + std::string(100 * 1024 - 2, 'c') + "\n";
    unsigned long body = count - tail.size();
    for (unsigned long written = 0; written < body; written += line.size()) {
        unsigned long n = std::min<unsigned long>(line.size(), body - written);
        if (n < line.size())
            line = "#" + std::string(n > 1 ? n - 2 : 0, 'c') + (n > 1 ? "\n" : "");
        ASSERT_EQ(n, std::fwrite(line.data(), 1, n, f));
    }
    ASSERT_EQ(tail.size(), std::fwrite(tail.data(), 1, tail.size(), f));
    ASSERT_EQ(0, std::fclose(f));
}

// The limit messages among those collected: a test's message files may be
// missing, which adds messages of their own.
std::vector<int> limitNumbers(HandlerGuard const &guard) {
    std::vector<int> numbers;
    for (int number : guard.numbers())
        if (number == GEN_MSG_ENV_LINE_TOO_LONG || number == GEN_MSG_ENV_FILE_TOO_LONG)
            numbers.push_back(number);
    return numbers;
}

}  // namespace

// Files no real environment file comes near, and devices that never end:
// each stops at its limit with a message, the lines before it kept, and
// takes no more memory than the limit.
TEST(VyFileEnvironment, HostileFilesStopAtTheirLimits) {
    EnvGuard env;
    unsigned long const line = VyEnvironment::LINE_LIMIT;
    unsigned long const file = VyEnvironment::FILE_LIMIT;
    std::string longest = "Vy_long=" + std::string(line - 8, 'v');
    std::string tooLong = "Vy_long=" + std::string(line - 7, 'v');
    struct Case {
        char const *what;
        std::string path;  // empty: made below from size
        unsigned long size;
        std::string tail;
        int result;
        int message;         // 0: none
        char const *kept;    // a variable read before the limit, or null
        char const *absent;  // one after it, or null
    } cases[] = {
        {"a line at the limit", env.write("at.env", "Vy_first=1\n" + longest + "\nVy_after=1\n"), 0, "", 0, 0,
         "Vy_long", nullptr},
        {"a line past the limit", env.write("past.env", "Vy_first=1\n" + tooLong + "\nVy_after=1\n"), 0, "", -1,
         GEN_MSG_ENV_LINE_TOO_LONG, "Vy_first", "Vy_after"},
        {"the last line past the limit, no newline", env.write("last.env", "Vy_first=1\n" + tooLong), 0, "", -1,
         GEN_MSG_ENV_LINE_TOO_LONG, "Vy_first", "Vy_long"},
        {"a file at the limit", "", file, "Vy_end=1\n", 0, 0, "Vy_end", nullptr},
        {"a file past the limit", "", file + 1, "Vy_end=1\n", -1, GEN_MSG_ENV_FILE_TOO_LONG, nullptr, "Vy_end"},
        {"/dev/zero", "/dev/zero", 0, "", -1, GEN_MSG_ENV_LINE_TOO_LONG, nullptr, nullptr},
        {"/dev/urandom", "/dev/urandom", 0, "", -1, GEN_MSG_ENV_FILE_TOO_LONG, nullptr, nullptr},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.path.empty()) {
            c.path = env.dir() + "/sized.env";
            writeSized(c.path, c.size, c.tail);
        }
        HandlerGuard guard;
        VyFileEnvironment table{PathName(c.path.c_str())};
        EXPECT_EQ(c.result, table.load());
        EXPECT_EQ(c.message ? std::vector<int>{c.message} : std::vector<int>{}, limitNumbers(guard));
        if (c.kept) {
            EXPECT_NE(nullptr, table.find(c.kept));
        }
        if (c.absent) {
            EXPECT_EQ(nullptr, table.find(c.absent));
        }
        if (c.path == env.dir() + "/sized.env")
            std::remove(c.path.c_str());
    }
    VyFileEnvironment at{PathName((env.dir() + "/at.env").c_str())};
    ASSERT_EQ(0, at.load());
    EXPECT_EQ(line - 8, at.find("Vy_long")->value.length());
}

// A pipe has no size to ask for: it is read as a file is, and one that
// never ends stops at the line limit, the writer then seeing its reader go.
TEST(VyFileEnvironment, PipesAreReadAndBounded) {
    EnvGuard env;
    std::string fifo = env.dir() + "/fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
    {
        std::thread writer([&] {
            FILE *f = std::fopen(fifo.c_str(), "w");
            if (f == nullptr)
                return;
            std::fputs("Vy_piped=through a pipe;RO\n", f);
            std::fclose(f);
        });
        HandlerGuard guard;
        VyFileEnvironment table{PathName(fifo.c_str())};
        EXPECT_EQ(0, table.load());
        writer.join();
        EXPECT_EQ("through a pipe;RO", show(table.find("Vy_piped")));
        EXPECT_EQ(std::vector<int>{}, limitNumbers(guard));
    }
    {
        std::thread writer([&] {
            int fd = open(fifo.c_str(), O_WRONLY);
            if (fd < 0)
                return;
            std::string zeros(64 * 1024, '\0');
            while (write(fd, zeros.data(), zeros.size()) > 0) {
            }
            close(fd);
        });
        HandlerGuard guard;
        VyFileEnvironment table{PathName(fifo.c_str())};
        EXPECT_EQ(-1, table.load());
        writer.join();
        EXPECT_EQ(std::vector<int>{GEN_MSG_ENV_LINE_TOO_LONG}, limitNumbers(guard));
    }
    std::signal(SIGPIPE, previous);
}

// A site file that is a link to a device without end stops the base part,
// and the composition goes on with the user's file.
TEST(VyUBEnvironment, SiteFileLinkedToZeroStops) {
    EnvGuard env;
    env.write("etc/.keep", "");
    ASSERT_EQ(0, symlink("/dev/zero", (env.dir() + "/etc/vyenv").c_str()));
    std::string user = env.write("user.env", "Vy_mine=1\n");
    env.set("VY_HOME", env.dir().c_str());
    env.set("VeyraUserEnv", user.c_str());
    HandlerGuard guard;
    VyUBEnvironment composed;
    composed.load();
    // The message's text may be looked for through a singleton that reads
    // the same files, and meets the limit too.
    EXPECT_TRUE(guard.contains(GEN_MSG_ENV_LINE_TOO_LONG));
    EXPECT_FALSE(guard.contains(GEN_MSG_ENV_FILE_TOO_LONG));
    EXPECT_NE(nullptr, composed.find("Vy_mine"));
}

// save reads the user's file before it writes it back: a file stopped at a
// limit would lose its rest, so it is left as it is.
TEST(VyEnvironment, SaveLeavesAFileStoppedAtALimit) {
    EnvGuard env;
    std::string content = "Vy_a=1\n" + std::string(VyEnvironment::LINE_LIMIT + 1, 'x') + "\nVy_b=2\n";
    std::string user = env.write("user.env", content);
    env.set("VeyraUserEnv", user.c_str());
    HandlerGuard guard;
    Table table;
    table.set("Vy_new", "1", VyVar::RW);
    EXPECT_EQ(-1, table.save());
    EXPECT_TRUE(guard.contains(GEN_MSG_ENV_LINE_TOO_LONG));
    EXPECT_EQ(content, env.read("user.env"));
}

// The sorted list is the plain byte order of the names, bytes unsigned: a
// name before its longer forms, at every length around the steps by which
// names are compared (seven, six and five bytes as the table grows), names
// alike far beyond them, bytes of 0x80 and above last.
TEST(VyEnvSorted, PlainByteOrderOfTheNames) {
    std::vector<std::string> few = {
        "Vy_a", "Vy_", "Vy_ab", "Vy_abcdefgh", "Vy_abcdefg", "Vy_abcdefghi", "Vy_abcdefgh\xe9",
        "Vy_abcdefgh\x7f", "Vy_abcdefghijklmnop", "Vy_abcdefghijklmnoq", "Vy_abcdefghijklmno",
        "Vy_\xff", "Vy_\x80z", "Vy_B", "Vy_b", "A", "", "Vy_abcde\xe9gh", "Vy_abcde\x01gh",
    };
    std::vector<std::string> many = few;
    for (int i = 0; i < 3000; ++i)
        many.push_back("Vy_" + std::string(i % 40, 'x') + std::to_string((i * 7919) % 3000));
    struct {
        std::vector<std::string> const *names;
        uint64_t reserve;  // slots for twice as many
    } const cases[] = {{&few, 0}, {&many, 0}, {&many, uint64_t(1) << 17}};
    for (auto const &c : cases) {
        Table table;
        table.reserve(c.reserve);
        for (std::string const &name : *c.names)
            table.store(String(name.c_str()), "v", VyVar::RW, 1);
        SCOPED_TRACE(testing::Message() << table.slots() << " slots");
        std::vector<std::string> expected;
        VyEnvIter it(table);
        for (VyVar *var = it.first(); var != nullptr; var = it.next())
            expected.push_back(var->name.chars());
        std::sort(expected.begin(), expected.end(),
                  [](std::string const &a, std::string const &b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
        VyEnvSorted sorted(table);
        ASSERT_EQ(expected.size(), sorted.count());
        for (uint32_t i = 0; i < sorted.count(); ++i)
            ASSERT_EQ(expected[i], sorted.at(i)->name.chars()) << i;
    }
    EXPECT_EQ(0u, VyEnvSorted(Table()).count());
}

// The composed table is sized once for both parts, as large as the stores
// one by one would make it, and holds what they would.
TEST(VyUBEnvironment, ComposedTableSizedOnceForBothParts) {
    EnvGuard env;
    std::string site, user;
    for (int i = 0; i < 3000; ++i) {
        site += "Vy_s" + std::to_string(i) + "=site" + (i % 7 == 0 ? ";RO" : "") + "\n";
        if (i % 2 == 0)
            user += "Vy_s" + std::to_string(i) + "=user\n";
        user += "Vy_u" + std::to_string(i) + "=user;PW\n";
    }
    env.write("etc/vyenv", site);
    env.set("VY_HOME", env.dir().c_str());
    env.set("VeyraUserEnv", env.write("user.env", user).c_str());
    VyUBEnvironment composed;
    composed.load();
    Table expected;
    VyEnvIter base(composed.basePart());
    for (VyVar *var = base.first(); var != nullptr; var = base.next())
        expected.store(var->name, var->value, var->mode, var->mode >= VyVar::PW ? 0 : 1);
    VyEnvIter mine(composed.userPart());
    for (VyVar *var = mine.first(); var != nullptr; var = mine.next())
        expected.store(var->name, var->value, var->mode, var->mode >= VyVar::PW ? 0 : 1);
    EXPECT_EQ(expected.count(), composed.count());
    EXPECT_EQ(expected.slots(), composed.slots());
    EXPECT_EQ("site;RO", show(composed.find("Vy_s14")));
    EXPECT_EQ("user;RW", show(composed.find("Vy_s2")));
    EXPECT_EQ("site;RW", show(composed.find("Vy_s3")));
    EXPECT_EQ("user;PW", show(composed.find("Vy_u2999")));
    VyEnvIter all(expected);
    for (VyVar *var = all.first(); var != nullptr; var = all.next())
        ASSERT_EQ(show(var), show(composed.find(var->name))) << var->name.chars();
}
