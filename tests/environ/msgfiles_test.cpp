#include "environ/msgfiles.h"

#include "base/message.h"
#include "base/msgids.h"
#include "base/msgmodule.h"
#include "environ/environ.h"
#include "environ/package.h"
#include "environ/ubenv.h"
#include "environ/vypath.h"
#include "platform/files.h"
#include "platform/procenv.h"
#include "tests/support/envguard.h"
#include "tests/support/handler.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

char const CONNECTION_LOST[] = "Connection to % lost";
char const MODULE_120[] = "25 | Connection to % lost\n";
char const MODULE_10[] = "11 | No product edition known; set Vy_package.\n100 | Variable % not set.\n";

// Every test starts with no environment singleton, no installation layout
// and no message module read, so that the first numbered message finds its
// file the way a fresh process would. The directory cache never reads a
// folder twice: each case writes its files into folders of its own before
// its first message.
struct MessageFiles : ::testing::Test {
    MessageFiles() {
        env.set("VeyraUserEnv", "");
        forget();
    }
    ~MessageFiles() override { forget(); }

    static void forget() {
        MessageModule::forgetAll();
        Package::forgetCurrent();
        Vy_Location::forgetLayout();
    }
    // The environment composed again at the next use, as in a new process.
    void restart() {
        delete VyUBEnvironment::setInstance(nullptr);
        forget();
    }
    void write(std::string const &relative, std::string const &text) { env.write(relative, text); }
    std::string folder(std::string const &relative) const { return env.dir() + "/" + relative; }
    static std::string native(PathName const &path) {
        std::string text = path.fullPath();
        for (char &c : text)
            if (c == '\\')
                c = '/';
        return text;
    }
    static std::string textOf(int severity, int number) {
        return Message(severity, number).text().chars();
    }
    // The text of the first message of that number in the handler.
    std::string raised(int number) const {
        for (int i = 0; i < guard.count(); ++i)
            if (guard.numbers()[size_t(i)] == number)
                return guard.text(i).chars();
        return "<not raised>";
    }

    EnvGuard env;
    HandlerGuard guard;
};

}  // namespace

TEST_F(MessageFiles, SearchIsInstalledBeforeMain) {
    MessageModule::FileLocator installed = MessageModule::setFileLocator(nullptr);
    MessageModule::setFileLocator(installed);
    EXPECT_EQ(&vyMessageFileName, installed);
}

// Where Vy_home comes from and where below it the file lies. Only in the
// first case is the file in etc\message below the process variable VY_HOME,
// the one place the message library looks by itself.
TEST_F(MessageFiles, TextFoundWhereTheLayoutFindsIt) {
    struct {
        char const *name;
        char const *vyHome;    // VY_HOME, below the case's folder
        char const *siteHome;  // Vy_home in the site file below VY_HOME, or null
        char const *userHome;  // Vy_home in the user file, or null
        char const *package, *language;
        char const *file;      // where message.120 lies, below the case's folder
        char const *expected;
    } cases[] = {
        {"plain", "suite", nullptr, nullptr, nullptr, nullptr, "suite/etc/message/message.120",
         CONNECTION_LOST},
        {"target only", "suite", nullptr, nullptr, "Quorvantis-OMT/Oracle", nullptr,
         "suite/etc/message/t_ora/message.120", CONNECTION_LOST},
        {"target and language", "suite", nullptr, nullptr, "quorvantis-omt/sybase", "cpp",
         "suite/etc/message/t_syb/l_cpp/message.120", CONNECTION_LOST},
        {"user file", "empty", nullptr, "suite", nullptr, nullptr, "suite/etc/message/message.120",
         CONNECTION_LOST},
        {"site file", "empty", "suite", nullptr, nullptr, nullptr, "suite/etc/message/message.120",
         CONNECTION_LOST},
        {"user file over site file", "empty", "other", "suite", nullptr, nullptr,
         "suite/etc/message/message.120", CONNECTION_LOST},
        {"nowhere", "suite", nullptr, nullptr, "Quorvantis-OMT/Oracle", nullptr,
         "suite/etc/message/t_ing/message.120", "(Message not available)"},
    };
    int serial = 0;
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        guard->clear();
        std::string root = "case" + std::to_string(++serial) + "/";
        write(root + "empty/etc/readme", "");
        write(root + "suite/etc/message/unrelated.txt", "");
        write(root + "other/etc/message/message.120", "25 | wrong folder\n");
        write(root + c.file, MODULE_120);
        env.set("VY_HOME", folder(root + c.vyHome).c_str());
        if (c.siteHome != nullptr)
            write(root + c.vyHome + "/etc/vyenv", "Vy_home=" + folder(root + c.siteHome) + "\n");
        std::string user = folder(root + "user.txt");
        write(root + "user.txt", c.userHome != nullptr ? "Vy_home=" + folder(root + c.userHome) + "\n" : "");
        env.set("VeyraUserEnv", user.c_str());
        if (c.package != nullptr)
            env.set("VY_PACKAGE", c.package);
        else
            env.unset("VY_PACKAGE");
        if (c.language != nullptr)
            env.set("VY_TARGET_LANG", c.language);
        else
            env.unset("VY_TARGET_LANG");

        EXPECT_EQ(c.expected, textOf(ERROR, 120025));
        if (std::string(c.expected) == CONNECTION_LOST)
            EXPECT_EQ(0, guard.count());  // no FATAL 10011, nothing about the file
        else  // reported under the plain path below Vy_home
            EXPECT_EQ("Error while reading message file '" + folder(root + "suite") +
                          "\\etc\\message\\message.120'.",
                      raised(MSGFILE_MSG_READ_FAILED));
    }
}

