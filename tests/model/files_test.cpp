/*
 * Drives the client proxies of the repository classes through tables of rows, where a row pairs a
 * call written as a lambda with what must cross the wire or come back. One test reads the class
 * descriptors directly. The others take their server, sample objects and row runners from the
 * ContentsTest fixture. Method indexes written in the rows follow the same numbering as the
 * descriptor sizes, so adding or moving a remote method means changing both places. Image tests
 * build packed sections from a Refs set and compare the accessors with that same set, which makes
 * the order of concatenation part of the expectation. Tests that use the server directly must
 * install images and replies before the first call that needs them.
 */
#include "tests/model/tablefixture.h"

#include "base/pathname.h"
#include "base/versionnum.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Files, diagrams, external files and groups against the repository test
// server: every remote method of their tables as it goes out and comes
// back, the images with every base section, and the calls through the
// bases.

using namespace repo;

namespace {

// Adds nothing to ContentsTest and exists to give these tests a suite name of their own. The
// descriptor test below uses plain TEST under a different suite name, because GoogleTest does not
// allow TEST and TEST_F to share one suite, and it needs nothing from the fixture.
class FilesTest : public ContentsTest {};

}  // namespace

// The sizes of the tables, each entry at its own index, entry 0 the fetch.
TEST(SystemContentsTables, SizesOfEveryClass) {
    // The counts include the fetch, so they are one higher than the last index used in the call
    // rows. File has 7 here and rows 1 to 6 below, and GroupVersion has 48 and rows 1 to 47. A
    // count of 1, as for DiagramPart or CompItemRef, means the class has no remote method of its
    // own beyond the fetch, which is why it has no call rows.
    struct {
        // Serves twice: as the key for the lookup and as the name the descriptor found must carry,
        // so an entry registered under the wrong name is noticed.
        char const *cls;
        // Number of table entries with entry 0 counted in, so the smallest value possible here is
        // 1.
        int methods;
    } const classes[] = {
        {"File", 7},
        {"FileList", 3},
        {"FileVersion", 6},
        {"FileVersionList", 2},
        {"FilePropertyReference", 4},
        {"Diagram", 4},
        {"DiagramPart", 1},
        {"Component", 2},
        {"CompLabel", 2},
        {"CompItemRef", 1},
        {"ExternalFileVersion", 5},
        {"ExternalLink", 3},
        {"ExternalLinkList", 2},
        {"Group", 6},
        {"GroupList", 2},
        {"GroupVersion", 48},
        {"GroupVersionList", 1},
        {"GroupFileLink", 1},
        {"GroupGroupLink", 1},
        {"GroupFilter", 4},
        {"GroupFileSelector", 3},
        {"GroupItemSelector", 2},
        {"SavedGroup", 3},
        {"SavedGroupVersion", 6},
        {"SavedGroupFileLink", 1},
        {"SystemFileLink", 1},
        {"SystemGroupLink", 1},
        {"SystemCorporateLink", 1},
        {"SystemFileLinkList", 6},
        {"SystemGroupLinkList", 5},
        {"SystemCorporateLinkList", 5},
        {"SystemFileReference", 5},
        {"SystemFileReferenceList", 3},
        {"System", 15},
        {"SystemList", 3},
        {"SystemVersionList", 2},
        {"SystemVersion", 71},
    };
    for (auto const &c : classes) {
        // All classes run through the same assertions, so without the trace a failure would not
        // tell which class it belongs to.
        SCOPED_TRACE(c.cls);
        BindingDef const *node = ORB_findClass(String(c.cls));
        // Fatal, because the node is dereferenced on the next line. A class that is not found
        // therefore ends the whole test, and the classes listed after it are not checked in that
        // run.
        ASSERT_NE(nullptr, node);
        ORB_ClassDescriptor const &d = node->descriptor();
        EXPECT_STREQ(c.cls, d.name);
        // Must hold before the entries are looked at. As no expected count is below 1, passing
        // this also guarantees that methods[0], read after the loop, exists.
        ASSERT_EQ(c.methods, d.methodCount);
        // An entry's stored index has to equal its position. With two entries swapped the count
        // would still be right, and only this loop would show it. The cast keeps the comparison
        // between unsigned values.
        for (int i = 0; i < d.methodCount; ++i)
            EXPECT_EQ(static_cast<uint32_t>(i), d.methods[i].index);
        // The fetch has the same signature in each class listed, whatever the other entries are.
        EXPECT_STREQ("_packObject()", d.methods[0].signature);
    }
}

// A row gives the class, method index, signature, kind of result, class of the result, expected
// argument bytes and the call itself. The result class is named for LIST and HANDLE rows and is
// nullptr for TEXT, INT and SCOPE, which carry no object. Argument bytes are joined in parameter
// order, so status(2, ctx) expects the integer 2 followed by the identity of the context.
TEST_F(FilesTest, FilesAndFileVersions) {
    // The row lambdas capture by reference, so these targets have to live until runRows returns.
    // Declaring them as locals of the test ensures that.
    auto f = target<File>("File");
    auto fl = target<FileList>("FileList");
    auto v = target<FileVersion>("FileVersion");
    auto vl = target<FileVersionList>("FileVersionList");
    auto pr = target<FilePropertyReference>("FilePropertyReference");
    // Overloads are told apart by index and signature alone: fileVersions() is entry 1 of File and
    // fileVersions(config) is entry 3. The encodings expected here are worth noting: the char
    // separator travels as an integer, a file type and a version number travel as text, and an
    // empty file type is still written as an empty text instead of being left out.
    runRows({
        {"File", 1, "fileVersions()", LIST, "FileVersion", Bytes(), [&] { return got(f.h->fileVersions()); }},
        {"File", 2, "qualifiedNameStub(char separator)", TEXT, nullptr, xdrInt(':'),
         [&] { return got(f.h->qualifiedNameStub(':')); }},
        {"File", 3, "fileVersions(Config const & config)", LIST, "FileVersion", cfg.id(),
         [&] { return got(f.h->fileVersions(cfg.h)); }},
        {"File", 4, "selectedVersion(ConfigVersion const & context)", HANDLE, "FileVersion", cv.id(),
         [&] { return got(f.h->selectedVersion(cv.h)); }},
        {"File", 5, "isDiagramStub()", INT, nullptr, Bytes(), [&] { return got(f.h->isDiagramStub()); }},
        {"File", 6, "isExternalStub()", INT, nullptr, Bytes(), [&] { return got(f.h->isExternalStub()); }},
        {"FileList", 1, "find(String const & name, FileType const & type)", HANDLE, "File", xdrText("n") + xdrText(""),
         [&] { return got(fl.h->find(String("n"), FileType(""))); }},
        {"FileList", 2, "find(Item const & item, FileType const & type)", HANDLE, "File", item.id() + xdrText("t"),
         [&] { return got(fl.h->find(item.h, "t")); }},
        {"FileVersion", 1, "systemVersions()", LIST, "SystemVersion", Bytes(),
         [&] { return got(v.h->systemVersions()); }},
        {"FileVersion", 2, "systemVersionLinks()", LIST, "SystemFileLink", Bytes(),
         [&] { return got(v.h->systemVersionLinks()); }},
        {"FileVersion", 3, "derivedFileVersions()", LIST, "FileVersion", Bytes(),
         [&] { return got(v.h->derivedFileVersions()); }},
        {"FileVersion", 4, "copy(FileVersion const & other)", INT, nullptr, fv.id(),
         [&] { return got(v.h->copy(fv.h)); }},
        {"FileVersion", 5, "initialScope()", SCOPE, nullptr, Bytes(), [&] { return got(v.h->initialScope()); }},
        {"FileVersionList", 1, "find(Config const & config, VersionNumber const & nr)", HANDLE, "FileVersion",
         cfg.id() + xdrText("1.2"), [&] { return got(vl.h->find(cfg.h, VersionNumber("1.2"))); }},
        {"FilePropertyReference", 1, "referredFileVersion(ConfigVersion const & ctx)", HANDLE, "FileVersion", cv.id(),
         [&] { return got(pr.h->referredFileVersion(cv.h)); }},
        {"FilePropertyReference", 2,
         "status(FilePropertyReference::FilePropRefStatus newStatus, ConfigVersion const & ctx)", INT, nullptr,
         xdrInt(2) + cv.id(), [&] { return got(pr.h->status(as<FilePropertyReference::FilePropRefStatus>(2), cv.h)); }},
        {"FilePropertyReference", 3, "fixate(FileVersion const & version)", INT, nullptr, fv.id(),
         [&] { return got(pr.h->fixate(fv.h)); }},
    });
}

