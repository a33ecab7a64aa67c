/*
 * Checks which directory each level, from the corporate down to a system version, gets from its
 * "fileSystemPath" answer and the directory above it, and which message numbers a refusal leaves
 * behind. The fixture fills a fake server with object images and answers two operations from
 * flags; a test changes an image, a place or a flag, asks for a directory and compares text and
 * numbers. Messages gather in one shared handler and loaded objects keep their old data, so the
 * table tests clear the handler before each row and mark an object NOT_LOADED when its image has
 * changed.
 */
#include "client/ldirs.h"

#include "tests/client/levelchain.h"
#include "environ/host.h"
#include "base/exchandler.h"

#include <string>
#include <vector>

using namespace ctx;

namespace {

// A property answer that makes the read fail: no result at all.
char const *const FAILS = PLACE_FAILS;

// The status is the only field the callers vary besides the number. The tests use 1 for a working
// version, which is placed through its own current context, and 2 for one not worked on, which
// needs a context from outside.
std::vector<Section> versionOf(char const *number, int status) {
    WireObid const nil;
    return {{"Version", xdrText(number) + xdrText("") + xdrInt(status) + xdrText("") + xdrInt(0) + xdrInt(0) +
                             xdrInt(0) + nil.bytes() + nil.bytes() + nil.bytes()}};
}

// The repository of the context tests with one phase and one system below
// its configuration version, and each level's "fileSystemPath" on cue.
class LevelDirs : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        putConfig("r1", "1.2.3");
        putPhase("impl", 2);
        putSystem("core", 2);
        putPhaseClass();
        places_.serve(server, corp);
        // The handler reads the flag at call time, so a test can change it after SetUp. A nil
        // handle is a good answer here: the phase has no version selected in that configuration
        // version.
        server.on("Phase", 10, [this](peer::OrbRequest const &) {
            return selected ? server.handle(phaseVersion) : peer::RepoPeer::nilHandle();
        });
        // Two different outcomes: empty bytes make the call itself fail, while a nil handle is a
        // valid answer meaning current nowhere. The failure flag is tested first, so it wins
        // whatever currentContext holds.
        server.on("Version", 1, [this](peer::OrbRequest const &) {
            if (contextFails)
                return Bytes();
            return currentContext ? server.handle(configVersion) : peer::RepoPeer::nilHandle();
        });
        // Every level above the system version but the corporate places
        // itself by default; the corporate sits in a fixed absolute place so
        // that the answers do not depend on the account's home.
        place(corp, "/corp");
    }

    // Writes both images because the default directory name joins the two: "r1" with "1.2.3"
    // becomes r1_1_2_3.
    void putConfig(char const *name, char const *number) {
        server.put(config, configImage(name, corp, project));
        server.put(configVersion, configVersionImage(number, corp, project, config));
    }
    // Takes the name from phaseName, so set that first. Only the server's image is replaced; a
    // phase already loaded shows its old name until it is marked NOT_LOADED.
    void putPhaseClass() {
        server.put(phase, objectChain("implPhase", corp) + std::vector<Section>{{"CustomLevel", WireObid().bytes()},
                                                                                  {"Versionable", WireObid().bytes()}} +
                              std::vector<Section>{{"Phase", xdrText(phaseName.c_str()) + xdrText("dev") +
                                                                 project.bytes() + WireObid().bytes() +
                                                                 WireObid().bytes() + WireObid().bytes() +
                                                                 WireObid().bytes()}});
    }
    // The name goes into the phase and the status into its version, so a change of status needs
    // the version reloaded and a change of name needs the phase reloaded.
    void putPhase(std::string name, int status) {
        phaseName = name;
        putPhaseClass();
        server.put(phaseVersion,
                   phaseVersionImage("implVersion", corp, versionOf("1", status), project, phase, config));
    }
    void putSystem(char const *name, int status) {
        server.put(system, systemImage(name, "lib", corp));
        server.put(systemVersion,
                   phaseSystemVersionImage("coreVersion", corp, versionOf("1", status), project, system, config,
                                           phase));
    }
    // Null: no property; FAILS: the read fails.
    void place(WireObid const &level, char const *value) { places_.place(level, value); }

    Location configDirectory() { return configVersionDirectory(*ConfigVersion(obid(configVersion))._proxy()); }
    // Without a context a nil ConfigVersion is passed, and the configuration version must then
    // come from the version's own current context or from the client context, depending on its
    // status.
    Location phaseDirectory(bool withContext) {
        return phaseVersionDirectory(*PhaseVersion(obid(phaseVersion))._proxy(),
                                     withContext ? ConfigVersion(obid(configVersion)) : ConfigVersion());
    }
    Location systemDirectory(bool withContext) {
        return systemVersionDirectory(*SystemVersion(obid(systemVersion))._proxy(),
                                      withContext ? ConfigVersion(obid(configVersion)) : ConfigVersion());
    }

    WireObid const phase = fresh("Phase"), phaseVersion = fresh("PhaseVersion"), system = fresh("System"),
                   systemVersion = fresh("SystemVersion");
    std::string phaseName = "impl";
    // These flags steer the two handlers set in SetUp. Each test runs on a new fixture, so a
    // change made in one test does not reach the next.
    bool selected = true;
    bool currentContext = true;
    bool contextFails = false;