// Finding module 120's file comes to the subfolder variants with no edition
// set: FATAL 10011 is raised in the middle of that search, and its own text
// is read from module 10's file by a search of its own, nested in the first.
TEST_F(MessageFiles, MessageRaisedDuringTheSearchFindsItsText) {
    write("suite/etc/message/message.10", MODULE_10);
    write("suite/etc/message/l_cpp/message.120", MODULE_120);
    env.set("VY_HOME", folder("suite").c_str());
    env.set("VY_TARGET_LANG", "cpp");
    EXPECT_EQ(CONNECTION_LOST, textOf(ERROR, 120025));
    EXPECT_EQ((std::vector<int>{GEN_MSG_NO_EDITION}), guard.numbers());
    EXPECT_EQ("No product edition known; set Vy_package.", raised(GEN_MSG_NO_EDITION));
}

// The same while the module being searched for is the one of the message
// raised: that message cannot have its text yet, the search goes on, and
// the module serves the text afterwards.
TEST_F(MessageFiles, MessageOfTheModuleBeingSearchedForWaitsForNothing) {
    write("suite/etc/message/l_cpp/message.10", MODULE_10);
    env.set("VY_HOME", folder("suite").c_str());
    env.set("VY_TARGET_LANG", "cpp");
    EXPECT_EQ("Variable % not set.", textOf(ERROR, GEN_MSG_VARIABLE_NOT_SET));
    EXPECT_EQ((std::vector<int>{GEN_MSG_NO_EDITION}), guard.numbers());
    EXPECT_EQ("(Message not available)", raised(GEN_MSG_NO_EDITION));
    EXPECT_EQ("No product edition known; set Vy_package.", textOf(FATAL, GEN_MSG_NO_EDITION));
}

// The installation folder's first use raises FATAL 10100 when the
// environment holds no Vy_home; looking up that message's text searches
// again below the folder just chosen instead of asking for it once more.
TEST_F(MessageFiles, MessageRaisedByTheFirstUseOfHome) {
    VyUBEnvironment *bare = new VyUBEnvironment;  // never loaded: no Vy_home
    delete VyUBEnvironment::setInstance(bare);
    EXPECT_EQ("(Message not available)", textOf(ERROR, 120025));
    EXPECT_TRUE(guard.contains(GEN_MSG_VARIABLE_NOT_SET));
    EXPECT_STREQ("c:\\Merrowin Quorvantis", Vy_Location::home().text());
}

// A message file that opens but cannot be read (root reads any file, so
// no permission bit makes one): a directory, and a link to the process's
// own memory, whose reading from address 0 fails. The module is not
// loaded, as when the file is missing, and the system error names the
// failure of the read.
TEST_F(MessageFiles, UnreadableFileIsReportedAsTheReadError) {
    struct { char const *name; int error; } cases[] = {
        {"directory", EISDIR},
        {"device fault", EIO},
    };
    int serial = 0;
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        guard->clear();
        std::string root = "unreadable" + std::to_string(++serial) + "/";
        write(root + "suite/etc/message/message.10", MODULE_10);
        std::string file = folder(root + "suite/etc/message/message.120");
        if (c.error == EISDIR)
            ASSERT_EQ(0, win::_mkdir(file.c_str()));
        else
            std::filesystem::create_symlink("/proc/self/mem", file);
        env.set("VY_HOME", folder(root + "suite").c_str());
        env.unset("VY_PACKAGE");
        env.unset("VY_TARGET_LANG");

        EXPECT_EQ("(Message not available)", textOf(ERROR, 120025));
        EXPECT_EQ((std::vector<int>{c.error, MSGFILE_MSG_READ_FAILED, MSGFILE_MSG_NOT_INITIALIZED}),
                  guard.numbers());
        EXPECT_EQ(SYSERR, guard.severities()[0]);
        EXPECT_EQ(std::strerror(c.error), raised(c.error));
        EXPECT_EQ("Error while reading message file '" + folder(root + "suite") +
                      "\\etc\\message\\message.120'.",
                  raised(MSGFILE_MSG_READ_FAILED));
        // Read once: a later message of the module only says it has none.
        guard->clear();
        EXPECT_EQ("(Message not available)", textOf(ERROR, 120025));
        EXPECT_EQ((std::vector<int>{MSGFILE_MSG_NOT_INITIALIZED}), guard.numbers());
    }
}

