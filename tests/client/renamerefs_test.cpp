#include "client/uitemfinde.h"

#include "tests/client/ctxfixture.h"
#include "tests/support/scratchdir.h"
#include "base/exchandler.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace ctx;

namespace {

bool isDirectory(std::string const &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<Section> frozenVersion(char const *number) {
    WireObid const nil;
    return {{"Version", xdrText(number) + xdrText("") + xdrInt(2) + xdrText("") + xdrInt(0) + xdrInt(0) + xdrInt(0) +
                             nil.bytes() + nil.bytes() + nil.bytes()}};
}

// The context tests' repository with a phase version "impl" in the
// configuration version and, in the scratch folder, the phase version's
// directory <scratch>\Tools\r1_1_2_3\impl. The item "old core" defines the
// system "old core"; the rename replaces it by the item "new core" with
// its system "new core", and every system version's default directory is
// named after its system.
class RenameRefs : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        WireObid const nil;
        server.put(phase, objectChain("implPhase", corp) +
                              std::vector<Section>{{"CustomLevel", nil.bytes()}, {"Versionable", nil.bytes()},
                                                   {"Phase", xdrText("impl") + xdrText("dev") + project.bytes() +
                                                                 nil.bytes() + nil.bytes() + nil.bytes() +
                                                                 nil.bytes()}});
        server.put(phaseVersion,
                   objectChain("implVersion", corp) +
                       std::vector<Section>{{"CustomLevelVersion", nil.bytes() + nil.bytes()}, {"ItemFinder", {}}} +
                       frozenVersion("1") +
                       std::vector<Section>{{"PhaseVersion", project.bytes() + phase.bytes() + config.bytes() +
                                                                 nil.bytes() + nil.bytes()}});
        putItem(oldItem, "old core");
        putItem(newItem, "new core");
        putSystem(oldSystem, oldSystemVersion, "old core", oldItem);
        putSystem(newSystem, newSystemVersion, "new core", newItem);
        server.put(group, objectChain("group", corp));

        server.on("PropertyObject", 4, [this](peer::OrbRequest const &r) {
            if (r.target.serial != corp.serial)
                return peer::RepoPeer::nilHandle();
            WireObid const value = fresh("PropertyValue");
            server.put(value, {{"RepositoryObject", xdrText("place") + corp.bytes()},
                               {"PropertyValue", xdrText("fileSystemPath") + xdrText(scratch.native().c_str()) +
                                                     corp.bytes()}});
            return server.handle(value);
        });
        server.on("Phase", 10, [this](peer::OrbRequest const &) {
            return selected ? server.handle(phaseVersion) : peer::RepoPeer::nilHandle();
        });
        server.on("ItemFinder", 7, [this](peer::OrbRequest const &) {
            Bytes changes = xdrInt(static_cast<int32_t>(changed.size()));
            for (auto const &c : changed)
                changes = changes + c.first.bytes() + c.second.bytes();
            return xdrInt(serverAnswer) + changes + xdrInt(0);
        });
        server.on("Item", 3, [this](peer::OrbRequest const &) {
            return xdrInt(0) + server.handles(decompositions) + server.handles(fileDecompositions);
        });
        server.on("System", 10, [this](peer::OrbRequest const &) { return server.handle(newSystemVersion); });
        server.on("PropertyObject", 5, [](peer::OrbRequest const &) { return xdrText(""); });
        server.on("PhaseVersion", 12, [this](peer::OrbRequest const &) { return server.handle(foundSystemVersion); });
    }