private:
    LevelPlaces places_;
};

TEST_F(LevelDirs, CorporatePlaceFromPropertyOrHome) {
    std::string const home = Location(Vy_Host::homeDirectory()).text().chars();
    // A relative place is joined below the home directory, and one that climbs out of it is
    // refused: "a\..\..\b" enters a, returns to home and then steps above it. Null, empty and "."
    // all mean home itself.
    struct {
        char const *value;
        std::string directory;
        std::vector<int> messages;
    } const cases[] = {
        {nullptr, home, {}},
        {"", home, {}},
        {".", home, {}},
        {"/srv/vy", "/srv/vy", {}},
        {"D:\\work", "D:\\work", {}},
        {"sub", home + "\\sub", {}},
        {"..", ".", {112280, 112193}},
        {"a\\..\\..\\b", ".", {112280, 112193}},
        {FAILS, ".", {}},  // the read's own messages, then 112193
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        ExceptionHandler::instance()->clear();
        place(corp, c.value);
        // No load state is reset between rows although the expected directory changes, so the
        // property has to be read anew on each call.
        Location const got = Corporate(obid(corp))->directory();
        EXPECT_STREQ(c.directory.c_str(), got.text().chars());
        std::vector<int> const raised = numbers();
        // Compares pointers, not text, which works because the table row holds the very pointer
        // FAILS. Only the last number is fixed for this row, since the failed read puts its own
        // messages in front.
        if (c.value == FAILS) {
            ASSERT_GE(raised.size(), 2u);
            EXPECT_EQ(112193, raised.back());
        } else {
            EXPECT_EQ(c.messages, raised);
        }
    }
}

TEST_F(LevelDirs, ProjectPlaceBelowTheCorporate) {
    // Unlike the corporate, a project with no place or an empty one gets a directory named after
    // itself, while "." means the parent's own directory. A leading backslash is enough to make a
    // place absolute. Both slashes separate parts: "sub/../../x" goes down one and up two, leaving
    // the corporate directory, and is refused.
    struct {
        char const *value;
        char const *directory;
        std::vector<int> messages;
    } const cases[] = {
        {nullptr, "/corp\\Tools", {}},
        {"", "/corp\\Tools", {}},
        {".", "/corp", {}},
        {"D:\\data", "D:\\data", {}},
        {"\\data", "\\data", {}},
        {"sub\\dir", "/corp\\sub\\dir", {}},
        {".\\sub", "/corp\\sub", {}},
        {"..\\up", ".", {112280, 112193}},
        {"sub/../../x", ".", {112280, 112193}},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        ExceptionHandler::instance()->clear();
        place(project, c.value);
        Location const got = Project(obid(project))->directory();
        EXPECT_STREQ(c.directory, got.text().chars());
        EXPECT_EQ(c.messages, numbers());
    }
}