// Covers the classes of this family that have remote methods beyond the fetch. DiagramPart and
// CompItemRef have none, so they appear only in the tests of base calls and of images.
TEST_F(FilesTest, DiagramsAndTheirParts) {
    auto d = target<Diagram>("Diagram");
    auto c = target<Component>("Component");
    auto l = target<CompLabel>("CompLabel");
    // The two item queries of Diagram take the same argument but differ in the class of their
    // elements: definedItemRefs gives WorkItem and undefinedItemRefs gives Item. Mixing up the two
    // rows would therefore show in the result class as well as in the index.
    runRows({
        {"Diagram", 1, "components()", LIST, "Component", Bytes(), [&] { return got(d.h->components()); }},
        {"Diagram", 2, "definedItemRefs(ConfigVersion const & context)", LIST, "WorkItem", cv.id(),
         [&] { return got(d.h->definedItemRefs(cv.h)); }},
        {"Diagram", 3, "undefinedItemRefs(ConfigVersion const & context)", LIST, "Item", cv.id(),
         [&] { return got(d.h->undefinedItemRefs(cv.h)); }},
        {"Component", 1, "labels()", LIST, "CompLabel", Bytes(), [&] { return got(c.h->labels()); }},
        {"CompLabel", 1, "itemRefs()", LIST, "CompItemRef", Bytes(), [&] { return got(l.h->itemRefs()); }},
    });
}

// Calls the Stub methods of ExternalFileVersion by their own names, which do go out. The plain
// freeze, unfreeze and copy of the same class behave differently and are checked in
// CallsThroughTheBases.
TEST_F(FilesTest, ExternalFilesAndLinks) {
    auto x = target<ExternalFileVersion>("ExternalFileVersion");
    auto el = target<ExternalLink>("ExternalLink");
    auto ell = target<ExternalLinkList>("ExternalLinkList");
    // A PathName argument is expected as its three parts in order: directory, base name and
    // extension. The call builds it from Location("C:\\ext"), "a" and "txt", and the expected
    // bytes come from the same three texts. The empty comment given to freezeStub is still sent as
    // an argument.
    runRows({
        {"ExternalFileVersion", 1, "freezeStub(String const & comments)", INT, nullptr, xdrText(""),
         [&] { return got(x.h->freezeStub("")); }},
        {"ExternalFileVersion", 2, "unfreezeStub()", INT, nullptr, Bytes(), [&] { return got(x.h->unfreezeStub()); }},
        {"ExternalFileVersion", 3, "destroyStub()", INT, nullptr, Bytes(), [&] { return got(x.h->destroyStub()); }},
        {"ExternalFileVersion", 4, "copyStub(FileVersion const & other)", INT, nullptr, fv.id(),
         [&] { return got(x.h->copyStub(fv.h)); }},
        {"ExternalLink", 1, "path(PathName const & newPath)", INT, nullptr, peer::xdrPath("C:\\ext", "a", "txt"),
         [&] { return got(el.h->path(PathName(Location("C:\\ext"), "a", "txt"))); }},
        {"ExternalLink", 2, "name(String const & newName)", INT, nullptr, xdrText("new"),
         [&] { return got(el.h->name("new")); }},
        {"ExternalLinkList", 1, "find(String const & name, String const & type)", HANDLE, "ExternalLink",
         xdrText("n") + xdrText("t"), [&] { return got(ell.h->find("n", "t")); }},
    });
}

