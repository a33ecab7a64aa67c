#include "client/urename.h"

#include "tests/client/levelchain.h"
#include "tests/support/scratchdir.h"
#include "base/exchandler.h"
#include "base/messenger.h"

#include <sys/stat.h>

#include <string>
#include <vector>

using namespace ctx;

namespace {

// A property answer that makes the read fail: no result at all.
char const *const FAILS = PLACE_FAILS;

bool isDirectory(std::string const &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Collects the notices that are printed at once instead of collected.
class Notices : public Messenger {
public:
    void message(Message const &msg) override { texts.push_back(msg.text().chars()); }
    std::vector<std::string> texts;
};

// The context tests' repository with the corporate placed in a scratch
// folder: the project's default directory is <scratch>\Tools and its
// configuration's versions' <scratch>\Tools\<name>_<number>.
class Rename : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        places_.serve(server, corp);
        server.on("Config", 1, [this](peer::OrbRequest const &) { return server.handles(versions); });
        server.on("Config", 2, [this](peer::OrbRequest const &r) {
            sentNames.push_back(r.argumentData());
            return xdrInt(stubAnswer);
        });
        server.on("Project", 22, [this](peer::OrbRequest const &r) {
            sentNames.push_back(r.argumentData());
            return xdrInt(stubAnswer);
        });
        place(corp, scratch.native().c_str());
        for (size_t i = 0; i < versions.size(); ++i)
            server.put(versions[i], configVersionImage(numbers_[i], corp, project, config));
    }

    void place(WireObid const &level, char const *value) { places_.place(level, value); }
    void nameConfig(char const *name) { server.put(config, configImage(name, corp, project)); }
    void nameProject(char const *name) { server.put(project, projectImage(name, corp, corp)); }
    int renameConfig(char const *newName) { return Config(obid(config))->name(newName); }
    int renameProject(char const *newName) { return Project(obid(project))->name(newName); }
    void makeDir(std::string const &name) { scratch.write(name + "/keep", name); }

    ScratchDir scratch;
    WireObid const v10 = fresh("ConfigVersion"), v20 = fresh("ConfigVersion"), v30 = fresh("ConfigVersion");
    std::vector<WireObid> versions{v10, v20, v30};
    int stubAnswer = 0;
    std::vector<Bytes> sentNames;

private:
    char const *numbers_[3] = {"1.0", "2.0", "3.0"};
    LevelPlaces places_;
};

// Default directories follow the name in the order the server lists the
// versions; a placed one and a missing one are passed over in silence.
TEST_F(Rename, ConfigMovesTheDefaultDirectoriesOfItsVersions) {
    nameConfig("my conf");
    place(v30, "elsewhere");
    makeDir("Tools/my_conf_1_0");
    makeDir("Tools/my_conf_3_0");
    Notices notices;

    EXPECT_EQ(0, renameConfig("your conf"));
    EXPECT_TRUE(numbers().empty()) << messageText(0).chars();
    EXPECT_EQ(std::vector<Bytes>{xdrText("your conf")}, sentNames);
    EXPECT_EQ("Tools/my_conf_1_0", scratch.read("Tools/your_conf_1_0/keep"));
    EXPECT_FALSE(isDirectory(scratch.path("Tools/my_conf_1_0")));
    EXPECT_TRUE(isDirectory(scratch.path("Tools/my_conf_3_0")));
    EXPECT_FALSE(isDirectory(scratch.path("Tools/your_conf_3_0")));
    ASSERT_EQ(1u, notices.texts.size());
    EXPECT_EQ("Moving directory '" + scratch.native() + "\\Tools\\my_conf_1_0' to '" + scratch.native() +
                  "\\Tools\\your_conf_1_0'.",
              notices.texts[0]);
}

// A move that meets an existing target replaces nothing; the other
// versions still move, and the answer is the failure.
TEST_F(Rename, ConfigMoveOntoAnExistingDirectoryFailsAndTheRestGoOn) {
    nameConfig("old");
    makeDir("Tools/old_1_0");
    makeDir("Tools/new_1_0");
    makeDir("Tools/old_2_0");
    Notices notices;

    EXPECT_EQ(-1, renameConfig("new"));
    ASSERT_FALSE(numbers().empty());
    EXPECT_EQ(112266, numbers().back());
    EXPECT_TRUE(hasMessage(11025));
    EXPECT_EQ("Tools/new_1_0", scratch.read("Tools/new_1_0/keep"));
    EXPECT_EQ("Tools/old_1_0", scratch.read("Tools/old_1_0/keep"));
    EXPECT_EQ("Tools/old_2_0", scratch.read("Tools/new_2_0/keep"));
    EXPECT_EQ(2u, notices.texts.size());
}