TEST_F(LevelDirs, ConfigVersionDefaultNameAndRefusedNames) {
    // Blanks in the name and dots in the number turn into underscores, so "main config" and "1.2"
    // give main_config_1_2. A separator or ".." in the configuration's name is refused, not
    // replaced.
    struct {
        char const *config;
        char const *number;
        char const *directory;
        std::vector<int> messages;
    } const cases[] = {
        {"main config", "1.2", "/corp\\Tools\\main_config_1_2", {}},
        {"r1", "1.2.3", "/corp\\Tools\\r1_1_2_3", {}},
        {"..", "1", ".", {112280, 112193}},
        {"x/..", "1", ".", {112280, 112193}},
        {"a\\b", "1", ".", {112280, 112193}},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.config);
        ExceptionHandler::instance()->clear();
        putConfig(c.config, c.number);
        // The number comes from the version and the name from the configuration, so both must be
        // loaded again or the row would be judged on the values of the one before.
        ConfigVersion(obid(configVersion))->setLoadState(ORB_proxy::NOT_LOADED);
        Config(obid(config))->setLoadState(ORB_proxy::NOT_LOADED);
        EXPECT_STREQ(c.directory, configDirectory().text().chars());
        EXPECT_EQ(c.messages, numbers());
    }
}

TEST_F(LevelDirs, PhaseDefaultNameAndRefusedNames) {
    // A phase's directory uses its name alone, without a number. Tab and newline become
    // underscores, but an empty name is refused, since no usable directory name is left.
    struct {
        char const *name;
        char const *directory;
        std::vector<int> messages;
    } const cases[] = {
        {"a\tb\nc", "/corp\\Tools\\r1_1_2_3\\a_b_c", {}},
        {"", ".", {112280, 112193}},
        {".", ".", {112280, 112193}},
        {"..", ".", {112280, 112193}},
        {"../../etc", ".", {112280, 112193}},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        ExceptionHandler::instance()->clear();
        phaseName = c.name;
        putPhaseClass();
        Phase(obid(phase))->setLoadState(ORB_proxy::NOT_LOADED);
        EXPECT_STREQ(c.directory, phaseDirectory(true).text().chars());
        EXPECT_EQ(c.messages, numbers());
    }
}

TEST_F(LevelDirs, SystemPlaceThroughTheWholeChain) {
    EXPECT_STREQ("/corp\\Tools\\r1_1_2_3\\impl\\core", systemDirectory(true).text().chars());
    EXPECT_TRUE(numbers().empty());

    // "src" takes the place of the default name core, and "." puts the phase in its parent's
    // directory, so impl drops out of the path.
    place(systemVersion, "src");
    place(phaseVersion, ".");
    EXPECT_STREQ("/corp\\Tools\\r1_1_2_3\\src", systemDirectory(true).text().chars());
    // An absolute place cuts off everything above it: corporate and project no longer count, the
    // phase still adds nothing, and /abs\src remains.
    place(configVersion, "/abs");
    EXPECT_STREQ("/abs\\src", systemDirectory(true).text().chars());
    EXPECT_TRUE(numbers().empty());
}

// Each level on the way up adds its own 112193 after the failure below it.
TEST_F(LevelDirs, FailureDeepDownReachesEveryLevel) {
    place(project, FAILS);
    EXPECT_STREQ(".", systemDirectory(true).text().chars());
    std::vector<int> const raised = numbers();
    // Four levels report in turn: project, configuration version, phase version and system
    // version. The fifth number at least comes from the failed read itself, and the size check
    // also keeps end() - 4 inside the vector.
    ASSERT_GE(raised.size(), 5u);
    EXPECT_EQ(std::vector<int>(4, 112193), std::vector<int>(raised.end() - 4, raised.end()));
}