// Runs in two batches. The first covers Group and GroupList through their handles, and the second
// covers GroupVersion through the raw proxy pointer p, which has to be set in between.
TEST_F(FilesTest, GroupsAndGroupVersions) {
    auto g = target<Group>("Group");
    auto gl = target<GroupList>("GroupList");
    auto v = target<GroupVersion>("GroupVersion");
    // Null until the second batch is prepared, so no row of the first batch may use it.
    GroupVersion_proxy *p = nullptr;
    // Identity of the system version that is the leading argument of many GroupVersion methods.
    // Those rows expect svb first and then append whatever follows it, such as svb + grp.id().
    Bytes const svb = sv.id();
    // The four filter patterns in parameter order: name, type, property name and property pattern.
    // The texts all differ, so two swapped parameters change the bytes. The rows for addFilter and
    // findFilter put the filter type in front of them.
    auto const pats = xdrText("np") + xdrText("tp") + xdrText("pn") + xdrText("pp");
    // Group has two overloads of groupVersions, entries 1 and 3, and only the second sends an
    // identity. The find on GroupList is called with an empty name, which must still be encoded as
    // a text.
    runRows({
        {"Group", 1, "groupVersions()", LIST, "GroupVersion", Bytes(), [&] { return got(g.h->groupVersions()); }},
        {"Group", 2, "savedGroup()", HANDLE, "SavedGroup", Bytes(), [&] { return got(g.h->savedGroup()); }},
        {"Group", 3, "groupVersions(Config const & config)", LIST, "GroupVersion", cfg.id(),
         [&] { return got(g.h->groupVersions(cfg.h)); }},
        {"Group", 4, "createVersion(Config const & config)", HANDLE, "GroupVersion", cfg.id(),
         [&] { return got(g.h->createVersion(cfg.h)); }},
        {"Group", 5, "selectedVersion(ConfigVersion const & configVersion)", HANDLE, "GroupVersion", cv.id(),
         [&] { return got(g.h->selectedVersion(cv.h)); }},
        {"GroupList", 1, "find(String const & name)", HANDLE, "Group", xdrText(""), [&] { return got(gl.h->find("")); }},
    });
    // The pointer is taken from the handle in v, which stays in scope to the end of the test, so p
    // remains usable for the whole second batch. The lambdas capture p by reference and see the
    // value that is set here.
    p = v.h._proxy();
    // Filter types 5 and -3 are cast from plain integers, and the negative one shows that the
    // value is sent signed. In row 36 the bytes are the item type, the integer 6 and then the two
    // file types as a sequence. Where a method has both a text and a handle overload with the same
    // number of arguments, as in rows 15 and 38, the argument is built explicitly as String or
    // ItemType so that the text overload is the one called.
    runRows({
        {"GroupVersion", 1, "derivedGroupVersions()", LIST, "GroupVersion", Bytes(),
         [&] { return got(p->derivedGroupVersions()); }},
        {"GroupVersion", 2, "explicitFiles()", LIST, "File", Bytes(), [&] { return got(p->explicitFiles()); }},
        {"GroupVersion", 3, "fileLinks()", LIST, "GroupFileLink", Bytes(), [&] { return got(p->fileLinks()); }},
        {"GroupVersion", 4, "explicitSubgroups()", LIST, "Group", Bytes(), [&] { return got(p->explicitSubgroups()); }},
        {"GroupVersion", 5, "subgroupLinks()", LIST, "GroupGroupLink", Bytes(), [&] { return got(p->subgroupLinks()); }},
        {"GroupVersion", 6, "filters()", LIST, "GroupFilter", Bytes(), [&] { return got(p->filters()); }},
        {"GroupVersion", 7, "systemVersions()", LIST, "SystemVersion", Bytes(),
         [&] { return got(p->systemVersions()); }},
        {"GroupVersion", 8, "systemVersionLinks()", LIST, "SystemGroupLink", Bytes(),
         [&] { return got(p->systemVersionLinks()); }},
        {"GroupVersion", 9, "fileSelectors()", LIST, "GroupFileSelector", Bytes(),
         [&] { return got(p->fileSelectors()); }},
        {"GroupVersion", 10, "itemSelectors()", LIST, "GroupItemSelector", Bytes(),
         [&] { return got(p->itemSelectors()); }},
        {"GroupVersion", 11, "copy(GroupVersion const & other)", INT, nullptr, gv.id(),
         [&] { return got(p->copy(gv.h)); }},
        {"GroupVersion", 12, "addExplicitSubgroup(Group const & group)", INT, nullptr, grp.id(),
         [&] { return got(p->addExplicitSubgroup(grp.h)); }},
        {"GroupVersion", 13, "removeExplicitSubgroup(Group const & group)", INT, nullptr, grp.id(),
         [&] { return got(p->removeExplicitSubgroup(grp.h)); }},
        {"GroupVersion", 14, "findExplicitSubgroupVersion(SystemVersion const & systemVersion, Group const & group)",
         HANDLE, "GroupVersion", svb + grp.id(), [&] { return got(p->findExplicitSubgroupVersion(sv.h, grp.h)); }},
        {"GroupVersion", 15, "findExplicitSubgroupVersion(SystemVersion const & systemVersion, String const & name)",
         HANDLE, "GroupVersion", svb + xdrText(""),
         [&] { return got(p->findExplicitSubgroupVersion(sv.h, String(""))); }},
        {"GroupVersion", 16, "subgroupVersions(SystemVersion const & systemVersion)", LIST, "GroupVersion", svb,
         [&] { return got(p->subgroupVersions(sv.h)); }},
        {"GroupVersion", 17, "explicitSubgroupVersions(SystemVersion const & systemVersion)", LIST, "GroupVersion", svb,
         [&] { return got(p->explicitSubgroupVersions(sv.h)); }},
        {"GroupVersion", 18, "filterSubgroupVersions(SystemVersion const & systemVersion)", LIST, "GroupVersion", svb,
         [&] { return got(p->filterSubgroupVersions(sv.h)); }},
        {"GroupVersion", 19, "addExplicitFile(File const & file)", INT, nullptr, file.id(),
         [&] { return got(p->addExplicitFile(file.h)); }},
        {"GroupVersion", 20, "removeExplicitFile(File const & file)", INT, nullptr, file.id(),
         [&] { return got(p->removeExplicitFile(file.h)); }},
        {"GroupVersion", 21, "findExplicitFileVersion(SystemVersion const & systemVersion, File const & file)", HANDLE,
         "FileVersion", svb + file.id(), [&] { return got(p->findExplicitFileVersion(sv.h, file.h)); }},
        {"GroupVersion", 22,
         "findExplicitFileVersion(SystemVersion const & systemVersion, String const & name, FileType const & type)",
         HANDLE, "FileVersion", svb + xdrText("n") + xdrText("t"),
         [&] { return got(p->findExplicitFileVersion(sv.h, "n", "t")); }},
        {"GroupVersion", 23, "fileVersions(SystemVersion const & systemVersion)", LIST, "FileVersion", svb,
         [&] { return got(p->fileVersions(sv.h)); }},
        {"GroupVersion", 24, "explicitFileVersions(SystemVersion const & systemVersion)", LIST, "FileVersion", svb,
         [&] { return got(p->explicitFileVersions(sv.h)); }},
        {"GroupVersion", 25, "filterFileVersions(SystemVersion const & systemVersion)", LIST, "FileVersion", svb,
         [&] { return got(p->filterFileVersions(sv.h)); }},
        {"GroupVersion", 26, "subgroupFileVersions(SystemVersion const & systemVersion)", LIST, "FileVersion", svb,
         [&] { return got(p->subgroupFileVersions(sv.h)); }},
        {"GroupVersion", 27, "items(SystemVersion const & systemVersion)", LIST, "WorkItem", svb,
         [&] { return got(p->items(sv.h)); }},
        {"GroupVersion", 28, "filterItems(SystemVersion const & systemVersion)", LIST, "WorkItem", svb,
         [&] { return got(p->filterItems(sv.h)); }},
        {"GroupVersion", 29, "subgroupItems(SystemVersion const & systemVersion)", LIST, "WorkItem", svb,
         [&] { return got(p->subgroupItems(sv.h)); }},
        {"GroupVersion", 30,
         "addFilter(GroupFilter::GroupFilterType const & filterType, String const & namePattern, String const & typePattern, String const & propName, String const & propPattern)",
         HANDLE, "GroupFilter", xdrInt(5) + pats,
         [&] { return got(p->addFilter(as<GroupFilter::GroupFilterType>(5), "np", "tp", "pn", "pp")); }},
        {"GroupVersion", 31, "removeFilter(GroupFilter const & filter)", INT, nullptr, filter.id(),
         [&] { return got(p->removeFilter(filter.h)); }},
        {"GroupVersion", 32,
         "findFilter(GroupFilter::GroupFilterType const & filterType, String const & namePattern, String const & typePattern, String const & propName, String const & propPattern)",
         HANDLE, "GroupFilter", xdrInt(-3) + pats,
         [&] { return got(p->findFilter(as<GroupFilter::GroupFilterType>(-3), "np", "tp", "pn", "pp")); }},
        {"GroupVersion", 33, "subgroupFilters()", LIST, "GroupFilter", Bytes(),
         [&] { return got(p->subgroupFilters()); }},
        {"GroupVersion", 34, "fileFilters()", LIST, "GroupFilter", Bytes(), [&] { return got(p->fileFilters()); }},
        {"GroupVersion", 35, "itemFilters()", LIST, "GroupFilter", Bytes(), [&] { return got(p->itemFilters()); }},
        {"GroupVersion", 36,
         "addFileSelector(ItemType const & itemType, Item::DecompositionFlags decompFlags, ORB_Sequence<String> const & fileTypes)",
         HANDLE, "GroupFileSelector", xdrText("it") + xdrInt(6) + texts({"c", "h"}),
         [&] { return got(p->addFileSelector("it", as<Item::DecompositionFlags>(6), textsOf({"c", "h"}))); }},
        {"GroupVersion", 37, "findFileSelector(ItemType const & itemType)", HANDLE, "GroupFileSelector", xdrText("it"),
         [&] { return got(p->findFileSelector("it")); }},
        {"GroupVersion", 38, "removeFileSelector(ItemType const & itemType)", INT, nullptr, xdrText("it"),
         [&] { return got(p->removeFileSelector(ItemType("it"))); }},
        {"GroupVersion", 39, "removeFileSelector(GroupFileSelector const & selector)", INT, nullptr, fsel.id(),
         [&] { return got(p->removeFileSelector(fsel.h)); }},
        {"GroupVersion", 40,
         "addItemSelector(FileType const & fileType, ItemType const & itemType, GroupItemSelector::QualifiedType qualType)",
         HANDLE, "GroupItemSelector", xdrText("ft") + xdrText("it") + xdrInt(2),
         [&] { return got(p->addItemSelector("ft", "it", as<GroupItemSelector::QualifiedType>(2))); }},
        {"GroupVersion", 41, "findItemSelectors(FileType const & fileType)", LIST, "GroupItemSelector", xdrText("ft"),
         [&] { return got(p->findItemSelectors("ft")); }},
        {"GroupVersion", 42, "findItemSelector(FileType const & fileType, ItemType const & itemType)", HANDLE,
         "GroupItemSelector", xdrText("ft") + xdrText("it"), [&] { return got(p->findItemSelector("ft", "it")); }},
        {"GroupVersion", 43, "removeItemSelector(FileType const & fileType, ItemType const & itemType)", INT, nullptr,
         xdrText("ft") + xdrText("it"), [&] { return got(p->removeItemSelector(FileType("ft"), ItemType("it"))); }},
        {"GroupVersion", 44, "removeItemSelector(GroupItemSelector const & selector)", INT, nullptr, isel.id(),
         [&] { return got(p->removeItemSelector(isel.h)); }},
        {"GroupVersion", 45, "selectorEngine(SystemVersion const & systemVersion, ConfigVersion const & context)", LIST,
         "RepositoryObject", svb + cv.id(), [&] { return got(p->selectorEngine(sv.h, cv.h)); }},
        {"GroupVersion", 46, "localSelectorEngine(SystemVersion const & systemVersion, ConfigVersion const & context)",
         LIST, "RepositoryObject", svb + cv.id(), [&] { return got(p->localSelectorEngine(sv.h, cv.h)); }},
        {"GroupVersion", 47,
         "snapshotStub(SystemVersion const & systemVersion, ConfigVersion const & context, String const & comment)",
         HANDLE, "SavedGroupVersion", svb + cv.id() + xdrText("c"),
         [&] { return got(p->snapshotStub(sv.h, cv.h, "c")); }},
    });
}