    void putItem(WireObid const &item, char const *name) {
        server.put(item, {{"RepositoryObject", xdrText(name) + corp.bytes()},
                          {"Item", xdrText(name) + xdrText("") + project.bytes() + WireObid().bytes()}});
    }
    void putSystem(WireObid const &system, WireObid const &version, char const *name, WireObid const &item) {
        WireObid const nil;
        server.put(system, objectChain(name, corp) +
                               std::vector<Section>{{"CustomLevel", nil.bytes()}, {"Versionable", nil.bytes()},
                                                    {"System", xdrText(name) + xdrText("lib") + project.bytes() +
                                                                   phase.bytes() + item.bytes() + nil.bytes() +
                                                                   nil.bytes() + nil.bytes()}});
        Bytes own = project.bytes() + system.bytes() + config.bytes() + phase.bytes();
        for (int i = 0; i < 7; ++i)
            own = own + nil.bytes();
        server.put(version, objectChain(name, corp) +
                                std::vector<Section>{{"CustomLevelVersion", nil.bytes() + nil.bytes()},
                                                     {"ItemFinder", {}},
                                                     {"ItemKeeper", {}}} +
                                frozenVersion("1") + std::vector<Section>{{"SystemVersion", own}});
    }

    // A file of the new system and a version of it, of the class given.
    void putFile(WireObid const &file, WireObid const &version, char const *name, int32_t fileClass) {
        WireObid const nil;
        server.put(file, objectChain(name, corp) +
                             std::vector<Section>{{"Versionable", nil.bytes()},
                                                  {"File", xdrText(name) + xdrText("c") + xdrInt(fileClass) +
                                                               project.bytes() + newSystem.bytes() + newItem.bytes() +
                                                               nil.bytes()}});
        server.put(version, objectChain("v", corp) +
                                std::vector<Section>{
                                    {"Version", xdrText("1") + xdrText("") + xdrInt(2) + xdrText("") + xdrInt(0) +
                                                    xdrInt(0) + xdrInt(0) + nil.bytes() + nil.bytes() + nil.bytes()},
                                    {"FileVersion", xdrInt(0) + project.bytes() + newSystem.bytes() + file.bytes() +
                                                        config.bytes() + phase.bytes() + nil.bytes()},
                                    {"RemoteFile", {}},
                                    {"ExternalFileVersion", {}}});
    }

    int renameThrough(ItemFinder const &finder) {
        return finder->renameRefs(Item(obid(oldItem)), "new core", 0, ConfigVersion(obid(configVersion)));
    }
    int rename() { return renameThrough(ItemFinder(PhaseVersion(obid(phaseVersion))._proxy())); }
    void enter(std::vector<WireObid> const &levels) {
        ASSERT_EQ(0, context.setLevelIdPath(String(ids(levels).c_str())));
    }
    std::string const phaseDir = "Tools/r1_1_2_3/impl";
    void makeDir(std::string const &name) { scratch.write(phaseDir + "/" + name + "/keep", name); }
    bool hasDir(std::string const &name) { return isDirectory(scratch.path(phaseDir + "/" + name)); }

    ScratchDir scratch;
    WireObid const phase = fresh("Phase"), phaseVersion = fresh("PhaseVersion"), oldItem = fresh("Item"),
                   newItem = fresh("Item"), oldSystem = fresh("System"), newSystem = fresh("System"),
                   oldSystemVersion = fresh("SystemVersion"), newSystemVersion = fresh("SystemVersion"),
                   group = fresh("SavedGroupVersion");
    int serverAnswer = 0;
    bool selected = true;
    std::vector<std::pair<WireObid, WireObid>> changed{{oldItem, newItem}};
    std::vector<WireObid> decompositions{newSystemVersion};
    std::vector<WireObid> fileDecompositions;
    WireObid foundSystemVersion = newSystemVersion;
};

// Below depth 5 every answer but -1 goes on to the files; at depth 5 and 6
// only 0 does, and any other answer comes back as it is.
TEST_F(RenameRefs, SuccessIsCountedByTheContextsDepth) {
    struct {
        int depth;
        int answer;
        int result;
        bool moved;
    } const cases[] = {
        {3, -1, -1, false}, {3, 0, 0, true}, {3, 3, 0, true},
        {5, -1, -1, false}, {5, 0, 0, true}, {5, 3, 3, false},
    };
    std::vector<WireObid> const levels{corp, project, configVersion, phaseVersion, oldSystemVersion};
    for (auto const &c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + " / " + std::to_string(c.answer));
        handler().clear();
        std::system(("rm -rf '" + scratch.path(phaseDir) + "'").c_str());
        makeDir("old_core");
        enter(std::vector<WireObid>(levels.begin(), levels.begin() + c.depth));
        serverAnswer = c.answer;
        size_t const asked = server.calls("Item", 3).size();
        EXPECT_EQ(c.result, rename());
        EXPECT_EQ(c.moved, hasDir("new_core"));
        EXPECT_NE(c.moved, hasDir("old_core"));
        EXPECT_EQ(c.moved, server.calls("Item", 3).size() > asked);
        EXPECT_TRUE(numbers().empty()) << messageText(0).chars();
    }
}

