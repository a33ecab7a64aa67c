// The project of the item keepers that cache one: a system version's and a
// saved group version's project() is their cached attribute, answered by
// the model itself. This program links no client layer and installs no
// hook, so an answer here is the model's own.

#include "tests/model/repofixture.h"
#include "tests/model/tablefixture.h"

#include "model/model.h"
#include "orb/orbmsgs.h"

#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {

using peer::Section;
using peer::WireObid;
using repo::fresh;
using repo::idOf;
using repo::obid;
using repo::operator+;
using repo::section;

// The keeper parts every image below holds between its own bases.
std::vector<Section> keeperParts() { return {section("ItemFinder"), section("ItemKeeper")}; }

std::vector<Section> systemVersionImage(WireObid const &project) {
    Bytes own = project.bytes();
    for (int i = 0; i < 10; ++i)  // the system, configuration, phase, six lists, the related version
        own = own + WireObid().bytes();
    return repo::objectChain("sv") +
           std::vector<Section>{section("CustomLevelVersion", WireObid().bytes() + WireObid().bytes())} +
           keeperParts() +
           std::vector<Section>{section("Version", repo::versionFields(1, WireObid(), WireObid(), WireObid())),
                                section("SystemVersion", own)};
}

std::vector<Section> savedGroupVersionImage(WireObid const &project) {
    Bytes const own = xdrInt(1) + xdrText("comment") + peer::xdrDate(0) + WireObid().bytes() + WireObid().bytes() +
                      WireObid().bytes() + project.bytes();
    return repo::objectChain("sgv") + keeperParts() + std::vector<Section>{section("SavedGroupVersion", own)};
}

// One keeper class: its image, and its project() asked through its own
// handle and through its item keeper part.
struct Keeper {
    char const *cls;
    std::function<std::vector<Section>(WireObid const &)> image;
    std::function<Project(OBID const &)> own;
};

std::vector<Keeper> keepers() {
    return {
        {"SystemVersion", systemVersionImage, [](OBID const &id) { return SystemVersion(id)->project(); }},
        {"SavedGroupVersion", savedGroupVersionImage,
         [](OBID const &id) { return SavedGroupVersion(id)->project(); }},
    };
}

Project throughKeeper(OBID const &id) { return ItemKeeper(id)->project(); }

class KeeperProjectTest : public repo::RepoTest {};

// Each answers its cached project after one load, through its own handle
// and through the item keeper's slot, with no message.
TEST_F(KeeperProjectTest, AnswersTheCachedProjectWithoutTheClientLayer) {
    for (Keeper const &k : keepers()) {
        for (bool viaKeeper : {false, true}) {
            SCOPED_TRACE(std::string(k.cls) + (viaKeeper ? " through ItemKeeper" : ""));
            handler().clear();
            WireObid const project = fresh("Project");
            WireObid const self = fresh(k.cls);
            server.put(self, k.image(project));
            Project const got = viaKeeper ? throughKeeper(obid(self)) : k.own(obid(self));
            EXPECT_EQ(obid(project), idOf(got));
            EXPECT_EQ(1u, server.fetches(self));
            EXPECT_EQ(std::vector<int>(), numbers());
        }
    }
}

// An image without a project answers the empty project, and that is no
// fault; a proxy already loaded answers without asking again.
TEST_F(KeeperProjectTest, AnEmptyProjectIsAnsweredAndTheLoadIsKept) {
    for (Keeper const &k : keepers()) {
        SCOPED_TRACE(k.cls);
        handler().clear();
        WireObid const self = fresh(k.cls);
        server.put(self, k.image(WireObid()));
        ItemKeeper const held(obid(self));  // keeps the one proxy between the calls
        EXPECT_TRUE(k.own(obid(self)).isNil());
        EXPECT_TRUE(throughKeeper(obid(self)).isNil());
        EXPECT_EQ(1u, server.fetches(self));
        EXPECT_EQ(std::vector<int>(), numbers());
    }
}

// When the image cannot be loaded the answer is the empty project with the
// load's failure on the handler, never "not available" for want of a
// layer.
TEST_F(KeeperProjectTest, AFailedLoadAnswersEmptyWithItsOwnMessage) {
    for (Keeper const &k : keepers()) {
        SCOPED_TRACE(k.cls);
        handler().clear();
        server.orb().script({repo::refusal()});
        EXPECT_TRUE(k.own(obid(fresh(k.cls))).isNil());
        std::vector<int> const got = numbers();
        EXPECT_FALSE(got.empty());
        EXPECT_EQ(got.end(), std::find(got.begin(), got.end(), ORB_MSG_NOT_AVAILABLE));
    }
}

}  // namespace
