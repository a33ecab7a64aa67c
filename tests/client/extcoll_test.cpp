#include "client/uextcoll.h"

#include "environ/host.h"
#include "base/exchandler.h"
#include "tests/client/levelchain.h"
#include "tests/support/scratchdir.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ctx;
using peer::RepoPeer;

// The context's configuration version with one phase version holding one
// system version, below a scratch home folder. The system version holds,
// in this order: a working external version A, a frozen external B, a
// working version C of a diagram File and a working external D. The server
// keeps each version's status as the freezes and unfreezes leave it; a
// freeze also leaves the working file on disk, so that the roll-back's
// unfreeze finds it and needs no download.
class Collection : public LevelChainTest {
protected:
    void SetUp() override {
        LevelChainTest::SetUp();
        char const *const names[] = {"a", "b", "c", "d"};
        int const classes[] = {3, 4, 1, 3};
        int const statuses[] = {1, 2, 1, 1};
        for (int i = 0; i < 4; ++i) {
            putFile(files[i], names[i], classes[i]);
            names_[versions[i].serial] = names[i];
            fileOf_[versions[i].serial] = files[i];
            putVersion(versions[i], statuses[i]);
        }

        answer("System", 10, server.handle(systemVersion));
        answer("Phase", 10, server.handle(phaseVersion));
        server.on("PropertyObject", 4, [](peer::OrbRequest const &) { return RepoPeer::nilHandle(); });
        server.on("PropertyObject", 5, [](peer::OrbRequest const &) { return xdrText(""); });
        server.on("Version", 1, [this](peer::OrbRequest const &) {
            if (contextFails)
                return Bytes();
            return noContext ? RepoPeer::nilHandle() : server.handle(configVersion);
        });
        server.on("SystemVersion", 3, [this](peer::OrbRequest const &) {
            return listingFails ? Bytes() : server.handles({versions[0], versions[1], versions[2], versions[3]});
        });
        server.on("PhaseVersion", 3, [this](peer::OrbRequest const &) { return server.handles({systemVersion}); });
        server.on("ConfigVersion", 1, [this](peer::OrbRequest const &) {
            return noPhases ? server.handles({}) : server.handles({phaseVersion});
        });
        server.on("ExternalFileVersion", 1, [this](peer::OrbRequest const &r) {
            std::string const name = names_[r.target.serial];
            if (name == freezeFails)
                return xdrInt(-1);
            home.write("Tools/r1_1_2_3/impl/core/" + name + ".c", "working");
            putVersion(r.target, 2);
            return xdrInt(0);
        });
        server.on("ExternalFileVersion", 2, [this](peer::OrbRequest const &r) {
            std::string const name = names_[r.target.serial];
            if (name == unfreezeFails)
                return xdrInt(-1);
            putVersion(r.target, 1);
            return xdrInt(0);
        });
    }

    void putVersion(WireObid const &id, int32_t status) {
        WireObid const nil;
        server.put(id, objectChain(names_[id.serial].c_str(), corp) +
                           std::vector<Section>{
                               {"Version", xdrText("1") + xdrText("") + xdrInt(status) + xdrText("") + xdrInt(0) +
                                               xdrInt(0) + xdrInt(0) + nil.bytes() + nil.bytes() + nil.bytes()},
                               {"FileVersion", xdrInt(0) + project.bytes() + system.bytes() +
                                                   fileOf_[id.serial].bytes() + config.bytes() + phase.bytes() +
                                                   nil.bytes()},
                               {"RemoteFile", {}},
                               {"ExternalFileVersion", {}}});
    }

    // The versions named by the calls of one method, in order.
    std::string targets(char const *className, uint32_t method, size_t from = 0) const {
        std::string out;
        std::vector<peer::OrbRequest> const calls = server.calls(className, method);
        for (size_t i = from; i < calls.size(); ++i) {
            peer::OrbRequest const &r = calls[i];
            auto found = names_.find(r.target.serial);
            out += found == names_.end() ? "?" : found->second;
        }
        return out;
    }
    std::string names(ORB_Sequence<FileVersion> const &list) const {
        std::string out;
        for (int i = 0; i < list.length(); ++i)
            for (int k = 0; k < 4; ++k)
                if (list[i]._proxy() == FileVersion(obid(versions[k]))._proxy())
                    out += names_.at(versions[k].serial);
        return out;
    }

    WireObid const files[4] = {fresh("File"), fresh("File"), fresh("File"), fresh("File")};
    WireObid const versions[4] = {fresh("ExternalFileVersion"), fresh("ExternalFileVersion"),
                                  fresh("ExternalFileVersion"), fresh("ExternalFileVersion")};
    // What the server answers; set before the client asks.
    bool noContext = false, contextFails = false, listingFails = false, noPhases = false;
    std::string freezeFails, unfreezeFails;  // a version's name

private:
    std::map<uint32_t, std::string> names_;
    std::map<uint32_t, WireObid> fileOf_;
};