// The context that stands at the replaced system's version moves to the
// new one, before the directory follows the name.
TEST_F(RenameRefs, ContextFollowsTheReplacedSystem) {
    makeDir("old_core");
    enter({corp, project, configVersion, phaseVersion, oldSystemVersion});
    EXPECT_EQ(0, rename());
    EXPECT_TRUE(numbers().empty()) << messageText(0).chars();
    EXPECT_EQ(ids({corp, project, configVersion, phaseVersion, newSystemVersion}), context.levelIdPathText().chars());
    EXPECT_EQ("old_core", scratch.read(phaseDir + "/new_core/keep"));

    // A context below depth 5 is never moved, whatever the server changed.
    enter({corp, project, configVersion});
    EXPECT_EQ(0, rename());
    EXPECT_EQ(ids({corp, project, configVersion}), context.levelIdPathText().chars());
}

// A context that cannot take the new system version does not keep the
// directories from following the server, but the answer is a failure.
TEST_F(RenameRefs, FailedContextMoveStillMovesButFails) {
    makeDir("old_core");
    enter({corp, project, configVersion, phaseVersion, oldSystemVersion});
    foundSystemVersion = fresh("SystemVersion");  // the server holds no image of it
    EXPECT_EQ(-1, rename());
    ASSERT_FALSE(numbers().empty());
    EXPECT_EQ(112265, numbers().back());
    EXPECT_TRUE(hasDir("new_core"));
    EXPECT_FALSE(hasDir("old_core"));
}

// Only phase versions, system versions and diagrams have a phase version;
// any other finder is refused before the server hears of it.
TEST_F(RenameRefs, FinderMustLeadToAPhaseVersion) {
    EXPECT_EQ(-1, renameThrough(ItemFinder(SavedGroupVersion(obid(group))._proxy())));
    EXPECT_EQ((std::vector<int>{0, 112265}), numbers());
    EXPECT_EQ("Could not find phase version of " + idText(group) + ".", messageText(0).chars());
    EXPECT_TRUE(server.calls("ItemFinder", 7).empty());

    // No item and no context: each is named "?".
    handler().clear();
    EXPECT_EQ(-1, ItemFinder(SavedGroupVersion(obid(group))._proxy())->renameRefs(Item(), "new core", 0, ConfigVersion()));
    EXPECT_STREQ("Cannot rename references to '?' as 'new core' in '?'.", messageText(1).chars());

    // A system version finder whose phase selects nothing: the server
    // renames, nothing moves on the client.
    handler().clear();
    makeDir("old_core");
    selected = false;
    EXPECT_EQ(0, renameThrough(ItemFinder(SystemVersion(obid(oldSystemVersion))._proxy())));
    EXPECT_EQ(1u, server.calls("ItemFinder", 7).size());
    EXPECT_TRUE(hasDir("old_core"));

    selected = true;
    EXPECT_EQ(0, renameThrough(ItemFinder(SystemVersion(obid(oldSystemVersion))._proxy())));
    EXPECT_TRUE(hasDir("new_core"));
    EXPECT_TRUE(numbers().empty()) << messageText(0).chars();
}