// Names that would pick the project's own directory, or one outside it,
// are refused before the server hears of the rename.
TEST_F(Rename, HostileNamesAreRefusedBeforeAnythingIsSent) {
    makeDir("Tools/r1_1_0");
    struct {
        char const *oldName;
        char const *newName;
    } const cases[] = {
        {"r1", ""},        {"r1", "."},   {"r1", ".."},  {"r1", "..\\x"}, {"r1", "a/b"},
        {"", "r2"},        {".", "r2"},   {"..", "r2"},  {"a\\..", "r2"}, {"x\\", "r2"},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(std::string(c.oldName) + " -> " + c.newName);
        handler().clear();
        sentNames.clear();
        nameConfig(c.oldName);
        Config(obid(config))._proxy()->setLoadState(ORB_proxy::NOT_LOADED);
        EXPECT_EQ(-1, renameConfig(c.newName));
        EXPECT_EQ((std::vector<int>{112280, 112266}), numbers());
        EXPECT_TRUE(sentNames.empty());
    }
    // A NUL would end the directory's text before the name does.
    handler().clear();
    nameConfig("r1");
    Config(obid(config))._proxy()->setLoadState(ORB_proxy::NOT_LOADED);
    EXPECT_EQ(-1, Config(obid(config))->name(String("\0x", 2)));
    EXPECT_EQ((std::vector<int>{112280, 112266}), numbers());

    nameProject("..");
    EXPECT_EQ(-1, renameProject("Tools2"));
    EXPECT_TRUE(sentNames.empty());
    EXPECT_TRUE(isDirectory(scratch.path("Tools/r1_1_0")));
}

// A refused rename touches nothing; the same name has nothing to move.
TEST_F(Rename, FailedStubOrSameNameMovesNothing) {
    makeDir("Tools/r1_1_0");
    stubAnswer = -1;
    EXPECT_EQ(-1, renameConfig("r2"));
    EXPECT_TRUE(numbers().empty() || numbers().back() != 112266);
    EXPECT_TRUE(server.calls("Config", 1).empty());
    EXPECT_EQ(-1, renameProject("Tools2"));
    EXPECT_TRUE(isDirectory(scratch.path("Tools/r1_1_0")));

    handler().clear();
    stubAnswer = 0;
    EXPECT_EQ(0, renameConfig("r1"));
    EXPECT_EQ(0, renameProject("Tools"));
    EXPECT_TRUE(numbers().empty()) << messageText(0).chars();
    EXPECT_TRUE(isDirectory(scratch.path("Tools/r1_1_0")));
}

// The project's directory moves only when no property places it; a read
// of the property that fails is no licence to move.
TEST_F(Rename, ProjectMovesItsDefaultDirectory) {
    struct {
        char const *property;
        int result;
        bool moved;
        std::vector<int> last;
    } const cases[] = {
        {nullptr, 0, true, {}},
        {"", 0, true, {}},
        {"elsewhere", 0, false, {}},
        {FAILS, -1, false, {112266}},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.property ? c.property : "(none)");
        handler().clear();
        makeDir("Tools");
        place(project, c.property);
        Notices notices;
        EXPECT_EQ(c.result, renameProject("New Tools"));
        EXPECT_EQ(c.moved, isDirectory(scratch.path("New_Tools")));
        EXPECT_NE(c.moved, isDirectory(scratch.path("Tools")));
        EXPECT_EQ(c.moved ? 1u : 0u, notices.texts.size());
        if (!c.last.empty()) {
            ASSERT_FALSE(numbers().empty());
            EXPECT_EQ(c.last.back(), numbers().back());
        }
        std::system(("rm -rf '" + scratch.path("New_Tools") + "' '" + scratch.path("Tools") + "'").c_str());
    }
}

TEST_F(Rename, ProjectMoveNeverReplacesAnExistingDirectory) {
    Notices notices;
    makeDir("Tools");
    makeDir("Tools2");
    EXPECT_EQ(-1, renameProject("Tools2"));
    ASSERT_FALSE(numbers().empty());
    EXPECT_EQ(112266, numbers().back());
    EXPECT_EQ("Tools", scratch.read("Tools/keep"));
    EXPECT_EQ("Tools2", scratch.read("Tools2/keep"));
}

// The context is read again only when it holds the renamed kind of level;
// when that fails the directories still follow the repository and the
// answer says that the context did not.
TEST_F(Rename, ContextIsSetAgainFromItsLevelDepth) {
    Notices notices;
    makeDir("Tools/r1_1_0");
    ASSERT_EQ(0, context.setLevelIdPath(String(ids({corp, project}).c_str())));
    CountingSubscriber subscriber;
    context.subscribe(&subscriber);
    EXPECT_EQ(0, renameConfig("r2"));
    EXPECT_EQ(0, subscriber.calls);
    EXPECT_EQ(0, renameProject("Tools"));
    EXPECT_EQ(1, subscriber.calls);

    ASSERT_EQ(0, context.setLevelIdPath(String(ids({corp, project, configVersion}).c_str())));
    subscriber.calls = 0;
    EXPECT_EQ(0, renameConfig("r3"));
    EXPECT_EQ(1, subscriber.calls);
    EXPECT_TRUE(numbers().empty()) << messageText(0).chars();

    // The context's configuration version is gone from the server.
    server.erase(configVersion);
    ConfigVersion(obid(configVersion))._proxy()->setLoadState(ORB_proxy::NOT_LOADED);
    nameConfig("r3");
    Config(obid(config))._proxy()->setLoadState(ORB_proxy::NOT_LOADED);
    makeDir("Tools/r3_2_0");
    EXPECT_EQ(-1, renameConfig("r4"));
    ASSERT_FALSE(numbers().empty());
    EXPECT_EQ(112266, numbers().back());
    EXPECT_TRUE(isDirectory(scratch.path("Tools/r4_2_0")));
}

}  // namespace
