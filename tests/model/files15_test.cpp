/*
 * Exercises the client proxies for files, diagrams, external files and groups by calling them
 * against a scripted server and comparing the result with hand-written expectations. Tests mainly
 * fill a table and hand it to a runner of the fixture, while a lambda in each row makes the real
 * call. Requests are described by class name, method index and expected argument bytes; images are
 * described as a list of named sections running from the root class down. Small helpers build the
 * sections shared by several classes, so that a derived class is checked with the same bytes and
 * the same accessors as its base.
 */
#include "tests/model/fixture15.h"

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

using namespace sys15;

namespace {

// Adds nothing to ContentsTest; it gives these tests their own suite name. Objects the rows use
// without declaring them, such as cfg, grp, file, item and filter, come from the base fixture. The
// unnamed namespace keeps the class local to this source, so another test source can use the same
// name.
class FilesTest : public ContentsTest {};

}  // namespace

// The sizes of the tables, each entry at its own index, entry 0 the fetch.
TEST(SystemContentsTables, SizesOfEveryClass) {
    // The expected tables are written out by hand instead of being read from the descriptors, so
    // an added or dropped remote method shows up as a wrong count. This is a plain TEST without
    // the fixture, because it looks only at static class data and sends no call.
    struct {
        char const *cls;
        // Counts entry 0 as well, so it is one more than the highest index a call can use. File
        // has 7: the fetch at 0 and the remote methods at 1 to 6, which are the six File rows in
        // FilesAndFileVersions. In the same way GroupVersion has 48 for the methods 1 to 47. A new
        // remote method needs a higher number here and a row of its own in the matching test.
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
    // One pass checks a class from lookup to its last method entry. The ASSERT lines inside leave
    // the whole test, not just this round, so after such a failure the classes further down the
    // table are not checked in that run.
    for (auto const &c : classes) {
        // The checks below are the same source lines for each class, so without this trace a
        // failure would not tell which class it belongs to.
        SCOPED_TRACE(c.cls);
        // The lookup goes by the class name as text, so it also proves that the class is
        // registered under that name.
        BindingDef const *node = ORB_findClass(String(c.cls));
        // Must be an ASSERT: the next line dereferences node, and a class that is not registered
        // would crash the test instead of failing it.
        ASSERT_NE(nullptr, node);
        ORB_ClassDescriptor const &d = node->descriptor();
        // Guards against a binding registered under one name that carries the descriptor of
        // another class.
        EXPECT_STREQ(c.cls, d.name);
        // Stops here when the count is wrong. Since each expected count is at least 1, passing
        // this line also guarantees that entry 0 exists for the signature check at the end of the
        // loop.
        ASSERT_EQ(c.methods, d.methodCount);
        // A call names its method by number, so position and stored index have to agree. If two
        // entries were swapped, the count would still be right and only this loop would notice.
        // The cast avoids comparing a signed with an unsigned value.
        for (int i = 0; i < d.methodCount; ++i)
            EXPECT_EQ(static_cast<uint32_t>(i), d.methods[i].index);
        // The fetch of the object's image has to sit at entry 0 in each class, which is why the
        // call tables of the other tests start their numbering at 1.
        EXPECT_STREQ("_packObject()", d.methods[0].signature);
    }
}

// Covers the remote methods of five classes, one row per table entry from index 1 upwards. The
// signature text in a row has to match the declared one to the letter, including parameter names,
// because it is part of what is compared.
TEST_F(FilesTest, FilesAndFileVersions) {
    // These locals are captured by reference in the lambdas below, so they have to stay in scope
    // until run has returned.
    auto f = target<File>("File");
    auto fl = target<FileList>("FileList");
    auto v = target<FileVersion>("FileVersion");
    auto vl = target<FileVersionList>("FileVersionList");
    auto pr = target<FilePropertyReference>("FilePropertyReference");
    // A row holds class, index, signature, kind of result, class of the result objects, expected
    // argument bytes and the call. The class of the result is left empty where the result is not
    // an object or a sequence of objects. Argument bytes are joined in parameter order: status at
    // index 3 minus 1, that is index 2, expects the number 2 followed by the context's identity.
    // Overloads are told apart by index alone: fileVersions is 1 without a parameter and 3 with a
    // configuration.
    run({
        {"File", 1, "fileVersions()", SEQ, "FileVersion", none(), [&] { return Q(f.h->fileVersions()); }},
        {"File", 2, "qualifiedNameStub(char separator)", STR, "", N(':'), [&] { return T(f.h->qualifiedNameStub(':')); }},
        {"File", 3, "fileVersions(Config const & config)", SEQ, "FileVersion", cfg.id(), [&] { return Q(f.h->fileVersions(cfg.h)); }},
        {"File", 4, "selectedVersion(ConfigVersion const & context)", HND, "FileVersion", cv.id(), [&] { return H(f.h->selectedVersion(cv.h)); }},
        {"File", 5, "isDiagramStub()", INT, "", none(), [&] { return I(f.h->isDiagramStub()); }},
        {"File", 6, "isExternalStub()", INT, "", none(), [&] { return I(f.h->isExternalStub()); }},
        {"FileList", 1, "find(String const & name, FileType const & type)", HND, "File", S("n") + S(""), [&] { return H(fl.h->find(String("n"), FileType(""))); }},
        {"FileList", 2, "find(Item const & item, FileType const & type)", HND, "File", item.id() + S("t"), [&] { return H(fl.h->find(item.h, "t")); }},
        {"FileVersion", 1, "systemVersions()", SEQ, "SystemVersion", none(), [&] { return Q(v.h->systemVersions()); }},
        {"FileVersion", 2, "systemVersionLinks()", SEQ, "SystemFileLink", none(), [&] { return Q(v.h->systemVersionLinks()); }},
        {"FileVersion", 3, "derivedFileVersions()", SEQ, "FileVersion", none(), [&] { return Q(v.h->derivedFileVersions()); }},
        {"FileVersion", 4, "copy(FileVersion const & other)", INT, "", fv.id(), [&] { return I(v.h->copy(fv.h)); }},
        {"FileVersion", 5, "initialScope()", SCOPE, "", none(), [&] { return I(v.h->initialScope()); }},
        {"FileVersionList", 1, "find(Config const & config, VersionNumber const & nr)", HND, "FileVersion", cfg.id() + S("1.2"), [&] { return H(vl.h->find(cfg.h, VersionNumber("1.2"))); }},
        {"FilePropertyReference", 1, "referredFileVersion(ConfigVersion const & ctx)", HND, "FileVersion", cv.id(), [&] { return H(pr.h->referredFileVersion(cv.h)); }},
        {"FilePropertyReference", 2, "status(FilePropertyReference::FilePropRefStatus newStatus, ConfigVersion const & ctx)", INT, "", N(2) + cv.id(), [&] { return I(pr.h->status(en<FilePropertyReference::FilePropRefStatus>(2), cv.h)); }},
        {"FilePropertyReference", 3, "fixate(FileVersion const & version)", INT, "", fv.id(), [&] { return I(pr.h->fixate(fv.h)); }},
    });
}

// DiagramPart and CompItemRef have no rows here: their tables hold one entry, the fetch, so there
// is no further method to call. Diagram has three rows, Component and CompLabel one each, which
// together with entry 0 gives the counts 4, 2 and 2 of the size table.
TEST_F(FilesTest, DiagramsAndTheirParts) {
    auto d = target<Diagram>("Diagram");
    auto c = target<Component>("Component");
    auto l = target<CompLabel>("CompLabel");
    // The two reference queries of a diagram take the same argument but differ in what they
    // return: the defined ones come back as WorkItem, the undefined ones as the more general Item.
    // Swapping their indexes would therefore give objects of the wrong class.
    run({
        {"Diagram", 1, "components()", SEQ, "Component", none(), [&] { return Q(d.h->components()); }},
        {"Diagram", 2, "definedItemRefs(ConfigVersion const & context)", SEQ, "WorkItem", cv.id(), [&] { return Q(d.h->definedItemRefs(cv.h)); }},
        {"Diagram", 3, "undefinedItemRefs(ConfigVersion const & context)", SEQ, "Item", cv.id(), [&] { return Q(d.h->undefinedItemRefs(cv.h)); }},
        {"Component", 1, "labels()", SEQ, "CompLabel", none(), [&] { return Q(c.h->labels()); }},
        {"CompLabel", 1, "itemRefs()", SEQ, "CompItemRef", none(), [&] { return Q(l.h->itemRefs()); }},
    });
}

// The methods of ExternalFileVersion are called here by their Stub names, which are the ones that
// go to the server. The plain freeze, unfreeze and copy of the same class are hand-written and are
// checked in CallsThroughTheBases.
TEST_F(FilesTest, ExternalFilesAndLinks) {
    auto x = target<ExternalFileVersion>("ExternalFileVersion");
    auto el = target<ExternalLink>("ExternalLink");
    auto ell = target<ExternalLinkList>("ExternalLinkList");
    // A path argument is expected as three parts in the order directory, base name, extension: the
    // PathName for C:\ext, a and txt has to give the bytes of xdrPath with the same three values.
    // The two setters of ExternalLink are overloads of accessor-like names, so it is the argument
    // that makes them remote calls.
    run({
        {"ExternalFileVersion", 1, "freezeStub(String const & comments)", INT, "", S(""), [&] { return I(x.h->freezeStub("")); }},
        {"ExternalFileVersion", 2, "unfreezeStub()", INT, "", none(), [&] { return I(x.h->unfreezeStub()); }},
        {"ExternalFileVersion", 3, "destroyStub()", INT, "", none(), [&] { return I(x.h->destroyStub()); }},
        {"ExternalFileVersion", 4, "copyStub(FileVersion const & other)", INT, "", fv.id(), [&] { return I(x.h->copyStub(fv.h)); }},
        {"ExternalLink", 1, "path(PathName const & newPath)", INT, "", peer::xdrPath("C:\\ext", "a", "txt"), [&] { return I(el.h->path(PathName(Location("C:\\ext"), "a", "txt"))); }},
        {"ExternalLink", 2, "name(String const & newName)", INT, "", S("new"), [&] { return I(el.h->name("new")); }},
        {"ExternalLinkList", 1, "find(String const & name, String const & type)", HND, "ExternalLink", S("n") + S("t"), [&] { return H(ell.h->find("n", "t")); }},
    });
}

// Runs in two batches. The first calls Group and GroupList through their handles; the second calls
// the 47 methods of GroupVersion through a plain proxy pointer that is set in between.
TEST_F(FilesTest, GroupsAndGroupVersions) {
    auto g = target<Group>("Group");
    auto gl = target<GroupList>("GroupList");
    auto v = target<GroupVersion>("GroupVersion");
    // The rows of the second batch capture this variable by reference, so it may be null until
    // then but must be set before that batch runs.
    GroupVersion_proxy *p = nullptr;
    // Taken once because many GroupVersion methods have a system version as their first parameter;
    // their rows append the remaining arguments to these bytes.
    Bytes const svb = sv.id();
    // The four texts of a filter in parameter order: name pattern, type pattern, property name,
    // property pattern. They all differ, so two exchanged arguments would change the bytes.
    // addFilter and findFilter put their filter type in front of them.
    auto const pats = S("np") + S("tp") + S("pn") + S("pp");
    run({
        {"Group", 1, "groupVersions()", SEQ, "GroupVersion", none(), [&] { return Q(g.h->groupVersions()); }},
        {"Group", 2, "savedGroup()", HND, "SavedGroup", none(), [&] { return H(g.h->savedGroup()); }},
        {"Group", 3, "groupVersions(Config const & config)", SEQ, "GroupVersion", cfg.id(), [&] { return Q(g.h->groupVersions(cfg.h)); }},
        {"Group", 4, "createVersion(Config const & config)", HND, "GroupVersion", cfg.id(), [&] { return H(g.h->createVersion(cfg.h)); }},
        {"Group", 5, "selectedVersion(ConfigVersion const & configVersion)", HND, "GroupVersion", cv.id(), [&] { return H(g.h->selectedVersion(cv.h)); }},
        {"GroupList", 1, "find(String const & name)", HND, "Group", S(""), [&] { return H(gl.h->find("")); }},
    });
    // The pointer is taken from v, which stays in scope until the end of the test and so outlives
    // its use in the rows below.
    p = v.h._proxy();
    // Enumerations are given as raw numbers through casts, so the rows test the encoding and not
    // the meaning of a value; the -3 for findFilter shows that a negative one has to keep its
    // sign. A sequence argument stands in its place among the others: addFileSelector expects the
    // item type, then 6, then the texts c and h. Where a remove method is overloaded, the
    // spelled-out ItemType or FileType picks the version by type (38 and 43), and the selector
    // handle picks the other (39 and 44).
    run({
        {"GroupVersion", 1, "derivedGroupVersions()", SEQ, "GroupVersion", none(), [&] { return Q(p->derivedGroupVersions()); }},
        {"GroupVersion", 2, "explicitFiles()", SEQ, "File", none(), [&] { return Q(p->explicitFiles()); }},
        {"GroupVersion", 3, "fileLinks()", SEQ, "GroupFileLink", none(), [&] { return Q(p->fileLinks()); }},
        {"GroupVersion", 4, "explicitSubgroups()", SEQ, "Group", none(), [&] { return Q(p->explicitSubgroups()); }},
        {"GroupVersion", 5, "subgroupLinks()", SEQ, "GroupGroupLink", none(), [&] { return Q(p->subgroupLinks()); }},
        {"GroupVersion", 6, "filters()", SEQ, "GroupFilter", none(), [&] { return Q(p->filters()); }},
        {"GroupVersion", 7, "systemVersions()", SEQ, "SystemVersion", none(), [&] { return Q(p->systemVersions()); }},
        {"GroupVersion", 8, "systemVersionLinks()", SEQ, "SystemGroupLink", none(), [&] { return Q(p->systemVersionLinks()); }},
        {"GroupVersion", 9, "fileSelectors()", SEQ, "GroupFileSelector", none(), [&] { return Q(p->fileSelectors()); }},
        {"GroupVersion", 10, "itemSelectors()", SEQ, "GroupItemSelector", none(), [&] { return Q(p->itemSelectors()); }},
        {"GroupVersion", 11, "copy(GroupVersion const & other)", INT, "", gv.id(), [&] { return I(p->copy(gv.h)); }},
        {"GroupVersion", 12, "addExplicitSubgroup(Group const & group)", INT, "", grp.id(), [&] { return I(p->addExplicitSubgroup(grp.h)); }},
        {"GroupVersion", 13, "removeExplicitSubgroup(Group const & group)", INT, "", grp.id(), [&] { return I(p->removeExplicitSubgroup(grp.h)); }},
        {"GroupVersion", 14, "findExplicitSubgroupVersion(SystemVersion const & systemVersion, Group const & group)", HND, "GroupVersion", svb + grp.id(), [&] { return H(p->findExplicitSubgroupVersion(sv.h, grp.h)); }},
        {"GroupVersion", 15, "findExplicitSubgroupVersion(SystemVersion const & systemVersion, String const & name)", HND, "GroupVersion", svb + S(""), [&] { return H(p->findExplicitSubgroupVersion(sv.h, String(""))); }},
        {"GroupVersion", 16, "subgroupVersions(SystemVersion const & systemVersion)", SEQ, "GroupVersion", svb, [&] { return Q(p->subgroupVersions(sv.h)); }},
        {"GroupVersion", 17, "explicitSubgroupVersions(SystemVersion const & systemVersion)", SEQ, "GroupVersion", svb, [&] { return Q(p->explicitSubgroupVersions(sv.h)); }},
        {"GroupVersion", 18, "filterSubgroupVersions(SystemVersion const & systemVersion)", SEQ, "GroupVersion", svb, [&] { return Q(p->filterSubgroupVersions(sv.h)); }},
        {"GroupVersion", 19, "addExplicitFile(File const & file)", INT, "", file.id(), [&] { return I(p->addExplicitFile(file.h)); }},
        {"GroupVersion", 20, "removeExplicitFile(File const & file)", INT, "", file.id(), [&] { return I(p->removeExplicitFile(file.h)); }},
        {"GroupVersion", 21, "findExplicitFileVersion(SystemVersion const & systemVersion, File const & file)", HND, "FileVersion", svb + file.id(), [&] { return H(p->findExplicitFileVersion(sv.h, file.h)); }},
        {"GroupVersion", 22, "findExplicitFileVersion(SystemVersion const & systemVersion, String const & name, FileType const & type)", HND, "FileVersion", svb + S("n") + S("t"), [&] { return H(p->findExplicitFileVersion(sv.h, "n", "t")); }},
        {"GroupVersion", 23, "fileVersions(SystemVersion const & systemVersion)", SEQ, "FileVersion", svb, [&] { return Q(p->fileVersions(sv.h)); }},
        {"GroupVersion", 24, "explicitFileVersions(SystemVersion const & systemVersion)", SEQ, "FileVersion", svb, [&] { return Q(p->explicitFileVersions(sv.h)); }},
        {"GroupVersion", 25, "filterFileVersions(SystemVersion const & systemVersion)", SEQ, "FileVersion", svb, [&] { return Q(p->filterFileVersions(sv.h)); }},
        {"GroupVersion", 26, "subgroupFileVersions(SystemVersion const & systemVersion)", SEQ, "FileVersion", svb, [&] { return Q(p->subgroupFileVersions(sv.h)); }},
        {"GroupVersion", 27, "items(SystemVersion const & systemVersion)", SEQ, "WorkItem", svb, [&] { return Q(p->items(sv.h)); }},
        {"GroupVersion", 28, "filterItems(SystemVersion const & systemVersion)", SEQ, "WorkItem", svb, [&] { return Q(p->filterItems(sv.h)); }},
        {"GroupVersion", 29, "subgroupItems(SystemVersion const & systemVersion)", SEQ, "WorkItem", svb, [&] { return Q(p->subgroupItems(sv.h)); }},
        {"GroupVersion", 30, "addFilter(GroupFilter::GroupFilterType const & filterType, String const & namePattern, String const & typePattern, String const & propName, String const & propPattern)", HND, "GroupFilter", N(5) + pats, [&] { return H(p->addFilter(en<GroupFilter::GroupFilterType>(5), "np", "tp", "pn", "pp")); }},
        {"GroupVersion", 31, "removeFilter(GroupFilter const & filter)", INT, "", filter.id(), [&] { return I(p->removeFilter(filter.h)); }},
        {"GroupVersion", 32, "findFilter(GroupFilter::GroupFilterType const & filterType, String const & namePattern, String const & typePattern, String const & propName, String const & propPattern)", HND, "GroupFilter", N(-3) + pats, [&] { return H(p->findFilter(en<GroupFilter::GroupFilterType>(-3), "np", "tp", "pn", "pp")); }},
        {"GroupVersion", 33, "subgroupFilters()", SEQ, "GroupFilter", none(), [&] { return Q(p->subgroupFilters()); }},
        {"GroupVersion", 34, "fileFilters()", SEQ, "GroupFilter", none(), [&] { return Q(p->fileFilters()); }},
        {"GroupVersion", 35, "itemFilters()", SEQ, "GroupFilter", none(), [&] { return Q(p->itemFilters()); }},
        {"GroupVersion", 36, "addFileSelector(ItemType const & itemType, Item::DecompositionFlags decompFlags, ORB_Sequence<String> const & fileTypes)", HND, "GroupFileSelector", S("it") + N(6) + texts({"c", "h"}), [&] { return H(p->addFileSelector("it", en<Item::DecompositionFlags>(6), textsOf({"c", "h"}))); }},
        {"GroupVersion", 37, "findFileSelector(ItemType const & itemType)", HND, "GroupFileSelector", S("it"), [&] { return H(p->findFileSelector("it")); }},
        {"GroupVersion", 38, "removeFileSelector(ItemType const & itemType)", INT, "", S("it"), [&] { return I(p->removeFileSelector(ItemType("it"))); }},
        {"GroupVersion", 39, "removeFileSelector(GroupFileSelector const & selector)", INT, "", fsel.id(), [&] { return I(p->removeFileSelector(fsel.h)); }},
        {"GroupVersion", 40, "addItemSelector(FileType const & fileType, ItemType const & itemType, GroupItemSelector::QualifiedType qualType)", HND, "GroupItemSelector", S("ft") + S("it") + N(2), [&] { return H(p->addItemSelector("ft", "it", en<GroupItemSelector::QualifiedType>(2))); }},
        {"GroupVersion", 41, "findItemSelectors(FileType const & fileType)", SEQ, "GroupItemSelector", S("ft"), [&] { return Q(p->findItemSelectors("ft")); }},
        {"GroupVersion", 42, "findItemSelector(FileType const & fileType, ItemType const & itemType)", HND, "GroupItemSelector", S("ft") + S("it"), [&] { return H(p->findItemSelector("ft", "it")); }},
        {"GroupVersion", 43, "removeItemSelector(FileType const & fileType, ItemType const & itemType)", INT, "", S("ft") + S("it"), [&] { return I(p->removeItemSelector(FileType("ft"), ItemType("it"))); }},
        {"GroupVersion", 44, "removeItemSelector(GroupItemSelector const & selector)", INT, "", isel.id(), [&] { return I(p->removeItemSelector(isel.h)); }},
        {"GroupVersion", 45, "selectorEngine(SystemVersion const & systemVersion, ConfigVersion const & context)", SEQ, "RepositoryObject", svb + cv.id(), [&] { return Q(p->selectorEngine(sv.h, cv.h)); }},
        {"GroupVersion", 46, "localSelectorEngine(SystemVersion const & systemVersion, ConfigVersion const & context)", SEQ, "RepositoryObject", svb + cv.id(), [&] { return Q(p->localSelectorEngine(sv.h, cv.h)); }},
        {"GroupVersion", 47, "snapshotStub(SystemVersion const & systemVersion, ConfigVersion const & context, String const & comment)", HND, "SavedGroupVersion", svb + cv.id() + S("c"), [&] { return H(p->snapshotStub(sv.h, cv.h, "c")); }},
    });
}

// Through each base's handle: an inherited method goes out under the base's
// class and index on the derived object's identity, a slot a class took
// over under the class's own; the hand-written operations in the slots of
// remote methods send nothing of the base's.
TEST_F(FilesTest, CallsThroughTheBases) {
    // Bare identities are enough here: each row builds a handle of a base class from the identity
    // of a derived object, which is the situation under test. There is one identity per class, so
    // a request sent to the wrong object can be recognised.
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
    WireObid const gv2 = fresh("GroupVersion");
    // A row holds the class and index expected in the request, the identity it must carry, the
    // argument bytes and the call. For example, copy on the diagram through a FileVersion handle
    // has to go out as FileVersion 4, the index it has in FileVersion's own table, but with the
    // diagram's identity. The calls on a component, label or item reference through DiagramPart go
    // out as PropertyObject 5, because the declaring class counts and not the class of the handle.
    runThrough({
        {"Versionable", 1, f, none(), [&] { Versionable(obid(f))->versions(); }},
        {"ControlledList", 3, fl, S("r"), [&] { ControlledList(obid(fl))->findNewChildRight("r"); }},
        {"Version", 5, v, none(), [&] { Version(obid(v))->activate(); }},
        {"VersionList", 1, vl, none(), [&] { VersionList(obid(vl))->versions(); }},
        {"PropertyReference", 2, pr, cv.id(), [&] { PropertyReference(obid(pr))->referredUpdateTime(cv.h); }},
        {"FileVersion", 4, d, fv.id(), [&] { FileVersion(obid(d))->copy(fv.h); }},
        {"Version", 3, d, S("c"), [&] { Version(obid(d))->freeze("c"); }},
        {"ItemKeeper", 14, d, none(), [&] { ItemKeeper(obid(d))->removeUnusedDeclarations(); }},
        {"ItemFinder", 1, d, none(), [&] { ItemFinder(obid(d))->keepers(); }},
        {"PropertyObject", 5, dp, S("p"), [&] { PropertyObject(obid(dp))->getPropertyValue("p"); }},
        {"PropertyObject", 5, c, S("p"), [&] { DiagramPart(obid(c))->getPropertyValue("p"); }},
        {"PropertyObject", 5, l, S("p"), [&] { DiagramPart(obid(l))->getPropertyValue("p"); }},
        {"PropertyObject", 5, ir, S("p"), [&] { DiagramPart(obid(ir))->getPropertyValue("p"); }},
        {"FileVersion", 1, x, none(), [&] { FileVersion(obid(x))->systemVersions(); }},
        {"Version", 5, x, none(), [&] { Version(obid(x))->activate(); }},
        {"ControlledObject", 1, el, none(), [&] { ControlledObject(obid(el))->controlledClass(); }},
        {"ControlledList", 3, ell, S("r"), [&] { ControlledList(obid(ell))->findNewChildRight("r"); }},
        {"Versionable", 1, g, none(), [&] { Versionable(obid(g))->versions(); }},
        {"ControlledList", 3, gl, S("r"), [&] { ControlledList(obid(gl))->findNewChildRight("r"); }},
        {"Version", 7, gv2, none(), [&] { Version(obid(gv2))->isLeaf(); }},
    });
    // The counterpart to the rows above. Version::freeze on the diagram was sent as Version 3 and
    // FileVersion::copy as FileVersion 4, but on an external file version the same calls reach its
    // own overrides through the base handle. They are expected to give -1 in this setup, so a
    // request that still went out under the base's index would show that the override was lost.
    runHandWritten({
        {"freeze through Version", [&] { EXPECT_EQ(-1, Version(obid(x))->freeze("c")); }},
        {"unfreeze through Version", [&] { EXPECT_EQ(-1, Version(obid(x))->unfreeze()); }},
        {"copy through FileVersion", [&] { EXPECT_EQ(-1, FileVersion(obid(x))->copy(fv.h)); }},
    });
}

namespace {


// Packs the FileVersion section: a number for pending, then project, system, file, configuration,
// phase and origin. The fields carry no names, so the order is the contract; moving one here makes
// the accessors in checkFileVersionFields return each other's values.
Bytes fileVersionFields(Refs const &r) {
    return xdrInt(0) + r.project.bytes() + r.system.bytes() + r.file.bytes() + r.config.bytes() +
           r.phase.bytes() + r.version.bytes();
}
// Takes a proxy pointer of the base class so that the rows for FileVersion, Diagram and
// ExternalFileVersion can share it; each passes its own proxy, which converts to the base. The
// checks follow the packing order of fileVersionFields, and both have to be changed together.
void checkFileVersionFields(FileVersion_proxy *p, Refs const &r) {
    EXPECT_EQ(0, p->pending());
    EXPECT_EQ(obid(r.project), idOf(p->fileProject()));
    EXPECT_EQ(obid(r.system), idOf(p->system()));
    EXPECT_EQ(obid(r.file), idOf(p->file()));
    EXPECT_EQ(obid(r.config), idOf(p->config()));
    EXPECT_EQ(obid(r.phase), idOf(p->phase()));
    // The reference packed last, r.version, is the one origin() returns. It belongs to this
    // section and is separate from what the Version base section carries.
    EXPECT_EQ(obid(r.version), idOf(p->origin()));
}
// Project, system and diagram in reading order. Component, CompLabel and CompItemRef carry this
// section too, ahead of their own.
Bytes diagramPartFields(Refs const &r) { return r.project.bytes() + r.system.bytes() + r.diagram.bytes(); }
// The pointer is valid during the call only in the DiagramPart row, where it comes from a
// temporary handle that dies at the end of the statement, so it must not be stored.
void checkDiagramPart(DiagramPart_proxy *p, Refs const &r) {
    EXPECT_EQ(obid(r.project), idOf(p->project()));
    EXPECT_EQ(obid(r.system), idOf(p->system()));
    EXPECT_EQ(obid(r.diagram), idOf(p->diagram()));
}
// Section list up to and including DiagramPart, for a class derived from it to append its own. It
// starts from rootChain and not from controlledChain as the file and group classes do, because
// diagram parts reach the root through PropertyObject directly. PropertyObject has no fields but
// still needs its section, since the reader takes the sections one after the other.
std::vector<Section> partChain(char const *name, Refs const &r) {
    return rootChain(name) + std::vector<Section>{sec("PropertyObject"), sec("DiagramPart", diagramPartFields(r))};
}

}  // namespace

// Each class's packed image with all its base sections in the order the
// client reads them: every accessor of the class's own section answers
// its field, and the root's name shows that the base chain was read; the
// shared controlled-object part is read once.
TEST_F(FilesTest, ImagesWithEveryBaseSection) {
    // One set of references feeds both sides: its bytes go into the images and its identities are
    // what the accessors must return. The lambdas capture it by reference.
    Refs const r;
    // A row holds the class name, the sections from root to most derived class, and a check that
    // gets the object's identity. When a class gains a field, its section and its check both need
    // it at the position where the client reads it; a field inserted in the wrong place shifts
    // everything behind it.
    runImages({
        {"File",
         controlledChain("f") + std::vector<Section>{sec("Versionable", r.versionList.bytes()),
                                                     sec("File", S("name") + S("c") + N(4) + r.project.bytes() + r.system.bytes() + r.item.bytes() + r.fileVersions.bytes())},
         [&](OBID const &id) {
             // The File section is read as name, type, the number 4 for the kind, then project,
             // system, item and version list. Reading the number between texts and references also
             // shows that each field takes exactly its own bytes.
             File h(id);
             EXPECT_EQ(String("name"), h->fileName());
             EXPECT_EQ(String("c"), h->fileType());
             EXPECT_EQ(4, h->fileKind());
             EXPECT_EQ(obid(r.project), idOf(h->project()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obid(r.item), idOf(h->item()));
             EXPECT_EQ(obid(r.fileVersions), idOf(h->versionList()));
             // File and Versionable both have a versionList(), each backed by its own section. The
             // line above reads the one in File; a handle of the base class is needed to reach the
             // other, and the two must not return the same reference.
             EXPECT_EQ(obid(r.versionList), idOf(Versionable(id)->versionList()));
         }},
        {"FileList",
         controlledChain("fl") + std::vector<Section>{listSection(), sec("FileList", r.project.bytes() + r.system.bytes() + peer::bareHandles({r.file, r.file2}))},
         [&](OBID const &id) {
             // Here the references come first and the list last, so the list is read once the
             // fixed fields are done.
             FileList h(id);
             EXPECT_EQ(obid(r.project), idOf(h->project()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             // Two handles go into the image, and both must come out as identities; a wrong
             // element count would already show in this comparison.
             EXPECT_EQ(obids({r.file, r.file2}), idsOf(h->files()));
         }},
        {"FileVersion", controlledChain("fv") + std::vector<Section>{versionSection(r.versionable), sec("FileVersion", fileVersionFields(r))},
         [&](OBID const &id) {
             FileVersion h(id);
             checkFileVersionFields(h._proxy(), r);
             // The comment is stored in the Version section, so this line shows that the section
             // before FileVersion was read too, and not merely skipped.
             EXPECT_EQ(String("comment"), Version(id)->comment());
         }},
        {"FileVersionList",
         controlledChain("fvl") + std::vector<Section>{listSection(), sec("VersionList", r.versionable.bytes()),
                                                       sec("FileVersionList", peer::bareHandles({}) + r.file.bytes() + r.system.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             FileVersionList h(id);
             // An empty list in front of other fields: it yields length 0, and the three
             // references behind it still have to be found at the right place.
             EXPECT_EQ(0, h->fileVersions().length());
             EXPECT_EQ(obid(r.file), idOf(h->file()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"FilePropertyReference",
         controlledChain("fpr") + std::vector<Section>{sec("PropertyReference", S("a") + S("b") + r.project.bytes() + r.system.bytes() + r.systemVersion.bytes()),
                                                       sec("FilePropertyReference", N(2) + r.file.bytes())},
         [&](OBID const &id) {
             // The property reference's own fields sit in the base section, two texts and three
             // references; the derived section adds only the status 2 and the file.
             FilePropertyReference h(id);
             EXPECT_EQ(2, h->refStatus());
             EXPECT_EQ(obid(r.file), idOf(h->file()));
         }},
        {"Diagram",
         controlledChain("d") + std::vector<Section>{versionSection(), sec("FileVersion", fileVersionFields(r)), sec("ItemFinder"), sec("ItemKeeper"), sec("Diagram")},
         [&](OBID const &id) {
             // ItemFinder, ItemKeeper and Diagram add no fields, yet their sections have to be
             // there, in this order and after FileVersion. The file version fields must come out
             // unchanged although further bases follow them.
             Diagram h(id);
             checkFileVersionFields(h._proxy(), r);
         }},
        {"DiagramPart", partChain("dp", r), [&](OBID const &id) { checkDiagramPart(DiagramPart(id)._proxy(), r); }},
        {"Component", partChain("c", r) + std::vector<Section>{sec("Component", S("text"))},
         [&](OBID const &id) {
             // Reads its own text and then the three references of the DiagramPart section, so
             // both the derived and the base fields are covered.
             Component h(id);
             EXPECT_EQ(String("text"), h->text());
             checkDiagramPart(h._proxy(), r);
         }},
        {"CompLabel", partChain("l", r) + std::vector<Section>{sec("CompLabel", S("x") + S("k") + r.component.bytes())},
         [&](OBID const &id) {
             // Two texts and the owning component follow the part's fields. The values x and k
             // differ so that text and kind cannot be mistaken for each other.
             CompLabel h(id);
             EXPECT_EQ(String("x"), h->text());
             EXPECT_EQ(String("k"), h->kind());
             EXPECT_EQ(obid(r.component), idOf(h->component()));
             checkDiagramPart(h._proxy(), r);
         }},
        {"CompItemRef",
         partChain("ir", r) + std::vector<Section>{sec("CompItemRef", N(7) + N(-8) + S("t") + N(3) + S("ct") + r.component.bytes() + r.label.bytes() +
                                                                          r.item.bytes() + r.item2.bytes() + r.itemRef.bytes())},
         [&](OBID const &id) {
             // The longest section here, with ten fields: start 7, length -8, text, state 3,
             // compact text, then component, label, qualifier, item and enclosing reference.
             CompItemRef h(id);
             EXPECT_EQ(7, h->start());
             // A negative value makes sure that the number is read as signed; it is a test value
             // for the decoding, not a sensible length.
             EXPECT_EQ(-8, h->length());
             EXPECT_EQ(String("t"), h->text());
             EXPECT_EQ(3, h->refState());
             EXPECT_EQ(String("ct"), h->compactText());
             EXPECT_EQ(obid(r.component), idOf(h->component()));
             EXPECT_EQ(obid(r.label), idOf(h->label()));
             // The qualifier is packed before the item it belongs with. Both are item handles, so
             // exchanging them would compile and only the differing references r.item and r.item2
             // reveal it.
             EXPECT_EQ(obid(r.item), idOf(h->qualifier()));
             EXPECT_EQ(obid(r.item2), idOf(h->item()));
             EXPECT_EQ(obid(r.itemRef), idOf(h->enclosing()));
         }},
        {"ExternalFileVersion",
         controlledChain("x") + std::vector<Section>{versionSection(), sec("FileVersion", fileVersionFields(r)), sec("RemoteFile"), sec("ExternalFileVersion")},
         [&](OBID const &id) {
             // As with Diagram, the sections after FileVersion, here RemoteFile and
             // ExternalFileVersion, are empty but have to be present.
             ExternalFileVersion h(id);
             checkFileVersionFields(h._proxy(), r);
         }},
        {"ExternalLink",
         controlledChain("el") + std::vector<Section>{sec("ExternalLink", peer::xdrPath("C:\\d", "b", "e") + S("n") + S("t") + r.system.bytes() + r.systemVersion.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             // The path takes the first place and is split into directory, base name and extension
             // again on reading; the name of the link is a separate field and not derived from the
             // path.
             ExternalLink h(id);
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
         controlledChain("ell") + std::vector<Section>{listSection(), sec("ExternalLinkList", peer::bareHandles({r.link, r.link2}) + r.systemVersion.bytes() + r.system.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             // The list stands first here, followed by system version, system and project, an
             // order that differs from FileList.
             ExternalLinkList h(id);
             EXPECT_EQ(obids({r.link, r.link2}), idsOf(h->links()));
             EXPECT_EQ(obid(r.systemVersion), idOf(h->systemVersion()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"Group",
         controlledChain("g") + std::vector<Section>{sec("Versionable", r.versionList.bytes()), sec("Group", S("title") + r.groupVersions.bytes() + r.system.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             // Group::versionList() has to return the reference from the Group section, not the
             // one packed in the Versionable section just before it.
             Group h(id);
             EXPECT_EQ(String("title"), h->title());
             EXPECT_EQ(obid(r.groupVersions), idOf(h->versionList()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"GroupList",
         controlledChain("gl") + std::vector<Section>{listSection(), sec("GroupList", peer::bareHandles({r.group}) + r.system.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             // System comes before project here, while FileList has project before system. The two
             // lists look alike, but their sections cannot be built by one helper.
             GroupList h(id);
             EXPECT_EQ(obids({r.group}), idsOf(h->groups()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"GroupVersion",
         controlledChain("gv") + std::vector<Section>{versionSection(), sec("GroupVersion", r.groupVersion.bytes() + r.group.bytes() + r.system.bytes() + r.phase.bytes() + r.project.bytes() + r.config.bytes())},
         [&](OBID const &id) {
             // The origin is the first field here, whereas a FileVersion keeps it last, and the
             // phase comes before the project. The order has to be taken from this class and not
             // copied from the file version.
             GroupVersion h(id);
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
    // The objects themselves are valid, so a refusal can only come from the nil argument in the
    // row.
    auto f = obj<File>("File");
    auto fl = obj<FileList>("FileList");
    auto v = obj<FileVersion>("FileVersion");
    auto vl = obj<FileVersionList>("FileVersionList");
    auto pr = obj<FilePropertyReference>("FilePropertyReference");
    auto d = obj<Diagram>("Diagram");
    auto x = obj<ExternalFileVersion>("ExternalFileVersion");
    auto g = obj<Group>("Group");
    auto p = obj<GroupVersion>("GroupVersion");
    // A row holds the name of the refused parameter, the kind of result and the call. A
    // default-constructed handle serves as nil. In findExplicitSubgroupVersion the first row
    // leaves out the system version and the second the group, with the other argument valid, so
    // the check has to look at each handle and name the right one. Parameters that are not
    // handles, such as the status 1, do not stop the search for a nil one behind them.
    runNil({
        {"config", SEQ, [&] { return Q(f.h->fileVersions(Config())); }},
        {"context", HND, [&] { return H(f.h->selectedVersion(ConfigVersion())); }},
        {"item", HND, [&] { return H(fl.h->find(Item(), "t")); }},
        {"other", INT, [&] { return I(v.h->copy(FileVersion())); }},
        {"config", HND, [&] { return H(vl.h->find(Config(), VersionNumber("1"))); }},
        {"ctx", HND, [&] { return H(pr.h->referredFileVersion(ConfigVersion())); }},
        {"ctx", INT, [&] { return I(pr.h->status(en<FilePropertyReference::FilePropRefStatus>(1), ConfigVersion())); }},
        {"version", INT, [&] { return I(pr.h->fixate(FileVersion())); }},
        {"context", SEQ, [&] { return Q(d.h->definedItemRefs(ConfigVersion())); }},
        {"context", SEQ, [&] { return Q(d.h->undefinedItemRefs(ConfigVersion())); }},
        {"other", INT, [&] { return I(x.h->copyStub(FileVersion())); }},
        {"configVersion", HND, [&] { return H(g.h->selectedVersion(ConfigVersion())); }},
        {"config", HND, [&] { return H(g.h->createVersion(Config())); }},
        {"systemVersion", HND, [&] { return H(p.h->findExplicitSubgroupVersion(SystemVersion(), grp.h)); }},
        {"group", HND, [&] { return H(p.h->findExplicitSubgroupVersion(sv.h, Group())); }},
        {"file", HND, [&] { return H(p.h->findExplicitFileVersion(sv.h, File())); }},
        {"filter", INT, [&] { return I(p.h->removeFilter(GroupFilter())); }},
        {"selector", INT, [&] { return I(p.h->removeItemSelector(GroupItemSelector())); }},
        {"context", SEQ, [&] { return Q(p.h->selectorEngine(sv.h, ConfigVersion())); }},
        {"context", HND, [&] { return H(p.h->snapshotStub(sv.h, ConfigVersion(), "c")); }},
    });
}

// File version results of other classes: an identity of a diagram or of
// an external file version makes that class's proxy (loaded from the
// image that comes with it), which narrows to its own handle only.
TEST_F(FilesTest, FileVersionResultsOfDerivedClasses) {
    // Shared by both images, so the two objects differ in class but return the same project.
    Refs const r;
    WireObid const d = fresh("Diagram"), x = fresh("ExternalFileVersion");
    // Same field order as in fileVersionFields; if the FileVersion section changes, this
    // expression has to follow.
    auto const fields = sec("FileVersion", xdrInt(0) + r.project.bytes() + r.system.bytes() + r.file.bytes() +
                                               r.config.bytes() + r.phase.bytes() + r.version.bytes());
    // Both images must be stored before the call, because the reply below is built from these two
    // identities.
    server.put(d, controlledChain("d") + std::vector<Section>{versionSection(), fields, sec("ItemFinder"), sec("ItemKeeper"), sec("Diagram")});
    server.put(x, controlledChain("x") + std::vector<Section>{versionSection(), fields, sec("RemoteFile"), sec("ExternalFileVersion")});
    auto f = target<File>("File");
    // Answers File 1, which is fileVersions() without a parameter, with a diagram first and an
    // external file version second. The indexes 0 and 1 used below rely on that order.
    server.on("File", 1, [&](peer::OrbRequest const &) { return server.handles({d, x}); });
    ORB_Sequence<FileVersion> got = f.h->fileVersions();
    // An ASSERT, since the lines below access both elements.
    ASSERT_EQ(2, got.length());
    EXPECT_EQ(0, messageCount());
    // Each element is narrowed to both classes. The static type of the sequence is FileVersion in
    // both cases, so only the proxy made from the identity's class can decide: the diagram accepts
    // Diagram and gives a nil handle for ExternalFileVersion, and the second element the reverse.
    EXPECT_FALSE(Diagram::_narrow(got[0]._object()).isNil());
    EXPECT_TRUE(ExternalFileVersion::_narrow(got[0]._object()).isNil());
    EXPECT_FALSE(ExternalFileVersion::_narrow(got[1]._object()).isNil());
    EXPECT_TRUE(Diagram::_narrow(got[1]._object()).isNil());
    for (int i = 0; i < 2; ++i) {
        // Looked at before the first accessor is used, so that the accessor cannot be what loaded
        // the proxy.
        EXPECT_EQ(ORB_proxy::LOADED, got[i]->loadState());
        EXPECT_EQ(obid(r.project), idOf(got[i]->fileProject()));
    }
    // The sum is 0 only if neither object was fetched on its own, even after fileProject() was
    // read from both.
    EXPECT_EQ(0u, server.fetches(d) + server.fetches(x));
}

// An enumeration whose read fails keeps its preset value, the attributes
// after it stay unread, and the proxy stays unloaded.
TEST_F(FilesTest, EnumerationsLeftAtTheirPresetWhenTheirReadFails) {
    Refs const r;
    // Each image breaks off at the enumeration. An XDR integer takes four bytes: File offers two,
    // FilePropertyReference three, and CompItemRef ends right after its text, so none are left.
    // The cases cover a cut inside the number as well as one directly in front of it.
    runUnloaded({
        {"File", controlledChain("f") + std::vector<Section>{sec("Versionable", r.versionList.bytes()), sec("File", S("n") + S("t") + Bytes{0, 0})},
         [](OBID const &id) {
             File h(id);
             // The 0 is the preset value. It must not be made up from the two bytes that were
             // there.
             EXPECT_EQ(0, h->fileKind());
             EXPECT_TRUE(h->project().isNil());
             // Fields read before the break keep what they got; a failed read does not reset the
             // object.
             EXPECT_EQ(String("n"), h->fileName());
         }},
        {"FilePropertyReference",
         controlledChain("p") + std::vector<Section>{sec("PropertyReference", S("a") + S("b") + r.project.bytes() + r.system.bytes() + r.systemVersion.bytes()),
                                                     sec("FilePropertyReference", Bytes{0, 0, 0})},
         [](OBID const &id) {
             FilePropertyReference h(id);
             // Status and file are both in the last section, so the base sections before it are
             // complete and the failure lies in the enumeration alone.
             EXPECT_EQ(0, h->refStatus());
             EXPECT_TRUE(h->file().isNil());
         }},
        {"CompItemRef", rootChain("c") + std::vector<Section>{sec("PropertyObject"), sec("DiagramPart", r.project.bytes() + r.system.bytes() + r.diagram.bytes()),
                                                              sec("CompItemRef", N(1) + N(2) + S("t"))},
         [](OBID const &id) {
             CompItemRef h(id);
             // Start, length and text were present in the image; the state is the first field
             // without bytes, and the compact text behind it is not read either.
             EXPECT_EQ(0, h->refState());
             EXPECT_EQ(String(""), h->compactText());
         }},
    });
}

// The remote setters of an external link leave its cached attributes as
// the last fetch gave them, and fetch nothing themselves.
TEST_F(FilesTest, ExternalLinkSettersLeaveTheCache) {
    Refs const r;
    WireObid const w = fresh("ExternalLink");
    // The name old and the base name b are the values to look for later; both setters below send
    // something different.
    server.put(w, controlledChain("el") + std::vector<Section>{sec("ExternalLink", peer::xdrPath("C:\\d", "b", "e") + S("old") + S("t") +
                                                                                       r.system.bytes() + r.systemVersion.bytes() + r.project.bytes())});
    // Index 1 is the path setter and 2 the name setter. Both are answered with 0, so the test
    // deals with setters that succeeded on the server.
    server.on("ExternalLink", 1, [](peer::OrbRequest const &) { return xdrInt(0); });
    server.on("ExternalLink", 2, [](peer::OrbRequest const &) { return xdrInt(0); });
    ExternalLink link(obid(w));
    // Has to come before the setters: it makes sure that the image is in the proxy, so that the
    // later reads really test cached values.
    EXPECT_EQ(String("old"), link->linkName());
    EXPECT_EQ(0, link->name("new"));
    EXPECT_EQ(0, link->path(PathName(Location("C:\\n"), "x", "y")));
    // Still old although the call with new returned 0. Code that needs the new name after setting
    // it cannot rely on this accessor without another fetch.
    EXPECT_EQ(String("old"), link->linkName());
    EXPECT_EQ(String("b"), link->linkPath().baseName());
    // Exactly one fetch over the whole test: neither the two setters nor the reads after them may
    // cause a second one.
    EXPECT_EQ(1u, server.fetches(w));
    EXPECT_EQ(0, messageCount());
}
