/*
 * Checks how a message number becomes a text: number / 1000 picks the module, number % 1000 the
 * record in that module's file "message.<module>". The fixture tests write small files into a
 * scratch folder and compare both the texts and the exact messages raised about bad input; the
 * plain tests run against the shipped files instead. They share process-wide state: the installed
 * file locator, the modules already read, and the folder used by the scratch locator. Since a
 * module that was read is remembered, a test that switches the locator also calls forgetAll, and
 * puts the earlier locator back at its end.
 */
#include "base/msgmodule.h"

#include "base/exchandler.h"
#include "base/message.h"
#include "base/msgids.h"
#include "tests/base/shipped_messages.h"
#include "tests/support/handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Every test of this executable reads the shipped texts, so that numbered
// messages carry their real texts and no test sees messages about a
// message file that is missing from the test's environment.
static ShippedMessages shippedForAllTests;

namespace {

// The locator is installed as a plain function pointer and cannot carry a folder of its own, so it
// reads the folder from here. The reference lets a test assign a new one.
std::string &folder() {
    static std::string f;
    return f;
}

// Builds the path without checking that the file exists, e.g. module 920 gives
// "<folder>/message.920". write() of the fixture must form the same name.
PathName fileInFolder(int module) {
    std::string ext = std::to_string(module);
    return PathName((folder() + "/message." + ext).c_str());
}

PathName shippedFile(int module) {
    return ShippedMessages::shipped(module);
}

// One module's list of message numbers: an enum named ...MessageId.
struct NumberList {
    std::string where;  // header below the source tree, then the enum
    // Kept in order of declaration with repeats included, so that a number used twice can still be
    // noticed.
    std::vector<int> numbers;
};

// The lists in every header of every layer's folder, wherever a module
// keeps its own, sorted by header.
std::vector<NumberList> declaredLists() {
    namespace fs = std::filesystem;
    // The body runs over line ends up to the first closing brace, so a "}" in a comment inside the
    // enum would cut the list short. Only a plain enum with single spaces matches; "enum class" or
    // an underlying type does not.
    std::regex list("enum (\\w+MessageId) \\{([^}]*)\\}");
    // Only values written out as decimal numbers are collected: from "A = 1004, B" the list gets
    // 1004 and nothing for B.
    std::regex number("=\\s*([0-9]+)");
    std::vector<NumberList> lists;
    std::istringstream layers(VY_LAYERS);
    for (std::string layer; layers >> layer;) {
        fs::path folder = fs::path(VY_SOURCE_DIR) / layer;
        // A layer without a folder is passed over silently; the test that uses the lists therefore
        // looks for some known headers by name.
        if (!fs::is_directory(folder))
            continue;
        for (auto &entry : fs::recursive_directory_iterator(folder)) {
            if (entry.path().extension() != ".h")
                continue;
            std::ifstream in(entry.path());
            std::stringstream all;
            all << in.rdbuf();
            // The regex iterators point into this string, so it has to be a named variable that
            // outlives the loop.
            std::string text = all.str();
            for (auto it = std::sregex_iterator(text.begin(), text.end(), list);
                 it != std::sregex_iterator(); ++it) {
                NumberList l;
                l.where = entry.path().lexically_relative(VY_SOURCE_DIR).generic_string() +
                          " " + (*it)[1].str();
                // Copied out of the match for the same reason: the inner iterators need a string
                // that stays alive.
                std::string body = (*it)[2];
                for (auto n = std::sregex_iterator(body.begin(), body.end(), number);
                     n != std::sregex_iterator(); ++n)
                    l.numbers.push_back(std::stoi((*n)[1]));
                lists.push_back(l);
            }
        }
    }
    // Directory iteration has no fixed order; sorting keeps the order of failures the same between
    // runs.
    std::sort(lists.begin(), lists.end(),
              [](NumberList const &a, NumberList const &b) { return a.where < b.where; });
    return lists;
}

// Message files written to a scratch folder, found through the locator
// for the length of a test; every module read is forgotten afterwards.
class MessageModuleTest : public HandlerTest {
protected:
    void SetUp() override {
        folder() = testing::TempDir();
        previous_ = MessageModule::setFileLocator(&fileInFolder);
        // Drops modules read by earlier tests, which would otherwise answer without asking the new
        // locator.
        MessageModule::forgetAll();
    }
    void TearDown() override {
        MessageModule::forgetAll();
        MessageModule::setFileLocator(previous_);
        for (auto &p : written_)
            std::remove(p.c_str());
    }
    // Must run before the first look-up in that module, because the file is read once and then
    // remembered.
    void write(int module, std::string const &bytes) {
        std::string path = folder() + "/message." + std::to_string(module);
        // Binary mode keeps "\r\n" in the test data as written. The temporary stream closes at the
        // end of the statement, so the file is complete before anything reads it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        written_.push_back(path);
    }