// Through each base's handle: an inherited method goes out under the base's
// class and index on the derived object's identity, a slot a class took
// over under the class's own; the hand-written operations in the slots of
// remote methods send nothing of the base's.
TEST_F(FilesTest, CallsThroughTheBases) {
    // Only identities are created here. Each lambda below makes its own handle of a base type from
    // one of them, for example Versionable(obid(f)) for a File, so the call starts from the base
    // type while the object behind it is of the derived class.
    WireObid const f = fresh("File");
    WireObid const fl = fresh("FileList");
    WireObid const v = fresh("FileVersion");
    WireObid const vl = fresh("FileVersionList");
    WireObid const pr = fresh("FilePropertyReference");
    WireObid const d = fresh("Diagram");
    WireObid const dp = fresh("DiagramPart");
    WireObid const c = fresh("Component");
    WireObid const l = fresh("CompLabel");
    WireObid const ir = fresh("CompItemRef");
    WireObid const x = fresh("ExternalFileVersion");
    WireObid const el = fresh("ExternalLink");
    WireObid const ell = fresh("ExternalLinkList");
    WireObid const g = fresh("Group");
    WireObid const gl = fresh("GroupList");
    // Named gv2 because gv is already the sample group version used by other rows, and a local of
    // that name would hide it.
    WireObid const gv2 = fresh("GroupVersion");
    // A row gives a label, the call, the identity it must be addressed to, and the class, index
    // and arguments expected on the wire. The class expected is the one whose table holds the
    // method, not necessarily the type of the handle: getPropertyValue called through DiagramPart
    // goes out as entry 5 of PropertyObject, since the table of DiagramPart has only the fetch.
    // Diagram is tried through four bases because it inherits from both the version side and the
    // item side.
    runThrough({
        {"versions through Versionable", [&] { Versionable(obid(f))->versions(); }, f, "Versionable", 1, Bytes()},
        {"findNewChildRight through ControlledList", [&] { ControlledList(obid(fl))->findNewChildRight("r"); }, fl,
         "ControlledList", 3, xdrText("r")},
        {"activate through Version", [&] { Version(obid(v))->activate(); }, v, "Version", 5, Bytes()},
        {"versions through VersionList", [&] { VersionList(obid(vl))->versions(); }, vl, "VersionList", 1, Bytes()},
        {"referredUpdateTime through PropertyReference", [&] { PropertyReference(obid(pr))->referredUpdateTime(cv.h); },
         pr, "PropertyReference", 2, cv.id()},
        {"copy through FileVersion", [&] { FileVersion(obid(d))->copy(fv.h); }, d, "FileVersion", 4, fv.id()},
        {"freeze through Version", [&] { Version(obid(d))->freeze("c"); }, d, "Version", 3, xdrText("c")},
        {"removeUnusedDeclarations through ItemKeeper", [&] { ItemKeeper(obid(d))->removeUnusedDeclarations(); }, d,
         "ItemKeeper", 14, Bytes()},
        {"keepers through ItemFinder", [&] { ItemFinder(obid(d))->keepers(); }, d, "ItemFinder", 1, Bytes()},
        {"getPropertyValue through PropertyObject", [&] { PropertyObject(obid(dp))->getPropertyValue("p"); }, dp,
         "PropertyObject", 5, xdrText("p")},
        {"getPropertyValue through DiagramPart", [&] { DiagramPart(obid(c))->getPropertyValue("p"); }, c,
         "PropertyObject", 5, xdrText("p")},
        {"getPropertyValue through DiagramPart", [&] { DiagramPart(obid(l))->getPropertyValue("p"); }, l,
         "PropertyObject", 5, xdrText("p")},
        {"getPropertyValue through DiagramPart", [&] { DiagramPart(obid(ir))->getPropertyValue("p"); }, ir,
         "PropertyObject", 5, xdrText("p")},
        {"systemVersions through FileVersion", [&] { FileVersion(obid(x))->systemVersions(); }, x, "FileVersion", 1,
         Bytes()},
        {"activate through Version", [&] { Version(obid(x))->activate(); }, x, "Version", 5, Bytes()},
        {"controlledClass through ControlledObject", [&] { ControlledObject(obid(el))->controlledClass(); }, el,
         "ControlledObject", 1, Bytes()},
        {"findNewChildRight through ControlledList", [&] { ControlledList(obid(ell))->findNewChildRight("r"); }, ell,
         "ControlledList", 3, xdrText("r")},
        {"versions through Versionable", [&] { Versionable(obid(g))->versions(); }, g, "Versionable", 1, Bytes()},
        {"findNewChildRight through ControlledList", [&] { ControlledList(obid(gl))->findNewChildRight("r"); }, gl,
         "ControlledList", 3, xdrText("r")},
        {"isLeaf through Version", [&] { Version(obid(gv2))->isLeaf(); }, gv2, "Version", 7, Bytes()},
    });
    // These three calls go through base handles and still reach the versions belonging to
    // ExternalFileVersion, which return -1. The label is the name of the proxy method concerned.
    // The override is limited to these operations: activate on the same object, in the batch
    // above, still goes out as entry 5 of Version.
    runNotAvailable({
        {"ExternalFileVersion_proxy::freeze", [&] { EXPECT_EQ(-1, Version(obid(x))->freeze("c")); }},
        {"ExternalFileVersion_proxy::unfreeze", [&] { EXPECT_EQ(-1, Version(obid(x))->unfreeze()); }},
        {"ExternalFileVersion_proxy::copy", [&] { EXPECT_EQ(-1, FileVersion(obid(x))->copy(fv.h)); }},
    });
}

