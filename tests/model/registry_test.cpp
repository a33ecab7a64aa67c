#include "model/model.h"
#include "orb/classdesc.h"
#include "orb/objcache.h"
#include "orb/obid.h"
#include "orb/object.h"
#include "orb/registry.h"
#include "tests/support/handler.h"
#include "base/string.h"

#include <gtest/gtest.h>

#include <cstdint>

// The model's 89 classes as the registry knows them before any of their
// code is named: every class is found by its name, and an identity of
// each becomes a proxy of its own class, not loaded; narrowing follows
// the class tree, multiple bases included.

namespace {

OBID modelId(char const *cls, uint32_t serial) {
    return OBID(0x00120000u + serial, 0x7f000001u, 0x5f400000u, cls, 0x00070001u, 0);
}

}  // namespace

TEST(ModelRegistry, EveryClassIsRegisteredAndMakesItsOwnProxy) {
    struct {
        char const *name;
        int size;  // the entries of its method table, _packObject() included
    } const classes[] = {
        {"CompItemRef", 1},
        {"CompLabel", 2},
        {"Component", 2},
        {"Config", 3},
        {"ConfigList", 2},
        {"ConfigPhaseLink", 1},
        {"ConfigPhaseLinkList", 6},
        {"ConfigVersion", 28},
        {"ConfigVersionList", 2},
        {"Controlled", 7},
        {"ControlledClass", 1},
        {"ControlledList", 4},
        {"ControlledObject", 2},
        {"Corporate", 21},
        {"CorporateGroup", 3},
        {"CorporateGroupVersion", 2},
        {"CustomFile", 2},
        {"CustomFileList", 2},
        {"CustomFileVersion", 5},
        {"CustomFileVersionList", 2},
        {"CustomLevel", 4},
        {"CustomLevelVersion", 14},
        {"Diagram", 4},
        {"DiagramPart", 1},
        {"ExternalFileVersion", 5},
        {"ExternalLink", 3},
        {"ExternalLinkList", 2},
        {"File", 7},
        {"FileList", 3},
        {"FilePropertyReference", 4},
        {"FileVersion", 6},
        {"FileVersionList", 2},
        {"Group", 6},
        {"GroupFileLink", 1},
        {"GroupFileSelector", 3},
        {"GroupFilter", 4},
        {"GroupGroupLink", 1},
        {"GroupItemSelector", 2},
        {"GroupList", 2},
        {"GroupVersion", 48},
        {"GroupVersionList", 1},
        {"Item", 6},
        {"ItemFinder", 9},
        {"ItemKeeper", 15},
        {"ItemProperties", 2},
        {"ItemPropertyReference", 4},
        {"LevelCustomFileLink", 2},
        {"LevelCustomFileLinkList", 5},
        {"LinkList", 1},
        {"LinkObject", 2},
        {"Phase", 11},
        {"PhaseList", 4},
        {"PhaseSystemLink", 1},
        {"PhaseSystemLinkList", 6},
        {"PhaseVersion", 31},
        {"PhaseVersionList", 2},
        {"Project", 23},
        {"ProjectList", 2},
        {"PropertyItemRef", 2},
        {"PropertyObject", 9},
        {"PropertyReference", 3},
        {"PropertyReferenceList", 2},
        {"PropertyReferenceStore", 1},
        {"PropertyValue", 3},
        {"RepositoryObject", 6},
        {"Role", 4},
        {"RoleRight", 5},
        {"SavedGroup", 3},
        {"SavedGroupFileLink", 1},
        {"SavedGroupVersion", 6},
        {"SecurityLevel", 10},
        {"System", 15},
        {"SystemCorporateLink", 1},
        {"SystemCorporateLinkList", 5},
        {"SystemFileLink", 1},
        {"SystemFileLinkList", 6},
        {"SystemFileReference", 5},
        {"SystemFileReferenceList", 3},
        {"SystemGroupLink", 1},
        {"SystemGroupLinkList", 5},
        {"SystemList", 3},
        {"SystemVersion", 71},
        {"SystemVersionList", 2},
        {"User", 4},
        {"UserRoleLink", 3},
        {"Version", 8},
        {"VersionList", 2},
        {"Versionable", 2},
        {"WorkItem", 4},
    };
    ASSERT_EQ(89u, sizeof classes / sizeof classes[0]);
    HandlerGuard guard;
    uint32_t serial = 1;
    for (auto const &c : classes) {
        SCOPED_TRACE(c.name);
        BindingDef const *node = ORB_findClass(String(c.name));
        ASSERT_NE(nullptr, node);
        ORB_ClassDescriptor const &d = node->descriptor();
        EXPECT_STREQ(c.name, d.name);
        EXPECT_STREQ(c.name, d.key);
        ASSERT_EQ(c.size, d.methodCount);
        EXPECT_STREQ("_packObject()", d.methods[0].signature);
        for (int i = 0; i < d.methodCount; ++i)
            EXPECT_EQ(static_cast<uint32_t>(i), d.methods[i].index);

        OBID id = modelId(c.name, serial++);
        void *typed = ORB_findOrCreateProxy(d, id);
        ASSERT_NE(nullptr, typed);
        ORB_object held(ORB_proxyTable().find(id));
        ASSERT_FALSE(held.isNil());
        EXPECT_TRUE(held.proxy()->_type() == node->proxyType());
        EXPECT_EQ(typed, held._castTo(node->proxyType()));
        EXPECT_EQ(ORB_proxy::NOT_LOADED, held.proxy()->loadState());
        // One proxy per identity.
        EXPECT_EQ(typed, ORB_findOrCreateProxy(d, id));
    }
    EXPECT_EQ(0, guard.count());
    // The root's table is complete.
    EXPECT_EQ(6, RepositoryObject::_descriptor().methodCount);
}