TEST_F(LevelDirs, ContextsThatGiveNoPlace) {
    struct {
        char const *name;
        int status;
        bool currentContext;
        bool selected;
        bool system;
        char const *directory;
        std::vector<int> messages;
    } const cases[] = {
        // not working, no argument, the client context holds no configuration version
        {"phase outside any context", 2, true, true, false, ".", {112194, 112193}},
        {"system outside any context", 2, true, true, true, ".", {112195, 112193}},
        // working and current nowhere: no place and nothing said
        {"working phase current nowhere", 1, false, true, false, ".", {}},
        {"working system current nowhere", 1, false, true, true, ".", {}},
        // working: its own current context places it
        {"working system", 1, true, true, true, "/corp\\Tools\\r1_1_2_3\\impl\\core", {}},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        ExceptionHandler::instance()->clear();
        contextFails = false;
        currentContext = c.currentContext;
        selected = c.selected;
        putPhase("impl", c.status);
        putSystem("core", c.status);
        // The status is held in the version images, so these two must be loaded again for each
        // row.
        PhaseVersion(obid(phaseVersion))->setLoadState(ORB_proxy::NOT_LOADED);
        SystemVersion(obid(systemVersion))->setLoadState(ORB_proxy::NOT_LOADED);
        Location const got = c.system ? systemDirectory(false) : phaseDirectory(false);
        EXPECT_STREQ(c.directory, got.text().chars());
        EXPECT_EQ(c.messages, numbers());
    }
}

// A version that is not worked on, asked without a context, is placed in
// the configuration version the client context has selected.
TEST_F(LevelDirs, ClientContextGivesTheConfiguration) {
    ASSERT_EQ(0, context.setLevelIdPath(String(ids({corp, project, configVersion}).c_str())));
    // Drops whatever setting the path may have raised, so that the check for no messages covers
    // the directory calls alone.
    ExceptionHandler::instance()->clear();
    EXPECT_STREQ("/corp\\Tools\\r1_1_2_3\\impl", phaseDirectory(false).text().chars());
    EXPECT_STREQ("/corp\\Tools\\r1_1_2_3\\impl\\core", systemDirectory(false).text().chars());
    EXPECT_TRUE(numbers().empty());
    EXPECT_TRUE(server.calls("Version", 1).empty());  // no current context asked
}

// A working version whose current context cannot be asked has no place:
// that is a failure, not "current nowhere".
TEST_F(LevelDirs, FailedContextCallIsAFailure) {
    putPhase("impl", 1);
    putSystem("core", 1);
    contextFails = true;
    // The directory is "." here just as for a version current nowhere, so the messages are the
    // only thing that tells the two outcomes apart.
    for (bool system : {false, true}) {
        SCOPED_TRACE(system ? "system" : "phase");
        ExceptionHandler::instance()->clear();
        Location const got = system ? systemDirectory(false) : phaseDirectory(false);
        EXPECT_STREQ(".", got.text().chars());
        std::vector<int> const raised = numbers();
        ASSERT_FALSE(raised.empty());
        EXPECT_EQ(112193, raised.back());
    }
}

TEST_F(LevelDirs, PhaseSelectingNoVersionIsNamed) {
    selected = false;
    EXPECT_STREQ(".", systemDirectory(true).text().chars());
    // A single 112193 follows, from the system version: the search stops at the phase, before any
    // phase version is asked for its directory.
    EXPECT_EQ((std::vector<int>{112254, 112193}), numbers());

    // A system version of no phase names it "?".
    handler().clear();
    server.put(systemVersion, phaseSystemVersionImage("coreVersion", corp, versionOf("1", 2), project, system, config,
                                                      WireObid()));
    // The system version was loaded with its phase by the call above, so without this the new
    // image would not be seen.
    SystemVersion(obid(systemVersion))._proxy()->setLoadState(ORB_proxy::NOT_LOADED);
    EXPECT_STREQ(".", systemDirectory(true).text().chars());
    EXPECT_EQ((std::vector<int>{112254, 112193}), numbers());
    // The second name in the text is the number of the configuration version passed as context.
    EXPECT_STREQ("'?' has no version selected in '1.2.3'.", messageText(0).chars());
}

}  // namespace