// Each level's collecting freeze over the same repository: which versions
// are frozen, which rolled back (once, whatever the depth of the failure),
// and what the list holds afterwards.
TEST_F(Collection, FreezesWorkingExternalsAndRollsBackOnce) {
    enum Level { SYSTEM, PHASE, CONFIG };
    struct {
        char const *name;
        Level level;
        char const *freezeFails;
        bool noContext, contextFails, listingFails, noPhases;
        int result;
        char const *frozenCalls, *unfrozenCalls, *list;
    } const cases[] = {
        {"system: A and D frozen, B and C left", SYSTEM, "", false, false, false, false, 0, "ad", "", "ad"},
        {"system: D fails, A rolled back", SYSTEM, "d", false, false, false, false, -1, "ad", "a", "a"},
        {"system: current nowhere", SYSTEM, "", true, false, false, false, 0, "", "", ""},
        {"system: the context call fails", SYSTEM, "", false, true, false, false, -1, "", "", ""},
        {"system: the listing fails", SYSTEM, "", false, false, true, false, -1, "", "", ""},
        {"phase: A and D frozen", PHASE, "", false, false, false, false, 0, "ad", "", "ad"},
        {"phase: D fails, A rolled back once", PHASE, "d", false, false, false, false, -1, "ad", "a", "a"},
        {"phase: the context call fails", PHASE, "", false, true, false, false, -1, "", "", ""},
        {"config: D fails, A rolled back once", CONFIG, "d", false, false, false, false, -1, "ad", "a", "a"},
        {"config: no phase versions", CONFIG, "", false, false, false, true, 0, "", "", ""},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        freezeFails = c.freezeFails;
        noContext = c.noContext;
        contextFails = c.contextFails;
        listingFails = c.listingFails;
        noPhases = c.noPhases;
        SetUp();  // every version back in its first state, read again
        for (char const *name : {"a", "b", "c", "d"})
            std::remove(home.path(std::string("Tools/r1_1_2_3/impl/core/") + name + ".c").c_str());
        for (WireObid const &v : versions)
            FileVersion(obid(v))->setLoadState(ORB_proxy::NOT_LOADED);
        size_t const freezes = server.calls("ExternalFileVersion", 1).size();
        size_t const unfreezes = server.calls("ExternalFileVersion", 2).size();
        ORB_Sequence<FileVersion> frozen(0);
        int result = 0;
        String const comment("collected");
        if (c.level == SYSTEM)
            result = systemFreezeWorkingExternals(*SystemVersion(obid(systemVersion))._proxy(), comment, frozen);
        else if (c.level == PHASE)
            result = phaseFreezeWorkingExternals(*PhaseVersion(obid(phaseVersion))._proxy(), comment, frozen);
        else
            result = configFreezeWorkingExternals(*ConfigVersion(obid(configVersion))._proxy(), comment, frozen);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.frozenCalls, targets("ExternalFileVersion", 1, freezes));
        EXPECT_EQ(c.unfrozenCalls, targets("ExternalFileVersion", 2, unfreezes));
        EXPECT_EQ(c.list, names(frozen));
        for (peer::OrbRequest const &r : server.calls("ExternalFileVersion", 1)) {
            EXPECT_EQ(xdrText("collected"), r.argumentData());
        }
        // A failed call is said, never taken for "nothing to freeze". (A
        // freeze the server refuses is the caller's to name.)
        if (result < 0 && *c.freezeFails == '\0') {
            EXPECT_GT(messageCount(), 0);
        }
        ExceptionHandler::instance()->clear();
    }
}

// One failed unfreeze does not stop the roll-back; entries no longer
// frozen are passed over.
TEST_F(Collection, RollBackGoesOnAfterAFailure) {
    for (int i : {0, 3})
        putVersion(versions[i], 2);
    home.write("Tools/r1_1_2_3/impl/core/a.c", "working");
    home.write("Tools/r1_1_2_3/impl/core/b.c", "working");
    home.write("Tools/r1_1_2_3/impl/core/d.c", "working");
    unfreezeFails = "b";
    ORB_Sequence<FileVersion> frozen(0);
    for (int i : {0, 1, 2, 3})
        frozen.add(FileVersion(obid(versions[i])));
    ConfigVersion const context(obid(configVersion));
    EXPECT_EQ(-1, configUnfreezeExternals(*context._proxy(), frozen));
    EXPECT_EQ("abd", targets("ExternalFileVersion", 2));  // c is working: passed over
    EXPECT_EQ(4, frozen.length());

    // Now only b is still frozen, and it fails again alone.
    EXPECT_EQ(-1, configUnfreezeExternals(*context._proxy(), frozen));
    EXPECT_EQ("abdb", targets("ExternalFileVersion", 2));
}

// A listing that fails is not "nothing to upload".
TEST_F(Collection, UploadFailsWithItsListing) {
    listingFails = true;
    SetUp();
    EXPECT_EQ(-1, systemUploadWorkingExternals(*SystemVersion(obid(systemVersion))._proxy()));
    EXPECT_GT(messageCount(), 0);
}

}  // namespace