// What the client must not do with an answer or a place: index an empty
// change list, replace a directory, or take a name that picks the phase
// version's own directory.
TEST_F(RenameRefs, UnsafeAnswersMoveNothing) {
    makeDir("old_core");
    changed.clear();
    EXPECT_EQ(0, rename());
    EXPECT_TRUE(hasDir("old_core"));
    EXPECT_TRUE(server.calls("Item", 3).empty());

    changed = {{oldItem, newItem}};
    makeDir("new_core");
    EXPECT_EQ(-1, rename());
    ASSERT_FALSE(numbers().empty());
    EXPECT_EQ(112265, numbers().back());
    EXPECT_EQ("old_core", scratch.read(phaseDir + "/old_core/keep"));
    EXPECT_EQ("new_core", scratch.read(phaseDir + "/new_core/keep"));

    for (char const *name : {"", ".", "..", "a\\..\\b"}) {
        SCOPED_TRACE(name);
        handler().clear();
        putItem(oldItem, name);
        Item(obid(oldItem))._proxy()->setLoadState(ORB_proxy::NOT_LOADED);
        size_t const asked = server.calls("Item", 3).size();
        EXPECT_EQ(-1, rename());
        EXPECT_EQ((std::vector<int>{112280, 112265}), numbers());
        EXPECT_EQ(asked, server.calls("Item", 3).size());
    }
    EXPECT_TRUE(hasDir("old_core"));
}

// A name, old or new, that would not make a place of its own below the
// phase version is refused before the server hears of the rename.
TEST_F(RenameRefs, BadNamesAreRefusedBeforeTheServerIsAsked) {
    makeDir("old_core");
    struct {
        char const *oldName;
        char const *newName;
    } const cases[] = {{"..", "new core"}, {"", "new core"}, {"old core", ".."}, {"old core", "a/../b"},
                       {"old core", ""}};
    for (auto const &c : cases) {
        SCOPED_TRACE(std::string(c.oldName) + " -> " + c.newName);
        handler().clear();
        putItem(oldItem, c.oldName);
        Item(obid(oldItem))._proxy()->setLoadState(ORB_proxy::NOT_LOADED);
        size_t const asked = server.calls("ItemFinder", 7).size();
        EXPECT_EQ(-1, ItemFinder(PhaseVersion(obid(phaseVersion))._proxy())
                          ->renameRefs(Item(obid(oldItem)), c.newName, 0, ConfigVersion(obid(configVersion))));
        EXPECT_EQ((std::vector<int>{112280, 112265}), numbers());
        EXPECT_EQ(asked, server.calls("ItemFinder", 7).size());
    }
    EXPECT_TRUE(hasDir("old_core"));
}

// All system directories move before the first file: the old file is then
// found in the new system version's directory. Files of a class without a
// place of their own stay.
TEST_F(RenameRefs, ExternalFilesFollowAfterTheDirectories) {
    WireObid const external = fresh("File"), plain = fresh("File"), externalVersion = fresh("ExternalFileVersion"),
                   plainVersion = fresh("ExternalFileVersion");
    putFile(external, externalVersion, "new core", 3);
    putFile(plain, plainVersion, "other", 1);
    fileDecompositions = {plainVersion, externalVersion};
    scratch.write(phaseDir + "/old_core/old_core.c", "int main;");

    EXPECT_EQ(0, rename());
    EXPECT_TRUE(numbers().empty()) << messageText(0).chars();
    EXPECT_EQ("int main;", scratch.read(phaseDir + "/new_core/new_core.c"));
    EXPECT_FALSE(hasDir("old_core"));
    EXPECT_EQ("", scratch.read(phaseDir + "/new_core/old_core.c"));
    EXPECT_EQ("", scratch.read(phaseDir + "/new_core/other.c"));
}

// The first record for an item counts; an item no record names has no
// successor.
TEST(FindChangedItem, FirstMatchingRecordCounts) {
    HandlerGuard guard;
    WireObid const a = fresh("Item"), b = fresh("Item"), c = fresh("Item"), other = fresh("Item");
    ORB_Sequence<ItemChange> changes;
    ItemChange record;
    record.oldId = obid(other);
    record.newId = obid(c);
    changes.add(record);
    record.oldId = obid(a);
    record.newId = obid(b);
    changes.add(record);
    record.newId = obid(c);
    changes.add(record);
    EXPECT_TRUE(findChangedItem(Item(obid(a)), changes) == Item(obid(b)));
    EXPECT_TRUE(findChangedItem(Item(obid(b)), changes).isNil());
    EXPECT_TRUE(findChangedItem(Item(), changes).isNil());
    EXPECT_EQ(3, changes.length());
}

}  // namespace