namespace {

// Reports a message while the singleton is being loaded again, at the
// moment its table has just been emptied.
class ReportingEnvironment : public VyUBEnvironment {
public:
    void destroyElement(void *element, int mode) override {
        if (text_.empty()) {
            composing_ = VyUBEnvironment::composing();
            text_ = Message(ERROR, 120025).text().chars();
        }
        VyUBEnvironment::destroyElement(element, mode);
    }
    std::string text_;
    int composing_ = 0;
};

}  // namespace

// A lookup then must neither fix the installation folder from the half-made
// table (which would keep the default folder for good, with FATAL 10100)
// nor recurse into the environment: it reads the file below VY_HOME.
TEST_F(MessageFiles, MessageRaisedDuringCompositionLeavesTheLayoutAlone) {
    write("process/etc/message/message.120", MODULE_120);
    write("suite/etc/message/message.120", "25 | from the user's folder\n");
    write("user.txt", "Vy_home=" + folder("suite") + "\n");
    env.set("VY_HOME", folder("process").c_str());
    env.set("VeyraUserEnv", folder("user.txt").c_str());
    ReportingEnvironment *reporting = new ReportingEnvironment;
    reporting->load();  // not the singleton yet, and nothing to clear
    delete VyUBEnvironment::setInstance(reporting);
    EXPECT_EQ(0, VyUBEnvironment::composing());
    reporting->load();
    EXPECT_EQ(1, reporting->composing_);
    EXPECT_EQ(CONNECTION_LOST, reporting->text_);
    EXPECT_EQ(0, VyUBEnvironment::composing());
    EXPECT_EQ(0, guard.count());
    EXPECT_EQ(folder("suite"), Vy_Location::home().text().chars());
    EXPECT_EQ(folder("suite") + "/etc/message/message.120", native(vyMessageFileName(120)));
}

namespace {

// Asks for a message's text when the singleton, made and loaded, copies
// Vy_lc_ctype to the process: instance() has not returned yet.
struct LocaleWatcher : EnvironSubscriber {
    void variableSet(char const *name) override {
        if (std::string(name) == "LC_CTYPE")
            text = Message(ERROR, 120025).text().chars();
    }
    std::string text = "<not asked>";
};

}  // namespace

TEST_F(MessageFiles, MessageRaisedWhileTheSingletonIsMade) {
    write("suite/etc/message/message.120", MODULE_120);
    write("user.txt", "Vy_home=" + folder("suite") + "\nVy_lc_ctype=C\n");
    env.set("VeyraUserEnv", folder("user.txt").c_str());
    LocaleWatcher watcher;
    Environ::subscribe(&watcher);
    VyUBEnvironment *made = VyUBEnvironment::instance();
    Environ::unsubscribe(&watcher);
    EXPECT_EQ(CONNECTION_LOST, watcher.text);
    EXPECT_EQ(made, VyUBEnvironment::instance());
    EXPECT_EQ(0, guard.count());
}

namespace {

// Built before main, so destroyed after every object that the layout made
// on first use. When a test has primed it, its destructor asks for a text
// of a module not read yet, as a static destructor of the program may; the
// locator must not walk the layout's destroyed objects then (the address
// sanitizer would stop the process), and the file comes from VY_HOME.
struct LookupAtExit {
    bool primed = false;
    ~LookupAtExit() {
        if (!primed)
            return;
        MessageModule::forgetAll();
        win::SetEnvironmentVariableA("VY_HOME", VY_SOURCE_DIR "/install");
        std::string text = Message(ERROR, 120025).text().chars();
        if (text != "Section missing in packed object.") {
            std::fprintf(stderr, "message text at exit: %s\n", text.c_str());
            std::_Exit(1);
        }
    }
} lookupAtExit;

}  // namespace

TEST_F(MessageFiles, SetAsideAtExit) {
    write("suite/etc/message/message.10", MODULE_10);
    env.set("VY_HOME", folder("suite").c_str());
    env.set("VY_TARGET_LANG", "cpp");
    // A search that makes the layout, the edition and the directory cache.
    EXPECT_EQ("(Message not available)", textOf(ERROR, 120025));
    lookupAtExit.primed = true;
}