    MessageModule::FileLocator previous_ = nullptr;
    std::vector<std::string> written_;
};

}  // namespace

TEST_F(MessageModuleTest, TextComesFromTheModulesFile) {
    // Covers a comment line, "|" and "!" as separators, blanks around the separator, escaped "\|"
    // and "\#", and a carriage return before the line end. Index 25 belongs to number 920025, and
    // its "%" takes the argument.
    write(920, "# ORB-like texts\n25|Connection to % lost\n26 ! Bar \\| and \\# kept\r\n");
    Message m(ERROR, 920025);
    m << String("server");
    EXPECT_STREQ("Connection to server lost", m.text());
    EXPECT_STREQ("Bar | and # kept", Message(ERROR, 920026).text());
    EXPECT_EQ(0, messageCount());
    EXPECT_EQ(0, MessageModule::find(920)->status());
}

TEST_F(MessageModuleTest, BrokenFileDisablesTheModule) {
    // The first three files start with a sound record 1, yet its text must be unavailable too: one
    // bad record costs the whole module. The last index is too large for a 32-bit int.
    struct { const char *name; std::string bytes; } cases[] = {
        {"three fields", "1|one\n2|two|three\n3|four\n"},
        {"empty text", "1|one\n2|\n"},
        {"index not a number", "1|one\nx|two\n"},
        {"index out of range", "99999999999|one\n"},
    };
    // Each case takes a module number of its own, 930 to 933, as a failed module stays failed
    // until it is forgotten.
    int module = 930;
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        handler().clear();
        write(module, c.bytes);
        Message first(ERROR, module * 1000 + 1);
        EXPECT_STREQ("(Message not available)", first.text());
        EXPECT_EQ(-1, MessageModule::find(module)->status());
        std::vector<int> got = numbers();
        // Guards the indexing from the end below, where a shorter list would make size() - 3 wrap
        // around.
        ASSERT_GE(got.size(), 4u);
        // The reader's own report, then the module's, then the lookup's.
        EXPECT_TRUE(hasMessage(CUST_MSG_POSITION));
        EXPECT_EQ(MSGFILE_MSG_SYNTAX, got[got.size() - 3]);
        EXPECT_EQ(MSGFILE_MSG_READ_FAILED, got[got.size() - 2]);
        EXPECT_EQ(MSGFILE_MSG_NOT_INITIALIZED, got.back());
        // Every later use costs one 1004; the file is not read again.
        handler().clear();
        Message again(ERROR, module * 1000 + 1);
        EXPECT_EQ((std::vector<int>{MSGFILE_MSG_NOT_INITIALIZED}), numbers());
        ++module;
    }
}

TEST_F(MessageModuleTest, MissingFileCostsSystemErrorAnd1001) {
    // Raising the message triggers the look-up, so the reports about the file come first and the
    // raised message last.
    handler().raise(ERROR, 940001);
    std::vector<int> got = numbers();
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ(SYSERR, severities()[0]);
    EXPECT_EQ(MSGFILE_MSG_READ_FAILED, got[1]);
    EXPECT_EQ(MSGFILE_MSG_NOT_INITIALIZED, got[2]);
    EXPECT_EQ(940001, got[3]);
    EXPECT_STREQ("(Message not available)", messageText(3));
    EXPECT_NE(std::string::npos, std::string(messageText(1)).find("message.940"));
}