// A handle made from an identity holds a proxy of the identity's class in
// load state 3; one of a class derived from the handle's is that class's.
TEST(ModelRegistry, HandlesFromIdentities) {
    HandlerGuard guard;
    Corporate corporate(modelId("Corporate", 200));
    ASSERT_FALSE(corporate.isNil());
    EXPECT_EQ(ORB_proxy::NOT_LOADED, corporate._proxy()->loadState());
    EXPECT_TRUE(corporate._proxy()->_type() == typeid(Corporate_proxy));
    RepositoryObject asRoot(modelId("ConfigVersion", 201));
    ASSERT_FALSE(asRoot.isNil());
    EXPECT_NE(nullptr, dynamic_cast<ConfigVersion_proxy *>(asRoot._proxy()));
    // Another handle of the same identity shares the proxy.
    ConfigVersion same(modelId("ConfigVersion", 201));
    EXPECT_EQ(static_cast<RepositoryObject_proxy *>(same._proxy()), asRoot._proxy());
    // An identity of an unrelated class gives an empty handle.
    Config notAConfig(modelId("Phase", 202));
    EXPECT_TRUE(notAConfig.isNil());
    EXPECT_TRUE(Corporate(OBID()).isNil());
    EXPECT_EQ(0, guard.count());
}

TEST(ModelRegistry, NarrowingFollowsTheClassTree) {
    HandlerGuard guard;
    // Item: the ORB's proxy as a direct virtual base, then the root.
    Item item(modelId("Item", 300));
    ASSERT_FALSE(item.isNil());
    EXPECT_FALSE(RepositoryObject::_narrow(item._object()).isNil());
    EXPECT_EQ(static_cast<ORB_proxy *>(item._proxy()), item._object()._castTo(typeid(ORB_proxy)));
    EXPECT_TRUE(ItemFinder::_narrow(item._object()).isNil());
    EXPECT_TRUE(ControlledObject::_narrow(item._object()).isNil());
    // ItemFinder: no model base at all.
    ItemFinder finder(modelId("ItemFinder", 301));
    ASSERT_FALSE(finder.isNil());
    EXPECT_TRUE(RepositoryObject::_narrow(finder._object()).isNil());
    EXPECT_FALSE(ItemFinder::_narrow(finder._object()).isNil());
    // Three bases, two of which lead to the one shared ControlledObject.
    PhaseVersion version(modelId("PhaseVersion", 302));
    ASSERT_FALSE(version.isNil());
    ORB_object object = version._object();
    EXPECT_FALSE(CustomLevelVersion::_narrow(object).isNil());
    EXPECT_FALSE(ItemFinder::_narrow(object).isNil());
    EXPECT_FALSE(Version::_narrow(object).isNil());
    ControlledObject shared = ControlledObject::_narrow(object);
    ASSERT_FALSE(shared.isNil());
    EXPECT_EQ(static_cast<ControlledObject_proxy *>(version._proxy()), shared._proxy());
    EXPECT_FALSE(RepositoryObject::_narrow(object).isNil());
    EXPECT_TRUE(Item::_narrow(object).isNil());
    EXPECT_TRUE(ConfigVersion::_narrow(object).isNil());
    // The ORB's remote file as an ordinary base of a file version.
    ExternalFileVersion external(modelId("ExternalFileVersion", 303));
    ASSERT_FALSE(external.isNil());
    EXPECT_FALSE(RemoteFile::_narrow(external._object()).isNil());
    EXPECT_FALSE(FileVersion::_narrow(external._object()).isNil());
    EXPECT_TRUE(Version::_narrow(ORB_object()).isNil());
    EXPECT_EQ(0, guard.count());
}