namespace {


// Packs the own section of FileVersion: the pending value, then the project, system, file, config,
// phase and the version it originates from. Images of FileVersion, Diagram and ExternalFileVersion
// all use it. The order is the reading order, so a field added or moved here needs the matching
// change in checkFileVersionFields.
Bytes fileVersionFields(Refs const &r) {
    return xdrInt(0) + r.project.bytes() + r.system.bytes() + r.file.bytes() + r.config.bytes() +
           r.phase.bytes() + r.version.bytes();
}
// Counterpart of fileVersionFields, to be called with the same Refs that built the image. It takes
// the base proxy type, so the proxies of Diagram and ExternalFileVersion can be passed as they
// are, which checks the inherited accessors on a derived object.
void checkFileVersionFields(FileVersion_proxy *p, Refs const &r) {
    EXPECT_EQ(0, p->pending());
    EXPECT_EQ(obid(r.project), idOf(p->fileProject()));
    EXPECT_EQ(obid(r.system), idOf(p->system()));
    EXPECT_EQ(obid(r.file), idOf(p->file()));
    EXPECT_EQ(obid(r.config), idOf(p->config()));
    EXPECT_EQ(obid(r.phase), idOf(p->phase()));
    // The last reference of the section is called version in Refs but is answered by origin().
    EXPECT_EQ(obid(r.version), idOf(p->origin()));
}
// Own section of DiagramPart: three references and no texts. It has to stay in step with
// checkDiagramPart.
Bytes diagramPartFields(Refs const &r) { return r.project.bytes() + r.system.bytes() + r.diagram.bytes(); }
// Takes the base proxy so that Component and CompLabel can be checked for the inherited fields in
// addition to their own.
void checkDiagramPart(DiagramPart_proxy *p, Refs const &r) {
    EXPECT_EQ(obid(r.project), idOf(p->project()));
    EXPECT_EQ(obid(r.system), idOf(p->system()));
    EXPECT_EQ(obid(r.diagram), idOf(p->diagram()));
}
// Builds the sections every diagram part starts with: the root chain carrying the name, a
// PropertyObject section without fields, and the DiagramPart fields. It starts from rootChain, not
// from contentsChain as the files and groups do. Component, CompLabel and CompItemRef append their
// own section to the result, which must come last.
std::vector<Section> partChain(char const *name, Refs const &r) {
    return rootChain(name) + std::vector<Section>{section("PropertyObject"), section("DiagramPart", diagramPartFields(r))};
}

}  // namespace