// Without VY_HOME the default folder is used, and the system error that
// follows is the file's own, not the look-up of the missing variable.
TEST_F(MessageModuleTest, DefaultFolderReportsTheFilesOwnError) {
    char const *home = std::getenv("VY_HOME");
    // Copied before unsetenv, which may invalidate the pointer from getenv. Later on the pointer
    // is only compared with null, to tell an unset variable from an empty one.
    std::string saved = home ? home : "";
    unsetenv("VY_HOME");
    MessageModule::setFileLocator(nullptr);
    handler().raise(ERROR, 941001);
    if (home)
        setenv("VY_HOME", saved.c_str(), 1);
    // The checks start only after the variable is back, since a failing ASSERT leaves the test at
    // once and later tests would run without it.
    std::vector<int> got = numbers();
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ(SYSERR, severities()[0]);
    EXPECT_EQ(2, got[0]);  // file not found
    EXPECT_NE(std::string::npos, std::string(messageText(1)).find("Merrowin Quorvantis"));
}

TEST_F(MessageModuleTest, DuplicateIndexKeepsTheFirstText) {
    write(950, "7|first\n\n7|second\n8|eight\n");
    Message m(ERROR, 950007);
    EXPECT_STREQ("first", m.text());
    EXPECT_STREQ("eight", Message(ERROR, 950008).text());
    EXPECT_EQ((std::vector<int>{MSGFILE_MSG_DUPLICATE, MSGFILE_MSG_READ_FAILED}), numbers());
    EXPECT_STREQ("Duplicate message number at line 3.", messageText(0));
    EXPECT_EQ(0, MessageModule::find(950)->status());
}

// The file itself is sound here, so the look-up reports an unknown number (1005) and not an
// uninitialized module (1004).
TEST_F(MessageModuleTest, UnknownIndexRaises1005) {
    write(960, "1|one\n");
    EXPECT_STREQ("(Message not available)", Message(ERROR, 960002).text());
    EXPECT_EQ((std::vector<int>{MSGFILE_MSG_NOT_FOUND}), numbers());
    EXPECT_STREQ("Message not found in module 960.", messageText(0));
}

TEST_F(MessageModuleTest, ModuleOneIsBuiltIn) {
    // No file is looked for: the locator would find nothing.
    Message m(ERROR, MSGFILE_MSG_NOT_INITIALIZED);
    m << 7;
    EXPECT_STREQ("Module 7 not initialized.", m.text());
    EXPECT_EQ(0, messageCount());
    EXPECT_EQ(1, MessageModule::find(1)->module());
}

// A broken file of the module that reports broken files (11) must not
// recurse through its own messages.
TEST_F(MessageModuleTest, BrokenFoundationFileDoesNotRecurse) {
    // Record 6 is sound but falls with the rest of the file. The syntax report comes from module
    // 1, which is built in, so it can still be raised while module 11 is unusable.
    write(11, "6|position\n7|a|b\n");
    EXPECT_STREQ("(Message not available)", Message(ERROR, 11006).text());
    EXPECT_TRUE(hasMessage(MSGFILE_MSG_SYNTAX));
}