// Each class's packed image with all its base sections in the order the
// client reads them: every accessor of the class's own section answers
// its field, and the root's name shows that the base chain was read; the
// shared controlled-object part is read once.
TEST_F(FilesTest, ImagesWithEveryBaseSection) {
    // One set of references supplies both the bytes of the images and the values expected from the
    // accessors. The lambdas hold it by reference, so it must outlive runImages.
    Refs const r;
    // A row gives the class, the chain of sections from the root down to the class itself, and a
    // check that receives the identity of the object. A section without fields is still listed,
    // since it has its place in the chain.
    runImages({
        {"File",
         contentsChain("f") + std::vector<Section>{section("Versionable", r.versionList.bytes()),
                                                     section("File", xdrText("name") + xdrText("c") + xdrInt(4) + r.project.bytes() + r.system.bytes() + r.item.bytes() + r.fileVersions.bytes())},
         [&](OBID const &id) {
             File h(id);
             EXPECT_EQ(String("name"), h->fileName());
             EXPECT_EQ(String("c"), h->fileType());
             EXPECT_EQ(4, h->fileKind());
             EXPECT_EQ(obid(r.project), idOf(h->project()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obid(r.item), idOf(h->item()));
             // Two sections of a File hold a version list, and they must not be confused. The
             // handle of the derived type answers with r.fileVersions from the File section, while
             // the Versionable handle on the same identity answers with r.versionList from the
             // base section.
             EXPECT_EQ(obid(r.fileVersions), idOf(h->versionList()));
             EXPECT_EQ(obid(r.versionList), idOf(Versionable(id)->versionList()));
         }},
        {"FileList",
         contentsChain("fl") + std::vector<Section>{listSection(), section("FileList", r.project.bytes() + r.system.bytes() + peer::bareHandles({r.file, r.file2}))},
         [&](OBID const &id) {
             FileList h(id);
             EXPECT_EQ(obid(r.project), idOf(h->project()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             // The list is the last field here, after project and system. The other lists in this
             // test have theirs first, so the layout of one list class cannot be copied to
             // another.
             EXPECT_EQ(obids({r.file, r.file2}), idsOf(h->files()));
         }},
        {"FileVersion", contentsChain("fv") + std::vector<Section>{versionSection(r.versionable), section("FileVersion", fileVersionFields(r))},
         [&](OBID const &id) {
             FileVersion h(id);
             checkFileVersionFields(h._proxy(), r);
             // The comment is no field of the FileVersion section, so reading it through the
             // Version handle shows that the base section before it was taken in too.
             EXPECT_EQ(String("comment"), Version(id)->comment());
         }},
        {"FileVersionList",
         contentsChain("fvl") + std::vector<Section>{listSection(), section("VersionList", r.versionable.bytes()),
                                                       section("FileVersionList", peer::bareHandles({}) + r.file.bytes() + r.system.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             FileVersionList h(id);
             // The empty list still takes up its place in front of the three references. If its
             // encoding were misread, file, system and project below would come out wrong.
             EXPECT_EQ(0, h->fileVersions().length());
             EXPECT_EQ(obid(r.file), idOf(h->file()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"FilePropertyReference",
         contentsChain("fpr") + std::vector<Section>{section("PropertyReference", xdrText("a") + xdrText("b") + r.project.bytes() + r.system.bytes() + r.systemVersion.bytes()),
                                                       section("FilePropertyReference", xdrInt(2) + r.file.bytes())},
         [&](OBID const &id) {
             FilePropertyReference h(id);
             // The section of PropertyReference, with two texts and three references, lies before
             // this value. Only the fields of the derived section are compared here.
             EXPECT_EQ(2, h->refStatus());
             EXPECT_EQ(obid(r.file), idOf(h->file()));
         }},
        {"Diagram",
         contentsChain("d") + std::vector<Section>{versionSection(), section("FileVersion", fileVersionFields(r)), section("ItemFinder"), section("ItemKeeper"), section("Diagram")},
         [&](OBID const &id) {
             Diagram h(id);
             // Diagram adds no fields of its own, and neither do the ItemFinder and ItemKeeper
             // sections before it. What can be compared are the FileVersion fields, read through
             // the proxy of the derived class.
             checkFileVersionFields(h._proxy(), r);
         }},
        {"DiagramPart", partChain("dp", r), [&](OBID const &id) { checkDiagramPart(DiagramPart(id)._proxy(), r); }},
        {"Component", partChain("c", r) + std::vector<Section>{section("Component", xdrText("text"))},
         [&](OBID const &id) {
             Component h(id);
             EXPECT_EQ(String("text"), h->text());
             // The own text sits behind the DiagramPart section, so both are checked on the same
             // proxy.
             checkDiagramPart(h._proxy(), r);
         }},
        {"CompLabel", partChain("l", r) + std::vector<Section>{section("CompLabel", xdrText("x") + xdrText("k") + r.component.bytes())},
         [&](OBID const &id) {
             CompLabel h(id);
             EXPECT_EQ(String("x"), h->text());
             EXPECT_EQ(String("k"), h->kind());
             // A label refers back to its component in its own section, separately from the
             // diagram that its base section names.
             EXPECT_EQ(obid(r.component), idOf(h->component()));
             checkDiagramPart(h._proxy(), r);
         }},
        {"CompItemRef",
         partChain("ir", r) + std::vector<Section>{section("CompItemRef", xdrInt(7) + xdrInt(-8) + xdrText("t") + xdrInt(3) + xdrText("ct") + r.component.bytes() + r.label.bytes() +
                                                                          r.item.bytes() + r.item2.bytes() + r.itemRef.bytes())},
         [&](OBID const &id) {
             CompItemRef h(id);
             EXPECT_EQ(7, h->start());
             // A negative length shows that the value is read as a signed integer and is passed on
             // without being adjusted.
             EXPECT_EQ(-8, h->length());
             EXPECT_EQ(String("t"), h->text());
             EXPECT_EQ(3, h->refState());
             EXPECT_EQ(String("ct"), h->compactText());
             EXPECT_EQ(obid(r.component), idOf(h->component()));
             EXPECT_EQ(obid(r.label), idOf(h->label()));
             // The names in Refs and the accessors do not match one to one: r.item is answered by
             // qualifier(), r.item2 by item() and r.itemRef by enclosing(). Two different items
             // are used so that a swap of the first two would be seen.
             EXPECT_EQ(obid(r.item), idOf(h->qualifier()));
             EXPECT_EQ(obid(r.item2), idOf(h->item()));
             EXPECT_EQ(obid(r.itemRef), idOf(h->enclosing()));
         }},
        {"ExternalFileVersion",
         contentsChain("x") + std::vector<Section>{versionSection(), section("FileVersion", fileVersionFields(r)), section("RemoteFile"), section("ExternalFileVersion")},
         [&](OBID const &id) {
             ExternalFileVersion h(id);
             // The sections for RemoteFile and for the class itself are empty, so again the
             // inherited FileVersion fields are what shows a correct read.
             checkFileVersionFields(h._proxy(), r);
         }},
        {"ExternalLink",
         contentsChain("el") + std::vector<Section>{section("ExternalLink", peer::xdrPath("C:\\d", "b", "e") + xdrText("n") + xdrText("t") + r.system.bytes() + r.systemVersion.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             ExternalLink h(id);
             // The path is packed as three texts and must come back in the same three parts. It is
             // followed by the name and type of the link, so a path read too short or too long
             // would shift those as well.
             EXPECT_EQ(String("C:\\d"), h->linkPath().directory().text());
             EXPECT_EQ(String("b"), h->linkPath().baseName());
             EXPECT_EQ(String("e"), h->linkPath().extension());
             EXPECT_EQ(String("n"), h->linkName());
             EXPECT_EQ(String("t"), h->linkType());
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obid(r.systemVersion), idOf(h->systemVersion()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"ExternalLinkList",
         contentsChain("ell") + std::vector<Section>{listSection(), section("ExternalLinkList", peer::bareHandles({r.link, r.link2}) + r.systemVersion.bytes() + r.system.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             ExternalLinkList h(id);
             // Two links come first in this section, then the system version, the system and the
             // project.
             EXPECT_EQ(obids({r.link, r.link2}), idsOf(h->links()));
             EXPECT_EQ(obid(r.systemVersion), idOf(h->systemVersion()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"Group",
         contentsChain("g") + std::vector<Section>{section("Versionable", r.versionList.bytes()), section("Group", xdrText("title") + r.groupVersions.bytes() + r.system.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             Group h(id);
             EXPECT_EQ(String("title"), h->title());
             // As with File, the base section carries a version list of its own. The Group handle
             // must answer with r.groupVersions, the reference from the Group section.
             EXPECT_EQ(obid(r.groupVersions), idOf(h->versionList()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"GroupList",
         contentsChain("gl") + std::vector<Section>{listSection(), section("GroupList", peer::bareHandles({r.group}) + r.system.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             GroupList h(id);
             // A list of a single element, next to the lists of two and of none in the rows above.
             EXPECT_EQ(obids({r.group}), idsOf(h->groups()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"GroupVersion",
         contentsChain("gv") + std::vector<Section>{versionSection(), section("GroupVersion", r.groupVersion.bytes() + r.group.bytes() + r.system.bytes() + r.phase.bytes() + r.project.bytes() + r.config.bytes())},
         [&](OBID const &id) {
             GroupVersion h(id);
             // The origin is the first reference in a GroupVersion section, whereas in a
             // FileVersion section it is the last. The two layouts are independent even though
             // several accessors have the same names.
             EXPECT_EQ(obid(r.groupVersion), idOf(h->origin()));
             EXPECT_EQ(obid(r.group), idOf(h->group()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obid(r.phase), idOf(h->phase()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
             EXPECT_EQ(obid(r.config), idOf(h->config()));
         }},
    });
}

// Every handle parameter of these classes must not be nil: the call stops
// before it is sent, naming the parameter, also when it is not the first.
TEST_F(FilesTest, NilHandleParametersAreRefused) {
    // These are made with obj and not with target as in the call tests, since here no call is
    // meant to reach the server.
    auto f = obj<File>("File");
    auto fl = obj<FileList>("FileList");
    auto v = obj<FileVersion>("FileVersion");
    auto vl = obj<FileVersionList>("FileVersionList");
    auto pr = obj<FilePropertyReference>("FilePropertyReference");
    auto d = obj<Diagram>("Diagram");
    auto x = obj<ExternalFileVersion>("ExternalFileVersion");
    auto g = obj<Group>("Group");
    auto p = obj<GroupVersion>("GroupVersion");
    // A row gives the parameter name that must be reported and a call with a nil handle in that
    // place, made by default construction, as in Config(). The type of the nil handle also selects
    // the overload: Item() picks the second find of FileList. The first argument of
    // expectFailureValue is the kind of result, since a refused call still has to return
    // something: a list, a handle or an integer. For findExplicitSubgroupVersion both positions
    // are tried, each with a valid handle in the other.
    runRefusedNils({
        {"config", [&] { expectFailureValue(LIST, got(f.h->fileVersions(Config()))); }},
        {"context", [&] { expectFailureValue(HANDLE, got(f.h->selectedVersion(ConfigVersion()))); }},
        {"item", [&] { expectFailureValue(HANDLE, got(fl.h->find(Item(), "t"))); }},
        {"other", [&] { expectFailureValue(INT, got(v.h->copy(FileVersion()))); }},
        {"config", [&] { expectFailureValue(HANDLE, got(vl.h->find(Config(), VersionNumber("1")))); }},
        {"ctx", [&] { expectFailureValue(HANDLE, got(pr.h->referredFileVersion(ConfigVersion()))); }},
        {"ctx",
         [&] { expectFailureValue(INT, got(pr.h->status(as<FilePropertyReference::FilePropRefStatus>(1), ConfigVersion()))); }},
        {"version", [&] { expectFailureValue(INT, got(pr.h->fixate(FileVersion()))); }},
        {"context", [&] { expectFailureValue(LIST, got(d.h->definedItemRefs(ConfigVersion()))); }},
        {"context", [&] { expectFailureValue(LIST, got(d.h->undefinedItemRefs(ConfigVersion()))); }},
        {"other", [&] { expectFailureValue(INT, got(x.h->copyStub(FileVersion()))); }},
        {"configVersion", [&] { expectFailureValue(HANDLE, got(g.h->selectedVersion(ConfigVersion()))); }},
        {"config", [&] { expectFailureValue(HANDLE, got(g.h->createVersion(Config()))); }},
        {"systemVersion",
         [&] { expectFailureValue(HANDLE, got(p.h->findExplicitSubgroupVersion(SystemVersion(), grp.h))); }},
        {"group", [&] { expectFailureValue(HANDLE, got(p.h->findExplicitSubgroupVersion(sv.h, Group()))); }},
        {"file", [&] { expectFailureValue(HANDLE, got(p.h->findExplicitFileVersion(sv.h, File()))); }},
        {"filter", [&] { expectFailureValue(INT, got(p.h->removeFilter(GroupFilter()))); }},
        {"selector", [&] { expectFailureValue(INT, got(p.h->removeItemSelector(GroupItemSelector()))); }},
        {"context", [&] { expectFailureValue(LIST, got(p.h->selectorEngine(sv.h, ConfigVersion()))); }},
        {"context", [&] { expectFailureValue(HANDLE, got(p.h->snapshotStub(sv.h, ConfigVersion(), "c"))); }},
    });
}

// File version results of other classes: an identity of a diagram or of
// an external file version makes that class's proxy (loaded from the
// image that comes with it), which narrows to its own handle only.
TEST_F(FilesTest, FileVersionResultsOfDerivedClasses) {
    Refs const r;
    WireObid const d = fresh("Diagram"), x = fresh("ExternalFileVersion");
    // Both objects get the same FileVersion section, in the field order of fileVersionFields. They
    // differ only in the sections that follow it, so what separates the two results is their class
    // and not their data.
    auto const fields = section("FileVersion", xdrInt(0) + r.project.bytes() + r.system.bytes() + r.file.bytes() +
                                               r.config.bytes() + r.phase.bytes() + r.version.bytes());
    // The images have to be on the server before the call below, because the reply refers to these
    // identities and brings their images along.
    server.put(d, contentsChain("d") + std::vector<Section>{versionSection(), fields, section("ItemFinder"), section("ItemKeeper"), section("Diagram")});
    server.put(x, contentsChain("x") + std::vector<Section>{versionSection(), fields, section("RemoteFile"), section("ExternalFileVersion")});
    auto f = target<File>("File");
    // Entry 1 of File is fileVersions() without arguments. The reply lists the diagram first and
    // the external file version second, and the indexes used below depend on that order.
    server.on("File", 1, [&](peer::OrbRequest const &) { return server.handles({d, x}); });
    ORB_Sequence<FileVersion> got = f.h->fileVersions();
    // Fatal, because both elements are accessed by index afterwards.
    ASSERT_EQ(2, got.length());
    EXPECT_EQ(0, messageCount());
    // Each element is narrowed to both classes: element 0 must give a Diagram and a nil
    // ExternalFileVersion, and element 1 the reverse. Testing the success alone would not notice a
    // narrow that accepts any file version.
    EXPECT_FALSE(Diagram::_narrow(got[0]._object()).isNil());
    EXPECT_TRUE(ExternalFileVersion::_narrow(got[0]._object()).isNil());
    EXPECT_FALSE(ExternalFileVersion::_narrow(got[1]._object()).isNil());
    EXPECT_TRUE(Diagram::_narrow(got[1]._object()).isNil());
    for (int i = 0; i < 2; ++i) {
        // Looked at before the accessor is called, since reading an attribute of a proxy that is
        // not loaded could fetch it and hide that it had arrived without its data.
        EXPECT_EQ(ORB_proxy::LOADED, got[i]->loadState());
        EXPECT_EQ(obid(r.project), idOf(got[i]->fileProject()));
    }
    // The counts are unsigned, so a sum of zero means that neither object was fetched separately.
    EXPECT_EQ(0u, server.fetches(d) + server.fetches(x));
}

// An enumeration whose read fails keeps its preset value, the attributes
// after it stay unread, and the proxy stays unloaded.
TEST_F(FilesTest, EnumerationsLeftAtTheirPresetWhenTheirReadFails) {
    Refs const r;
    // Each image stops inside or just before the enumeration. An XDR integer takes four bytes:
    // File supplies two of them, FilePropertyReference three, and CompItemRef none, as its section
    // ends after the text. The checks capture nothing, because no reference from the image is
    // expected to come back.
    runUnloaded({
        {"File", contentsChain("f") + std::vector<Section>{section("Versionable", r.versionList.bytes()), section("File", xdrText("n") + xdrText("t") + Bytes{0, 0})},
         [](OBID const &id) {
             File h(id);
             // The preset is 0. The two bytes present are not turned into a value.
             EXPECT_EQ(0, h->fileKind());
             // The project would follow the file kind in the section, so it is never reached and
             // stays nil.
             EXPECT_TRUE(h->project().isNil());
             // Fields read before the failure keep what they got: the name was complete and is not
             // cleared again.
             EXPECT_EQ(String("n"), h->fileName());
         }},
        {"FilePropertyReference",
         contentsChain("p") + std::vector<Section>{section("PropertyReference", xdrText("a") + xdrText("b") + r.project.bytes() + r.system.bytes() + r.systemVersion.bytes()),
                                                     section("FilePropertyReference", Bytes{0, 0, 0})},
         [](OBID const &id) {
             FilePropertyReference h(id);
             EXPECT_EQ(0, h->refStatus());
             // The file is the field after the status, so it stays nil for the same reason.
             EXPECT_TRUE(h->file().isNil());
         }},
        {"CompItemRef", rootChain("c") + std::vector<Section>{section("PropertyObject"), section("DiagramPart", r.project.bytes() + r.system.bytes() + r.diagram.bytes()),
                                                              section("CompItemRef", xdrInt(1) + xdrInt(2) + xdrText("t"))},
         [](OBID const &id) {
             CompItemRef h(id);
             // Start, length and text were complete in this section, and the state is the first
             // field missing. The 1 and 2 sent for start and length must not turn up here.
             EXPECT_EQ(0, h->refState());
             // The compact text follows the state and is left empty.
             EXPECT_EQ(String(""), h->compactText());
         }},
    });
}

// The remote setters of an external link leave its cached attributes as
// the last fetch gave them, and fetch nothing themselves.
TEST_F(FilesTest, ExternalLinkSettersLeaveTheCache) {
    Refs const r;
    WireObid const w = fresh("ExternalLink");
    // Holds the values that the cache must still show at the end: base name "b" and link name
    // "old".
    server.put(w, contentsChain("el") + std::vector<Section>{section("ExternalLink", peer::xdrPath("C:\\d", "b", "e") + xdrText("old") + xdrText("t") +
                                                                                       r.system.bytes() + r.systemVersion.bytes() + r.project.bytes())});
    // Entry 1 is path and entry 2 is name, as in the rows of ExternalFilesAndLinks. Both answer 0,
    // which is the result the setters are expected to pass on. The image on the server is not
    // changed by either reply.
    server.on("ExternalLink", 1, [](peer::OrbRequest const &) { return xdrInt(0); });
    server.on("ExternalLink", 2, [](peer::OrbRequest const &) { return xdrInt(0); });
    ExternalLink link(obid(w));
    // This first read loads the proxy and accounts for the single fetch counted at the end. It
    // comes before the setters so that there is a filled cache for them to leave alone.
    EXPECT_EQ(String("old"), link->linkName());
    EXPECT_EQ(0, link->name("new"));
    EXPECT_EQ(0, link->path(PathName(Location("C:\\n"), "x", "y")));
    // Still the fetched name, although the setter was called with "new" and returned 0. In the
    // same way the base name below stays "b" and does not become "x". Code that needs the new
    // values cannot rely on this proxy having them after a set.
    EXPECT_EQ(String("old"), link->linkName());
    EXPECT_EQ(String("b"), link->linkPath().baseName());
    // One fetch covers the three attribute reads and the two setter calls. A second one would mean
    // that a setter had dropped the cache and the next read had loaded it again.
    EXPECT_EQ(1u, server.fetches(w));
    EXPECT_EQ(0, messageCount());
}