// The files shipped in the installation folder: every record is sound, and
// every number of every module's list has a text, there or built in.
TEST(MessageFiles, ShippedFilesLoadAndCoverEveryNumber) {
    HandlerGuard guard;
    MessageModule::FileLocator previous = MessageModule::setFileLocator(&shippedFile);
    // This test has no fixture, so it does by hand what SetUp and TearDown do there.
    MessageModule::forgetAll();
    for (int module : {10, 11, 112, 115, 120}) {
        SCOPED_TRACE(module);
        MessageModule *m = MessageModule::find(module);
        EXPECT_EQ(0, m->status());
    }
    EXPECT_EQ(0, guard.count());

    std::vector<NumberList> lists = declaredLists();
    std::set<std::string> found;
    for (auto &l : lists)
        found.insert(l.where);
    // Proof that the search reads the headers at all.
    for (char const *known : {"base/msgmodule.h MessageModuleMessageId",
                              "base/msgids.h BaseMessageId", "orb/orbmsgs.h OrbMessageId"})
        EXPECT_EQ(1u, found.count(known)) << known;
    // Shared by all lists, so a number declared in two different headers is caught as well as one
    // repeated within a list.
    std::set<int> seen;
    for (auto &l : lists) {
        SCOPED_TRACE(l.where);
        EXPECT_FALSE(l.numbers.empty());
        for (int n : l.numbers) {
            SCOPED_TRACE(n);
            // For example, a list that starts with 11001 may hold 11054 but not 12001.
            EXPECT_EQ(l.numbers.front() / 1000, n / 1000) << "one module per list";
            EXPECT_TRUE(seen.insert(n).second) << "declared twice";
            EXPECT_NE(nullptr, MessageModule::find(n / 1000)->lookup(n % 1000));
        }
    }
    // Keeps the loops above from passing on next to nothing if the patterns stop matching the
    // headers.
    EXPECT_GT(seen.size(), 20u);
    EXPECT_EQ(0, guard.count());

    Message lead(ERROR, CUST_MSG_POSITION);
    lead << 2u << 3u << 4u;
    EXPECT_STREQ("Customization file: field 2, line 3, column 4:", lead.text());
    MessageModule::forgetAll();
    MessageModule::setFileLocator(previous);
}

// What the tool prints: a numbered message with its text from the file,
// and the module-1 messages in its place when the file is missing.
TEST(MessageFiles, PrintedMessagesUseFileTextsOrModuleOne) {
    MessageModule::FileLocator previous = MessageModule::setFileLocator(&shippedFile);
    MessageModule::forgetAll();
    {
        // The inner block ends this guard before the second half begins, so each half prints only
        // its own messages.
        HandlerGuard guard;
        guard->raise(ERROR, GEN_MSG_VARIABLE_NOT_SET) << String("Vy_home");
        testing::internal::CaptureStderr();
        guard->print();
        EXPECT_EQ("ERROR [010100]: Variable Vy_home not set.\n",
                  testing::internal::GetCapturedStderr());
    }
    // Without this, module 10 would still answer with the shipped texts and the absent folder
    // would go unnoticed.
    MessageModule::forgetAll();
    folder() = testing::TempDir() + "/no_such_folder";
    MessageModule::setFileLocator(&fileInFolder);
    {
        HandlerGuard guard;
        guard->raise(ERROR, GEN_MSG_VARIABLE_NOT_SET) << String("Vy_home");
        testing::internal::CaptureStderr();
        guard->print();
        std::string printed = testing::internal::GetCapturedStderr();
        // Looks for parts of the output, as a system error with a text of its own is printed along
        // with these lines.
        EXPECT_NE(std::string::npos, printed.find("ERROR [010100]: (Message not available)\n"));
        EXPECT_NE(std::string::npos, printed.find("ERROR [001004]: Module 10 not initialized.\n"));
        EXPECT_NE(std::string::npos,
                  printed.find("ERROR [001001]: Error while reading message file '"));
    }
    MessageModule::forgetAll();
    MessageModule::setFileLocator(previous);
}

// Each shipped text takes the arguments its raisers give, in their order:
// filled with <1>, <2>, ... every marker shows, in turn, and no "%" is left.
TEST(MessageFiles, ShippedTextsTakeTheirArguments) {
    // Pairs a message number with the count of arguments it takes. A text that gains or loses a
    // "%" needs its entry changed here too.
    struct { int number; int args; } cases[] = {
        {10000, 0}, {10011, 0}, {10100, 1}, {10201, 1}, {10202, 1},
        {11001, 0}, {11002, 2}, {11003, 1}, {11004, 1}, {11006, 3}, {11007, 0},
        {11008, 0}, {11009, 0}, {11010, 0}, {11011, 0}, {11012, 0}, {11013, 1},
        {11014, 1}, {11015, 1}, {11016, 1}, {11017, 1}, {11018, 1}, {11019, 1},
        {11020, 1}, {11021, 1}, {11022, 1}, {11023, 1}, {11024, 1}, {11025, 2},
        {11026, 1}, {11027, 1}, {11028, 2}, {11029, 2}, {11034, 1}, {11035, 3},
        {11036, 1}, {11037, 1}, {11038, 1}, {11039, 1}, {11040, 1}, {11041, 1},
        {11042, 1}, {11043, 0}, {11045, 0}, {11054, 0},
        {112049, 1}, {112087, 2}, {112108, 0}, {112110, 0}, {112116, 3}, {112127, 2},
        {112130, 3}, {112132, 2}, {112133, 1}, {112134, 2}, {112135, 1}, {112136, 1},
        {112137, 1}, {112140, 1}, {112143, 1}, {112148, 2}, {112155, 1}, {112156, 2},
        {112157, 1}, {112159, 1}, {112168, 1}, {112169, 1}, {112191, 2}, {112192, 0},
        {112193, 1}, {112194, 0}, {112195, 0}, {112210, 1}, {112250, 0}, {112251, 0},
        {112254, 2}, {112264, 0}, {112265, 3}, {112266, 2}, {112267, 1},
        {115001, 0}, {115002, 1}, {115003, 2}, {115004, 0}, {115005, 1}, {115006, 1},
        {115007, 0}, {115009, 1}, {115011, 2}, {115012, 1}, {115013, 3}, {115014, 1},
        {115015, 4}, {115016, 1}, {115017, 5}, {115018, 1}, {115019, 5}, {115020, 2},
        {115021, 3}, {115022, 2}, {115023, 1}, {115024, 1}, {115025, 0},
        {120000, 0}, {120002, 0}, {120003, 0}, {120004, 0}, {120005, 0}, {120006, 0},
        {120007, 0}, {120008, 0}, {120010, 0}, {120011, 1}, {120012, 0}, {120013, 0},
        {120014, 3}, {120015, 1}, {120016, 0}, {120017, 2}, {120018, 0}, {120019, 0},
        {120020, 0}, {120023, 0}, {120025, 0}, {120027, 0}, {120031, 0}, {120032, 0},
        {120034, 0}, {120035, 0}, {120036, 2}, {120038, 1}, {120039, 0}, {120040, 2},
        {120041, 1}, {120042, 1}, {120043, 2}, {120044, 1}, {120046, 2}, {120047, 3},
        {120048, 1}, {120049, 1}, {120051, 2}, {120052, 0}, {120053, 0}, {120054, 2},
        {120055, 2}, {120057, 1}, {120058, 1}, {120059, 1}, {120061, 2}, {120062, 1},
        {120064, 1}, {120065, 1}, {120066, 1},
    };
    HandlerGuard guard;
    MessageModule::FileLocator previous = MessageModule::setFileLocator(&shippedFile);
    MessageModule::forgetAll();
    for (auto &c : cases) {
        SCOPED_TRACE(c.number);
        Message m(ERROR, c.number);
        for (int i = 1; i <= c.args; ++i)
            m << String(("<" + std::to_string(i) + ">").c_str());
        std::string text(m.text().chars());
        EXPECT_NE("(Message not available)", text);
        // A "%" left over means the text has more places than arguments. It also means that a
        // shipped text in this table cannot show a literal percent sign.
        EXPECT_EQ(std::string::npos, text.find('%')) << text;
        // Position of the marker found last. Each next marker may not stand before it: with "<1>"
        // at 8, "<2>" at 3 would fail. The closing bracket keeps "<1>" from matching a longer
        // number.
        size_t at = 0;
        for (int i = 1; i <= c.args; ++i) {
            size_t found = text.find("<" + std::to_string(i) + ">");
            ASSERT_NE(std::string::npos, found) << text;
            EXPECT_LE(at, found) << text;
            at = found;
        }
    }
    EXPECT_EQ(0, guard.count());
    MessageModule::forgetAll();
    MessageModule::setFileLocator(previous);
}
