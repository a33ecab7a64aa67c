/*
 * Checks the client proxies against a test server in both directions: which class, method index
 * and argument bytes a call sends out, and how the bytes of a stored object are read back into the
 * cached attributes. The tests are mostly tables of rows handed to fixture runners, each row
 * holding a lambda that makes one proxy call and the values expected for it. The probes, client
 * halves and cast checks further down cover what a table cannot show: which C++ override a call
 * lands in and which part of a multiply derived proxy it works on. The indexes and the order of
 * the encoded values are the wire contract, so a change to a proxy's method order or read order
 * must be matched here.
 */
#include "tests/model/tablefixture.h"

#include "base/pathname.h"
#include "base/versionnum.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Group links and rules, saved groups, system links and references,
// systems and system versions against the repository test server: every
// remote method of their tables as it goes out and comes back.

using namespace repo;

namespace {

// Adds nothing to ContentsTest but gives these tests their own suite name. The ready handles used
// as arguments throughout, such as fv, gv, wi, sv, cv and cfg, are inherited from the fixture.
// GoogleTest builds a new fixture object for each TEST_F, so members changed in one test are not
// carried into the next.
class SystemTablesTest : public ContentsTest {};

}  // namespace

// The three match overloads of the filter differ only in the type of their argument, so the method
// index is what tells them apart on the wire: a file version must go out as 1, a group version as
// 2 and a work item as 3. A wrong index would still carry a well-formed identity as its argument,
// which is why the rows check both.
TEST_F(SystemTablesTest, GroupRulesAndSavedGroups) {
    auto f = target<GroupFilter>("GroupFilter");
    auto fs = target<GroupFileSelector>("GroupFileSelector");
    auto is = target<GroupItemSelector>("GroupItemSelector");
    auto s = target<SavedGroup>("SavedGroup");
    // v is the saved group version the calls are made on, while sgv from the fixture is the one
    // passed as an argument to removeVersion. Keep the two apart when adding rows: the target
    // never shows up among the expected argument bytes.
    auto v = target<SavedGroupVersion>("SavedGroupVersion");
    // A row gives the class, the method index, the signature, the kind of result, the class of the
    // returned object or list element (null where there is none), the expected argument bytes and
    // the call. Arguments are joined in parameter order with nothing between them, so
    // process(workItem, systemVersion) is wi.id() followed by sv.id(). The two toCorporateStub
    // overloads show the same rule: index 4 sends "c" alone, index 5 sends "c" and then "n". The
    // lambdas capture the locals by reference and so depend on the handles above staying in scope.
    runRows({
        {"GroupFilter", 1, "match(FileVersion const & version)", INT, nullptr, fv.id(),
         [&] { return got(f.h->match(fv.h)); }},
        {"GroupFilter", 2, "match(GroupVersion const & version)", INT, nullptr, gv.id(),
         [&] { return got(f.h->match(gv.h)); }},
        {"GroupFilter", 3, "match(WorkItem const & workItem)", INT, nullptr, wi.id(),
         [&] { return got(f.h->match(wi.h)); }},
        {"GroupFileSelector", 1, "decompFlags()", TEXT, nullptr, Bytes(), [&] { return got(fs.h->decompFlags()); }},
        {"GroupFileSelector", 2, "process(WorkItem const & workItem, SystemVersion const & systemVersion)", LIST,
         "FileVersion", wi.id() + sv.id(), [&] { return got(fs.h->process(wi.h, sv.h)); }},
        {"GroupItemSelector", 1, "process(FileVersion const & version, ConfigVersion const & context)", LIST, "WorkItem",
         fv.id() + cv.id(), [&] { return got(is.h->process(fv.h, cv.h)); }},
        {"SavedGroup", 1, "savedGroupVersions()", LIST, "SavedGroupVersion", Bytes(),
         [&] { return got(s.h->savedGroupVersions()); }},
        {"SavedGroup", 2, "removeVersion(SavedGroupVersion const & sgv)", INT, nullptr, sgv.id(),
         [&] { return got(s.h->removeVersion(sgv.h)); }},
        {"SavedGroupVersion", 1, "corporateGroupVersion()", HANDLE, "CorporateGroupVersion", Bytes(),
         [&] { return got(v.h->corporateGroupVersion()); }},
        {"SavedGroupVersion", 2, "fileLinks()", LIST, "SavedGroupFileLink", Bytes(),
         [&] { return got(v.h->fileLinks()); }},
        {"SavedGroupVersion", 3, "fileVersions()", LIST, "FileVersion", Bytes(),
         [&] { return got(v.h->fileVersions()); }},
        {"SavedGroupVersion", 4, "toCorporateStub(String const & comment)", HANDLE, "CorporateGroupVersion",
         xdrText("c"), [&] { return got(v.h->toCorporateStub("c")); }},
        {"SavedGroupVersion", 5, "toCorporateStub(String const & comment, String const & name)", HANDLE,
         "CorporateGroupVersion", xdrText("c") + xdrText("n"), [&] { return got(v.h->toCorporateStub("c", "n")); }},
    });
}

// The list classes each have several find overloads, and each overload has an index of its own.
// The rows therefore need arguments whose static type selects exactly one of them, which is where
// the explicit String and FileType wrappers come in.
TEST_F(SystemTablesTest, LinkListsAndFileReferences) {
    auto fl = target<SystemFileLinkList>("SystemFileLinkList");
    auto gl = target<SystemGroupLinkList>("SystemGroupLinkList");
    auto cl = target<SystemCorporateLinkList>("SystemCorporateLinkList");
    // r is a single reference and rl the list of them. On r the two makeFixed overloads have
    // separate slots: without an argument it is method 2 with no argument bytes, with a file
    // version it is method 3 carrying fv.id().
    auto r = target<SystemFileReference>("SystemFileReference");
    auto rl = target<SystemFileReferenceList>("SystemFileReferenceList");
    // Indexes count from 1 again for each class, so the class name and the index only identify a
    // method together: find by name is 4 in both the group link list and the corporate link list.
    // The order of the overloads also differs between lists. The file link list has the version at
    // 2, the file at 3, the name with type at 4 and the item with type at 5.
    runRows({
        {"SystemFileLinkList", 1, "fileVersions()", LIST, "FileVersion", Bytes(),
         [&] { return got(fl.h->fileVersions()); }},
        {"SystemFileLinkList", 2, "find(FileVersion const & version)", HANDLE, "SystemFileLink", fv.id(),
         [&] { return got(fl.h->find(fv.h)); }},
        {"SystemFileLinkList", 3, "find(File const & file)", HANDLE, "SystemFileLink", file.id(),
         [&] { return got(fl.h->find(file.h)); }},
        {"SystemFileLinkList", 4, "find(String const & name, FileType const & type)", HANDLE, "SystemFileLink",
         xdrText("") + xdrText(""), [&] { return got(fl.h->find(String(""), FileType(""))); }},
        {"SystemFileLinkList", 5, "find(Item const & item, FileType const & type)", HANDLE, "SystemFileLink",
         item.id() + xdrText("t"), [&] { return got(fl.h->find(item.h, FileType("t"))); }},
        {"SystemGroupLinkList", 1, "groupVersions()", LIST, "GroupVersion", Bytes(),
         [&] { return got(gl.h->groupVersions()); }},
        {"SystemGroupLinkList", 2, "find(GroupVersion const & version)", HANDLE, "SystemGroupLink", gv.id(),
         [&] { return got(gl.h->find(gv.h)); }},
        {"SystemGroupLinkList", 3, "find(Group const & group)", HANDLE, "SystemGroupLink", grp.id(),
         [&] { return got(gl.h->find(grp.h)); }},
        {"SystemGroupLinkList", 4, "find(String const & name)", HANDLE, "SystemGroupLink", xdrText("g"),
         [&] { return got(gl.h->find(String("g"))); }},
        {"SystemCorporateLinkList", 1, "corporateGroupVersions()", LIST, "CorporateGroupVersion", Bytes(),
         [&] { return got(cl.h->corporateGroupVersions()); }},
        {"SystemCorporateLinkList", 2, "find(CorporateGroupVersion const & object)", HANDLE, "SystemCorporateLink",
         cgv.id(), [&] { return got(cl.h->find(cgv.h)); }},
        {"SystemCorporateLinkList", 3, "find(CorporateGroup const & object)", HANDLE, "SystemCorporateLink", cg.id(),
         [&] { return got(cl.h->find(cg.h)); }},
        {"SystemCorporateLinkList", 4, "find(String const & name)", HANDLE, "SystemCorporateLink", xdrText("c"),
         [&] { return got(cl.h->find(String("c"))); }},
        {"SystemFileReference", 1, "referredFileVersion()", HANDLE, "FileVersion", Bytes(),
         [&] { return got(r.h->referredFileVersion()); }},
        {"SystemFileReference", 2, "makeFixed()", INT, nullptr, Bytes(), [&] { return got(r.h->makeFixed()); }},
        {"SystemFileReference", 3, "makeFixed(FileVersion const & version)", INT, nullptr, fv.id(),
         [&] { return got(r.h->makeFixed(fv.h)); }},
        {"SystemFileReference", 4, "makeSelected()", INT, nullptr, Bytes(), [&] { return got(r.h->makeSelected()); }},
        {"SystemFileReferenceList", 1, "fileVersions()", LIST, "FileVersion", Bytes(),
         [&] { return got(rl.h->fileVersions()); }},
        {"SystemFileReferenceList", 2, "find(String name, String type)", HANDLE, "SystemFileReference",
         xdrText("n") + xdrText("t"), [&] { return got(rl.h->find("n", "t")); }},
    });
}

TEST_F(SystemTablesTest, SystemsAndSystemLists) {
    auto s = target<System>("System");
    auto sl = target<SystemList>("SystemList");
    auto vl = target<SystemVersionList>("SystemVersionList");
    // The enumeration travels as its plain number, so this value has to come back as the xdrInt(3)
    // that ends the expected bytes of both createFile rows. A number is cast instead of a named
    // enumerator, which keeps the expected bytes readable next to the call.
    File::FileClass const cls3 = as<File::FileClass>(3);
    // The two createFile overloads show how a parameter list maps to bytes. Method 8 sends name
    // "n", item type "it", scope phase 1, file type "t" and class 3; method 9 replaces the first
    // two texts by the identity of the item and sends scope phase 0. systemVersions also exists
    // twice, as method 1 with no argument and as method 5 narrowed by a configuration, so a call
    // that picked the wrong one would differ in both index and bytes.
    runRows({
        {"System", 1, "systemVersions()", LIST, "SystemVersion", Bytes(), [&] { return got(s.h->systemVersions()); }},
        {"System", 2, "files()", LIST, "File", Bytes(), [&] { return got(s.h->files()); }},
        {"System", 3, "groups()", LIST, "Group", Bytes(), [&] { return got(s.h->groups()); }},
        {"System", 4, "savedGroups()", LIST, "SavedGroup", Bytes(), [&] { return got(s.h->savedGroups()); }},
        {"System", 5, "systemVersions(Config const & config)", LIST, "SystemVersion", cfg.id(),
         [&] { return got(s.h->systemVersions(cfg.h)); }},
        {"System", 6, "findFile(String const & name, FileType const & type)", HANDLE, "File",
         xdrText("n") + xdrText("t"), [&] { return got(s.h->findFile(String("n"), FileType("t"))); }},
        {"System", 7, "findFile(Item const & item, FileType const & type)", HANDLE, "File", item.id() + xdrText("t"),
         [&] { return got(s.h->findFile(item.h, FileType("t"))); }},
        {"System", 8,
         "createFile(String const & name, ItemType const & itemType, int scopePhase, FileType const & type, File::FileClass fileClass)",
         HANDLE, "File", xdrText("n") + xdrText("it") + xdrInt(1) + xdrText("t") + xdrInt(3),
         [&] { return got(s.h->createFile(String("n"), ItemType("it"), 1, FileType("t"), cls3)); }},
        {"System", 9, "createFile(Item const & item, int scopePhase, FileType const & type, File::FileClass fileClass)",
         HANDLE, "File", item.id() + xdrInt(0) + xdrText("t") + xdrInt(3),
         [&] { return got(s.h->createFile(item.h, 0, FileType("t"), cls3)); }},
        {"System", 10, "selectedVersion(ConfigVersion const & context)", HANDLE, "SystemVersion", cv.id(),
         [&] { return got(s.h->selectedVersion(cv.h)); }},
        {"System", 11, "findGroup(String const & name)", HANDLE, "Group", xdrText("g"),
         [&] { return got(s.h->findGroup("g")); }},
        {"System", 12, "createGroup(String const & name)", HANDLE, "Group", xdrText("g"),
         [&] { return got(s.h->createGroup("g")); }},
        {"System", 13, "findSavedGroup(String const & name)", HANDLE, "SavedGroup", xdrText("g"),
         [&] { return got(s.h->findSavedGroup("g")); }},
        {"System", 14, "removeSavedGroup(SavedGroup const & savedGroup)", INT, nullptr, sg.id(),
         [&] { return got(s.h->removeSavedGroup(sg.h)); }},
        {"SystemList", 1, "find(String const & name, SystemType const & type)", HANDLE, "System",
         xdrText("") + xdrText("st"), [&] { return got(sl.h->find(String(""), SystemType("st"))); }},
        {"SystemList", 2, "find(Item const & item, SystemType const & type)", HANDLE, "System",
         item.id() + xdrText("st"), [&] { return got(sl.h->find(item.h, SystemType("st"))); }},
        {"SystemVersionList", 1, "find(Config const & config, VersionNumber const & nr)", HANDLE, "SystemVersion",
         cfg.id() + xdrText(""), [&] { return got(vl.h->find(cfg.h, VersionNumber())); }},
    });
}

// The largest table, methods 1 to 70 in index order without gaps. Many names are overloaded here,
// copy and remove above all, so a slot inserted or moved in the proxy shifts the index of
// everything behind it and fails the rows from that point on.
TEST_F(SystemTablesTest, SystemVersionTable) {
    auto t = target<SystemVersion>("SystemVersion");
    // A plain pointer borrowed from the handle in t, to keep the rows short. It is good only while
    // t holds the proxy, so t must not be reassigned or moved into a narrower scope.
    SystemVersion_proxy *p = t.h._proxy();
    // Sent as xdrInt(4) by both createFileVersion rows. It sits before the configuration version
    // there, not at the end as in System::createFile, because the parameter list goes on after it.
    File::FileClass const cls4 = as<File::FileClass>(4);
    // The link status passed to selectStub (25) and to select on a group version (57). Both rows
    // expect it as xdrInt(2) after the identity of the version.
    LinkObject::LinkStatus const st = as<LinkObject::LinkStatus>(2);
    // The name and type pair shared by many rows. It serves signatures that take the type as a
    // FileType as well as those that take it as a String, since both are expected to encode as the
    // same text; the order is name first, then type.
    Bytes const nt = xdrText("n") + xdrText("t");
    // Where a signature has several parameters of one class, the row passes different objects so
    // that a swap would show. The group version copy (58) sends gv, sv, cv, cv2 and mode 7, with
    // cv as the source context and cv2 as the target. Method 22 passes scope phase -1 to show that
    // a negative number goes out unchanged. The overloads of copy return different things, too: an
    // integer for group versions and saved group versions, a handle for references, links and
    // customization files.
    runRows({
        {"SystemVersion", 1, "phaseVersions()", LIST, "PhaseVersion", Bytes(), [&] { return got(p->phaseVersions()); }},
        {"SystemVersion", 2, "phaseVersionLinks()", LIST, "PhaseSystemLink", Bytes(),
         [&] { return got(p->phaseVersionLinks()); }},
        {"SystemVersion", 3, "localFileVersions()", LIST, "FileVersion", Bytes(),
         [&] { return got(p->localFileVersions()); }},
        {"SystemVersion", 4, "fileVersionLinks()", LIST, "SystemFileLink", Bytes(),
         [&] { return got(p->fileVersionLinks()); }},
        {"SystemVersion", 5, "fileVersionReferences()", LIST, "SystemFileReference", Bytes(),
         [&] { return got(p->fileVersionReferences()); }},
        {"SystemVersion", 6, "externalLinks()", LIST, "ExternalLink", Bytes(), [&] { return got(p->externalLinks()); }},
        {"SystemVersion", 7, "groupVersions()", LIST, "GroupVersion", Bytes(), [&] { return got(p->groupVersions()); }},
        {"SystemVersion", 8, "groupVersionLinks()", LIST, "SystemGroupLink", Bytes(),
         [&] { return got(p->groupVersionLinks()); }},
        {"SystemVersion", 9, "corporateGroupVersionLinks()", LIST, "SystemCorporateLink", Bytes(),
         [&] { return got(p->corporateGroupVersionLinks()); }},
        {"SystemVersion", 10, "propertyReferences()", LIST, "PropertyReference", Bytes(),
         [&] { return got(p->propertyReferences()); }},
        {"SystemVersion", 11, "derivedSystemVersions()", LIST, "SystemVersion", Bytes(),
         [&] { return got(p->derivedSystemVersions()); }},
        {"SystemVersion", 12, "copyStub(SystemVersion const & other, ConfigVersion const & configTo)", INT, nullptr,
         sv.id() + cv.id(), [&] { return got(p->copyStub(sv.h, cv.h)); }},
        {"SystemVersion", 13, "freezeStub(String const & comments)", INT, nullptr, xdrText("c"),
         [&] { return got(p->freezeStub("c")); }},
        {"SystemVersion", 14, "findFileVersion(File const & file)", HANDLE, "FileVersion", file.id(),
         [&] { return got(p->findFileVersion(file.h)); }},
        {"SystemVersion", 15, "findFileVersion(String const & name, FileType const & type)", HANDLE, "FileVersion", nt,
         [&] { return got(p->findFileVersion(String("n"), FileType("t"))); }},
        {"SystemVersion", 16, "findFileVersion(Item const & item, FileType const & type)", HANDLE, "FileVersion",
         item.id() + xdrText("t"), [&] { return got(p->findFileVersion(item.h, FileType("t"))); }},
        {"SystemVersion", 17, "findFileVersionLink(FileVersion const & version)", HANDLE, "SystemFileLink", fv.id(),
         [&] { return got(p->findFileVersionLink(fv.h)); }},
        {"SystemVersion", 18, "findFileVersionLink(File const & file)", HANDLE, "SystemFileLink", file.id(),
         [&] { return got(p->findFileVersionLink(file.h)); }},
        {"SystemVersion", 19, "findFileVersionLink(String const & name, FileType const & type)", HANDLE,
         "SystemFileLink", nt, [&] { return got(p->findFileVersionLink(String("n"), FileType("t"))); }},
        {"SystemVersion", 20, "findFileVersionLink(Item const & item, FileType const & type)", HANDLE, "SystemFileLink",
         item.id() + xdrText("t"), [&] { return got(p->findFileVersionLink(item.h, FileType("t"))); }},
        {"SystemVersion", 21,
         "createFileVersion(String const & name, ItemType const & itemType, int scopePhase, FileType const & type, File::FileClass fileClass, ConfigVersion const & configVersion)",
         HANDLE, "FileVersion", xdrText("n") + xdrText("it") + xdrInt(1) + xdrText("t") + xdrInt(4) + cv.id(),
         [&] { return got(p->createFileVersion(String("n"), ItemType("it"), 1, FileType("t"), cls4, cv.h)); }},
        {"SystemVersion", 22,
         "createFileVersion(Item const & item, int scopePhase, FileType const & type, File::FileClass fileClass, ConfigVersion const & configVersion)",
         HANDLE, "FileVersion", item.id() + xdrInt(-1) + xdrText("t") + xdrInt(4) + cv.id(),
         [&] { return got(p->createFileVersion(item.h, -1, FileType("t"), cls4, cv.h)); }},
        {"SystemVersion", 23, "deriveStub(FileVersion const & version, ConfigVersion const & configVersion)", HANDLE,
         "FileVersion", fv.id() + cv.id(), [&] { return got(p->deriveStub(fv.h, cv.h)); }},
        {"SystemVersion", 24, "copyStub(FileVersion const & version, ConfigVersion const & configVersion)", HANDLE,
         "FileVersion", fv.id() + cv.id(), [&] { return got(p->copyStub(fv.h, cv.h)); }},
        {"SystemVersion", 25, "selectStub(FileVersion const & version, LinkObject::LinkStatus status)", INT, nullptr,
         fv.id() + xdrInt(2), [&] { return got(p->selectStub(fv.h, st)); }},
        {"SystemVersion", 26, "deselectStub(FileVersion const & version)", INT, nullptr, fv.id(),
         [&] { return got(p->deselectStub(fv.h)); }},
        {"SystemVersion", 27, "removeStub(FileVersion const & version)", INT, nullptr, fv.id(),
         [&] { return got(p->removeStub(fv.h)); }},
        {"SystemVersion", 28, "referredFileVersions()", LIST, "FileVersion", Bytes(),
         [&] { return got(p->referredFileVersions()); }},
        {"SystemVersion", 29, "allFileVersions()", LIST, "FileVersion", Bytes(),
         [&] { return got(p->allFileVersions()); }},
        {"SystemVersion", 30,
         "createSelectedFileReference(String const & name, String const & type, File const & refFile, ConfigVersion const & refConfigVersion)",
         HANDLE, "SystemFileReference", nt + file.id() + cv.id(),
         [&] { return got(p->createSelectedFileReference("n", "t", file.h, cv.h)); }},
        {"SystemVersion", 31,
         "createFixedFileReference(String const & name, String const & type, FileVersion const & refFileVersion, ConfigVersion const & refConfigVersion)",
         HANDLE, "SystemFileReference", nt + fv.id() + cv.id(),
         [&] { return got(p->createFixedFileReference("n", "t", fv.h, cv.h)); }},
        {"SystemVersion", 32, "copy(SystemFileReference const & reference)", HANDLE, "SystemFileReference", ref.id(),
         [&] { return got(p->copy(ref.h)); }},
        {"SystemVersion", 33, "findFileReference(String const & name, String const & type)", HANDLE,
         "SystemFileReference", nt, [&] { return got(p->findFileReference("n", "t")); }},
        {"SystemVersion", 34, "remove(SystemFileReference const & reference)", INT, nullptr, ref.id(),
         [&] { return got(p->remove(ref.h)); }},
        {"SystemVersion", 35, "createExternalLink(String const & name, String const & type, PathName const & path)",
         HANDLE, "ExternalLink", nt + peer::xdrPath("C:\\x", "b", "e"),
         [&] { return got(p->createExternalLink("n", "t", PathName(Location("C:\\x"), "b", "e"))); }},
        {"SystemVersion", 36, "copy(ExternalLink const & link)", HANDLE, "ExternalLink", link.id(),
         [&] { return got(p->copy(link.h)); }},
        {"SystemVersion", 37, "findExternalLink(String const & name, String const & type)", HANDLE, "ExternalLink", nt,
         [&] { return got(p->findExternalLink("n", "t")); }},
        {"SystemVersion", 38, "remove(ExternalLink const & link)", INT, nullptr, link.id(),
         [&] { return got(p->remove(link.h)); }},
        {"SystemVersion", 39,
         "moveDefinition(WorkItem const & def, ConfigVersion const & context, SystemVersion const & newKeeper)", INT,
         nullptr, wi.id() + cv.id() + sv.id(), [&] { return got(p->moveDefinition(wi.h, cv.h, sv.h)); }},
        {"SystemVersion", 40, "copy(CustomFileVersion const & version)", HANDLE, "CustomFileVersion", cfv.id(),
         [&] { return got(p->copy(cfv.h)); }},
        {"SystemVersion", 41, "derive(CustomFileVersion const & version)", HANDLE, "CustomFileVersion", cfv.id(),
         [&] { return got(p->derive(cfv.h)); }},
        {"SystemVersion", 42, "select(CustomFileVersion const & version)", INT, nullptr, cfv.id(),
         [&] { return got(p->select(cfv.h)); }},
        {"SystemVersion", 43, "deselect(CustomFileVersion const & version)", INT, nullptr, cfv.id(),
         [&] { return got(p->deselect(cfv.h)); }},
        {"SystemVersion", 44, "remove(CustomFileVersion const & version)", INT, nullptr, cfv.id(),
         [&] { return got(p->remove(cfv.h)); }},
        {"SystemVersion", 45,
         "searchCustomFileVersion(String const & name, FileType const & type, ConfigVersion const & configVersion)",
         HANDLE, "CustomFileVersion", nt + cv.id(), [&] { return got(p->searchCustomFileVersion("n", "t", cv.h)); }},
        {"SystemVersion", 46, "createCustomFileVersion(String const & name, FileType const & type)", HANDLE,
         "CustomFileVersion", nt, [&] { return got(p->createCustomFileVersion("n", "t")); }},
        {"SystemVersion", 47, "findGroupVersion(Group const & group)", HANDLE, "GroupVersion", grp.id(),
         [&] { return got(p->findGroupVersion(grp.h)); }},
        {"SystemVersion", 48, "findGroupVersion(String const & name)", HANDLE, "GroupVersion", xdrText("g"),
         [&] { return got(p->findGroupVersion(String("g"))); }},
        {"SystemVersion", 49, "findGroupVersionLink(String const & name)", HANDLE, "SystemGroupLink", xdrText("g"),
         [&] { return got(p->findGroupVersionLink(String("g"))); }},
        {"SystemVersion", 50, "findGroupVersionLink(GroupVersion const & version)", HANDLE, "SystemGroupLink", gv.id(),
         [&] { return got(p->findGroupVersionLink(gv.h)); }},
        {"SystemVersion", 51, "findGroupVersionLink(Group const & group)", HANDLE, "SystemGroupLink", grp.id(),
         [&] { return got(p->findGroupVersionLink(grp.h)); }},
        {"SystemVersion", 52, "createGroupVersion(String const & name)", HANDLE, "GroupVersion", xdrText("g"),
         [&] { return got(p->createGroupVersion("g")); }},
        {"SystemVersion", 53, "derive(GroupVersion const & version, ConfigVersion const & configVersion)", HANDLE,
         "GroupVersion", gv.id() + cv.id(), [&] { return got(p->derive(gv.h, cv.h)); }},
        {"SystemVersion", 54, "remove(GroupVersion const & version)", INT, nullptr, gv.id(),
         [&] { return got(p->remove(gv.h)); }},
        {"SystemVersion", 55, "restore(SavedGroupVersion const & version)", INT, nullptr, sgv.id(),
         [&] { return got(p->restore(sgv.h)); }},
        {"SystemVersion", 56, "deselect(GroupVersion const & groupVersion)", INT, nullptr, gv.id(),
         [&] { return got(p->deselect(gv.h)); }},
        {"SystemVersion", 57, "select(GroupVersion const & version, LinkObject::LinkStatus status)", INT, nullptr,
         gv.id() + xdrInt(2), [&] { return got(p->select(gv.h, st)); }},
        {"SystemVersion", 58,
         "copy(GroupVersion const & version, SystemVersion const & fromSv, ConfigVersion const & fromCtx, ConfigVersion const & toCtx, SystemVersion::GroupVersionCopyMode mode)",
         INT, nullptr, gv.id() + sv.id() + cv.id() + cv2.id() + xdrInt(7),
         [&] { return got(p->copy(gv.h, sv.h, cv.h, cv2.h, as<SystemVersion::GroupVersionCopyMode>(7))); }},
        {"SystemVersion", 59, "filterResult(GroupFilter const & filter)", LIST, "RepositoryObject", filter.id(),
         [&] { return got(p->filterResult(filter.h)); }},
        {"SystemVersion", 60, "copy(SavedGroupVersion const & version, ConfigVersion const & ctx)", INT, nullptr,
         sgv.id() + cv.id(), [&] { return got(p->copy(sgv.h, cv.h)); }},
        {"SystemVersion", 61, "reuse(CorporateGroupVersion const & version, ConfigVersion const & context)", INT,
         nullptr, cgv.id() + cv.id(), [&] { return got(p->reuse(cgv.h, cv.h)); }},
        {"SystemVersion", 62, "unuse(CorporateGroupVersion const & version)", INT, nullptr, cgv.id(),
         [&] { return got(p->unuse(cgv.h)); }},
        {"SystemVersion", 63, "reused()", LIST, "CorporateGroupVersion", Bytes(), [&] { return got(p->reused()); }},
        {"SystemVersion", 64, "reusedIn(FileVersion const & version)", LIST, "CorporateGroupVersion", fv.id(),
         [&] { return got(p->reusedIn(fv.h)); }},
        {"SystemVersion", 65, "initialScope()", SCOPE, nullptr, Bytes(), [&] { return got(p->initialScope()); }},
        {"SystemVersion", 66,
         "createItemPropRef(String const & name, String const & type, Versionable const & object, Item const & item)",
         HANDLE, "ItemPropertyReference", nt + vbl.id() + item.id(),
         [&] { return got(p->createItemPropRef("n", "t", vbl.h, item.h)); }},
        {"SystemVersion", 67, "createFilePropRef(String const & name, String const & type, File const & file)", HANDLE,
         "FilePropertyReference", nt + file.id(), [&] { return got(p->createFilePropRef("n", "t", file.h)); }},
        {"SystemVersion", 68, "remove(PropertyReference const & obj)", INT, nullptr, pref.id(),
         [&] { return got(p->remove(pref.h)); }},
        {"SystemVersion", 69, "copy(PropertyReference const & obj)", HANDLE, "PropertyReference", pref.id(),
         [&] { return got(p->copy(pref.h)); }},
        {"SystemVersion", 70, "findPropertyReference(String const & name, String const & type)", HANDLE,
         "PropertyReference", nt, [&] { return got(p->findPropertyReference("n", "t")); }},
    });
}

namespace {

// The own sections of the list and link classes: the sequence where each
// class reads it, the holder and the rest in their places.
template <class Proxy>
void checkHolders(Proxy *p, Refs const &r) {
    // Proxy only needs systemVersion(), system() and project(), so one check serves link, list and
    // reference proxies without a common base that declares the three. The order of the checks
    // here says nothing about the order on the wire; that is fixed where each section is put
    // together.
    EXPECT_EQ(obid(r.systemVersion), idOf(p->systemVersion()));
    EXPECT_EQ(obid(r.system), idOf(p->system()));
    EXPECT_EQ(obid(r.project), idOf(p->project()));
}

// Puts a LinkObject section with status 2 behind the common chain, for links whose class derives
// from LinkObject. The class's own section is appended by the caller, because base sections are
// read before those of the derived class.
std::vector<Section> linkChain(char const *name) { return contentsChain(name) + std::vector<Section>{section("LinkObject", xdrInt(2))}; }
// Builds the common chain, then the list section, then whatever sections the caller gives, in the
// order given. For the file link list, more holds the LinkList section and then the class's own,
// so the reader meets common chain, list, LinkList, SystemFileLinkList. With the default empty
// vector the image ends after the list section.
std::vector<Section> listChain(char const *name, std::vector<Section> more = {}) {
    return contentsChain(name) + std::vector<Section>{listSection()} + more;
}

}  // namespace

// Each row stores an object as a chain of sections, one for each class from the base down, and
// then reads it back through a handle. The sections carry values without field names, so a value
// is known only by its position. An attribute read in the wrong order therefore shows up as a
// neighbour's value, not as an error.
TEST_F(SystemTablesTest, ImagesWithEveryBaseSection) {
    // Supplies a separate identity for each role a reference can play. The checks rely on these
    // being different from one another: if system and project shared an identity, reading them in
    // the wrong order would go unnoticed.
    Refs const r;
    // The three holders in the order most link and list classes read them at the end of their
    // section: system version, system, project. checkHolders compares the same three. A class that
    // reads them in another order must spell its section out, as the file link list does below.
    Bytes const tail = r.systemVersion.bytes() + r.system.bytes() + r.project.bytes();
    // A row names the class, its sections and a check that gets the identity of the stored object.
    // The check builds its own handle from that identity, and the attribute calls on it then
    // compare what was read with the references in r.
    runImages({
        {"GroupVersionList", listChain("gvl", {section("VersionList", r.versionable.bytes()), section("GroupVersionList", peer::bareHandles({}) + r.group.bytes() + r.system.bytes() + r.project.bytes())}),
         [&](OBID const &id) {
             // The sequence in this image holds no handles, and the attributes behind it must
             // still be found at the right place. An empty sequence still takes up its own place
             // in the section, so group, system and project follow it.
             GroupVersionList h(id);
             EXPECT_EQ(0, h->groupVersions().length());
             EXPECT_EQ(obid(r.group), idOf(h->group()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"GroupFileLink", rootChain("gfl") + std::vector<Section>{section("GroupFileLink", r.groupVersion.bytes() + r.file.bytes() + r.system.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             // Link classes without a LinkObject part start from rootChain here, not
             // contentsChain. Their own section holds the two linked objects first and the owning
             // system and project after them.
             GroupFileLink h(id);
             EXPECT_EQ(obid(r.groupVersion), idOf(h->groupVersion()));
             EXPECT_EQ(obid(r.file), idOf(h->file()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"GroupGroupLink", rootChain("ggl") + std::vector<Section>{section("GroupGroupLink", r.groupVersion.bytes() + r.group.bytes() + r.system.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             // The second reference of the section comes back as subgroup(), the contained group.
             // groupVersion() is the containing side, so the two ends of the link must not be
             // swapped.
             GroupGroupLink h(id);
             EXPECT_EQ(obid(r.groupVersion), idOf(h->groupVersion()));
             EXPECT_EQ(obid(r.group), idOf(h->subgroup()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"GroupFilter", rootChain("gf") + std::vector<Section>{section("GroupFilter", xdrInt(-5) + xdrText("np") + xdrText("tp") + xdrText("pn") + xdrText("pp") + r.groupVersion.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             // A negative filter type checks that the sign survives the trip. The four texts are
             // all different, because they are of the same kind and stand side by side: name
             // pattern, type pattern, property name, property pattern.
             GroupFilter h(id);
             EXPECT_EQ(-5, h->filterType());
             EXPECT_EQ(String("np"), h->namePattern());
             EXPECT_EQ(String("tp"), h->typePattern());
             EXPECT_EQ(String("pn"), h->propName());
             EXPECT_EQ(String("pp"), h->propPattern());
             EXPECT_EQ(obid(r.groupVersion), idOf(h->groupVersion()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"GroupFileSelector", rootChain("gfs") + std::vector<Section>{section("GroupFileSelector", xdrText("it") + xdrText("df") + r.groupVersion.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             // decompFlagsText() reads the cached attribute from the image. It is not the same as
             // decompFlags(), which is a remote method and goes out as method 1 of this class in
             // the first test.
             GroupFileSelector h(id);
             EXPECT_EQ(String("it"), h->itemType());
             EXPECT_EQ(String("df"), h->decompFlagsText());
             EXPECT_EQ(obid(r.groupVersion), idOf(h->groupVersion()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"GroupItemSelector", rootChain("gis") + std::vector<Section>{section("GroupItemSelector", xdrText("ft") + xdrText("it") + xdrInt(9) + r.groupVersion.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             // This selector stores the file type before the item type, then the number 9 for the
             // qualifier type. Both types are plain texts, so only their position and the distinct
             // values "ft" and "it" tell them apart.
             GroupItemSelector h(id);
             EXPECT_EQ(String("ft"), h->fileType());
             EXPECT_EQ(String("it"), h->itemType());
             EXPECT_EQ(9, h->qualType());
             EXPECT_EQ(obid(r.groupVersion), idOf(h->groupVersion()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"SavedGroup", contentsChain("sg") + std::vector<Section>{section("SavedGroup", xdrText("saved") + r.corporateGroup.bytes() + r.group.bytes() + r.system.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             // The saved name comes first, then the references from corporate group through group
             // and system to project. The versions of a saved group are not part of the image;
             // savedGroupVersions() asks the server for them.
             SavedGroup h(id);
             EXPECT_EQ(String("saved"), h->savedName());
             EXPECT_EQ(obid(r.corporateGroup), idOf(h->corporateGroup()));
             EXPECT_EQ(obid(r.group), idOf(h->group()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        // The controlled-object part is an ordinary base here: its chain first, then the item keeper's.
        {"SavedGroupVersion",
         contentsChain("sgv") + std::vector<Section>{section("ItemFinder"), section("ItemKeeper"),
                                                       section("SavedGroupVersion", xdrInt(11) + xdrText("cm") + peer::xdrDate(777) + r.user.bytes() + r.savedGroup.bytes() + r.system.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             // The image carries empty ItemFinder and ItemKeeper sections between the
             // controlled-object chain and the class's own. They hold no values but still take
             // their place in the order, and leaving them out would put the reader out of step
             // with the sections that follow.
             SavedGroupVersion h(id);
             EXPECT_EQ(11, h->serial());
             EXPECT_EQ(String("cm"), h->comment());
             // The date is written from a count of seconds and compared as one, so the check does
             // not depend on a time zone or a text format.
             EXPECT_EQ(777, h->savedAt().seconds());
             EXPECT_EQ(obid(r.user), idOf(h->savedBy()));
             EXPECT_EQ(obid(r.savedGroup), idOf(h->savedGroup()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             // The cached reference is read with ownerProject() because project() is a method the
             // class has through its item keeper part. That project() leads to the same value is
             // checked separately in ItemKeeperSlotsReachTheClassesOwn.
             EXPECT_EQ(obid(r.project), idOf(h->ownerProject()));
         }},
        {"SavedGroupFileLink", rootChain("sgfl") + std::vector<Section>{section("SavedGroupFileLink", r.version.bytes() + r.savedGroupVersion.bytes() + r.system.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             // r.version stands for the file version. It comes first in the section, ahead of the
             // saved group version that holds the link.
             SavedGroupFileLink h(id);
             EXPECT_EQ(obid(r.version), idOf(h->fileVersion()));
             EXPECT_EQ(obid(r.savedGroupVersion), idOf(h->savedGroupVersion()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"SystemFileLink", linkChain("sfl") + std::vector<Section>{section("SystemFileLink", r.file.bytes() + r.version.bytes() + tail)},
         [&](OBID const &id) {
             // The link names both the file and the version of it, file first. The two are
             // separate identities in r, so a link that answered its file with the version would
             // fail.
             SystemFileLink h(id);
             EXPECT_EQ(obid(r.file), idOf(h->file()));
             EXPECT_EQ(obid(r.version), idOf(h->fileVersion()));
             checkHolders(h._proxy(), r);
             // Opens a second handle of the base type on the same identity to read the base's own
             // attribute. The 2 is the status linkChain() wrote into the LinkObject section.
             EXPECT_EQ(2, LinkObject(id)->linkStatus());
         }},
        {"SystemGroupLink", linkChain("sgl") + std::vector<Section>{section("SystemGroupLink", r.group.bytes() + r.groupVersion.bytes() + tail)},
         [&](OBID const &id) {
             // Built like the file link: the group, then its version, then the three holders. The
             // status is not compared again here, although linkChain() writes the same LinkObject
             // section.
             SystemGroupLink h(id);
             EXPECT_EQ(obid(r.group), idOf(h->group()));
             EXPECT_EQ(obid(r.groupVersion), idOf(h->groupVersion()));
             checkHolders(h._proxy(), r);
         }},
        {"SystemCorporateLink", contentsChain("scl") + std::vector<Section>{section("SystemCorporateLink", r.corporateGroup.bytes() + r.corporateGroupVersion.bytes() + tail)},
         [&](OBID const &id) {
             // This link is built on contentsChain and not on linkChain: it has no LinkObject
             // section and so no status. Adding one to the image would shift everything the class
             // reads after it.
             SystemCorporateLink h(id);
             EXPECT_EQ(obid(r.corporateGroup), idOf(h->corporateGroup()));
             EXPECT_EQ(obid(r.corporateGroupVersion), idOf(h->corporateGroupVersion()));
             checkHolders(h._proxy(), r);
         }},
        // The file link list reads its sequence third and its project last.
        {"SystemFileLinkList", listChain("sfll", {section("LinkList"), section("SystemFileLinkList", r.system.bytes() + r.systemVersion.bytes() + peer::bareHandles({r.fileLink}) + r.project.bytes())}),
         [&](OBID const &id) {
             // tail cannot be used in this image, because the sequence stands between the system
             // version and the project and the system comes before both. The section reads system,
             // system version, links, project. checkHolders still applies, since it compares by
             // accessor and not by position.
             SystemFileLinkList h(id);
             EXPECT_EQ(obids({r.fileLink}), idsOf(h->links()));
             checkHolders(h._proxy(), r);
         }},
        {"SystemGroupLinkList", listChain("sgll", {section("LinkList"), section("SystemGroupLinkList", peer::bareHandles({r.groupLink}) + tail)}),
         [&](OBID const &id) {
             // The usual layout for these lists: the sequence first and the three holders after
             // it. The length of the sequence is part of the data, so the holders can only be
             // found if the handles before them were read completely.
             SystemGroupLinkList h(id);
             EXPECT_EQ(obids({r.groupLink}), idsOf(h->links()));
             checkHolders(h._proxy(), r);
         }},
        {"SystemCorporateLinkList", listChain("scll", {section("SystemCorporateLinkList", peer::bareHandles({r.corporateLink}) + tail)}),
         [&](OBID const &id) {
             // Unlike the file and group link lists, this one has no LinkList section between the
             // list section and its own. In CallsThroughTheBases it is reached through
             // ControlledList for the same reason.
             SystemCorporateLinkList h(id);
             EXPECT_EQ(obids({r.corporateLink}), idsOf(h->links()));
             checkHolders(h._proxy(), r);
         }},
        {"SystemFileReference",
         contentsChain("sfr") + std::vector<Section>{section("SystemFileReference", xdrInt(1) + xdrText("rn") + xdrText("rt") + r.file.bytes() + r.system2.bytes() + r.configVersion.bytes() + tail)},
         [&](OBID const &id) {
             // The reference has two systems: the one it refers to and the one that holds it. The
             // image uses system2 for the first and keeps system for the holder in tail, so
             // refSystem() and system() cannot be mistaken for each other.
             SystemFileReference h(id);
             EXPECT_EQ(1, h->refMode());
             EXPECT_EQ(String("rn"), h->refName());
             EXPECT_EQ(String("rt"), h->refType());
             EXPECT_EQ(obid(r.file), idOf(h->refFile()));
             EXPECT_EQ(obid(r.system2), idOf(h->refSystem()));
             EXPECT_EQ(obid(r.configVersion), idOf(h->refConfigVersion()));
             checkHolders(h._proxy(), r);
         }},
        {"SystemFileReferenceList", listChain("sfrl", {section("SystemFileReferenceList", peer::bareHandles({r.fileRef}) + tail)}),
         [&](OBID const &id) {
             // The accessor is references() here and not links(), but the layout is that of the
             // group link list: sequence first, then the holders. As with the corporate links,
             // there is no LinkList section.
             SystemFileReferenceList h(id);
             EXPECT_EQ(obids({r.fileRef}), idsOf(h->references()));
             checkHolders(h._proxy(), r);
         }},
        // One controlled-object part under both bases.
        {"System",
         contentsChain("sys") + std::vector<Section>{section("CustomLevel", r.customFiles.bytes()), section("Versionable", r.versionList.bytes()),
                                                       section("System", xdrText("name") + xdrText("type") + r.project.bytes() + r.phase.bytes() + r.item.bytes() + r.systemVersions.bytes() + r.fileList.bytes() + r.groupList.bytes())},
         [&](OBID const &id) {
             // A system has two real bases, CustomLevel and Versionable, each with a section
             // holding one reference. The controlled-object chain is written once ahead of them,
             // because both bases share that part; writing it once for each base would make the
             // second copy be read as something else.
             System h(id);
             EXPECT_EQ(String("name"), h->systemName());
             EXPECT_EQ(String("type"), h->systemType());
             EXPECT_EQ(obid(r.project), idOf(h->project()));
             EXPECT_EQ(obid(r.phase), idOf(h->phase()));
             EXPECT_EQ(obid(r.item), idOf(h->item()));
             EXPECT_EQ(obid(r.systemVersions), idOf(h->systemVersionList()));
             EXPECT_EQ(obid(r.fileList), idOf(h->fileList()));
             EXPECT_EQ(obid(r.groupList), idOf(h->groupList()));
             // Reads the attributes of the bases through handles of the base types, on the same
             // identity. This shows that the base sections landed in the right part of the object
             // and were not just skipped to reach the System section.
             EXPECT_EQ(obid(r.customFiles), idOf(CustomLevel(id)->customFileList()));
             EXPECT_EQ(obid(r.versionList), idOf(Versionable(id)->versionList()));
         }},
        {"SystemList", listChain("sl", {section("SystemList", r.phase.bytes() + peer::bareHandles({r.system, r.system2}))}),
         [&](OBID const &id) {
             // The only list image here with two entries. The comparison covers their order as
             // well as their number, so system must come before system2.
             SystemList h(id);
             EXPECT_EQ(obid(r.phase), idOf(h->phase()));
             EXPECT_EQ(obids({r.system, r.system2}), idsOf(h->systems()));
         }},
        {"SystemVersionList", listChain("svl", {section("VersionList", r.versionable.bytes()), section("SystemVersionList", r.project.bytes() + r.system.bytes() + peer::bareHandles({r.systemVersion2}))}),
         [&](OBID const &id) {
             // Two sections name an owner: VersionList holds the versionable and SystemVersionList
             // holds project and system. The one listed version is systemVersion2.
             SystemVersionList h(id);
             EXPECT_EQ(obid(r.project), idOf(h->project()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obids({r.systemVersion2}), idsOf(h->listedVersions()));
         }},
        // The three real bases in order, the controlled-object part once; then the eleven attributes.
        {"SystemVersion",
         contentsChain("sv") + std::vector<Section>{section("CustomLevelVersion", r.customLevel.bytes() + r.levelLinks.bytes()), section("ItemFinder"), section("ItemKeeper"),
                                                      versionSection(r.versionable),
                                                      section("SystemVersion", r.project.bytes() + r.system.bytes() + r.config.bytes() + r.phase.bytes() + r.fileLinks.bytes() +
                                                                               r.fileRefs.bytes() + r.externalLinks.bytes() + r.groupLinks.bytes() + r.corporateLinks.bytes() +
                                                                               r.propertyRefs.bytes() + r.systemVersion2.bytes())},
         [&](OBID const &id) {
             // Ties the order of the section to the accessors one by one: project, system, config,
             // phase, then the six lists from file links to property references, and the related
             // version last. All eleven are single references, so a swap between two of them would
             // still read without error and only these comparisons would notice it.
             SystemVersion h(id);
             SystemVersion_proxy *p = h._proxy();
             EXPECT_EQ(obid(r.project), idOf(p->ownerProject()));
             EXPECT_EQ(obid(r.system), idOf(p->system()));
             EXPECT_EQ(obid(r.config), idOf(p->config()));
             EXPECT_EQ(obid(r.phase), idOf(p->phase()));
             EXPECT_EQ(obid(r.fileLinks), idOf(p->fileLinkList()));
             EXPECT_EQ(obid(r.fileRefs), idOf(p->fileRefList()));
             EXPECT_EQ(obid(r.externalLinks), idOf(p->externalLinkList()));
             EXPECT_EQ(obid(r.groupLinks), idOf(p->groupLinkList()));
             EXPECT_EQ(obid(r.corporateLinks), idOf(p->corporateLinkList()));
             EXPECT_EQ(obid(r.propertyRefs), idOf(p->propertyRefList()));
             // The related version is the last reference of the section. It uses systemVersion2,
             // so it cannot be confused with an identity that stands for the system version
             // itself.
             EXPECT_EQ(obid(r.systemVersion2), idOf(p->relatedVersion()));
             EXPECT_EQ(obid(r.customLevel), idOf(CustomLevelVersion(id)->customLevel()));
             EXPECT_EQ(obid(r.versionable), idOf(Version(id)->versionable()));
             // The text does not appear in this row; it comes with the sections the fixture
             // helpers build. Reading it through a Version handle shows that the section after the
             // two empty item sections was read by the right base.
             EXPECT_EQ(String("comment"), Version(id)->comment());
         }},
    });
}

// Through each base's handle: an inherited method goes out under the base's
// class and index on the derived object's identity; the five customization-
// file operations a system version took over go out as its own 40 to 44,
// in slot order, also through the customization-level version's handle.
TEST_F(SystemTablesTest, CallsThroughTheBases) {
    // Each object gets its own identity under its real class name, while the calls below use
    // handles typed as a base. The identity a request goes to must be that of the derived object,
    // even when the class name in the request is the base's.
    WireObid const gvl = fresh("GroupVersionList");
    WireObid const gfl = fresh("GroupFileLink");
    WireObid const ggl = fresh("GroupGroupLink");
    WireObid const gf = fresh("GroupFilter");
    WireObid const gfs = fresh("GroupFileSelector");
    WireObid const gis = fresh("GroupItemSelector");
    WireObid const sgr = fresh("SavedGroup");
    WireObid const sgvw = fresh("SavedGroupVersion");
    WireObid const sgfl = fresh("SavedGroupFileLink");
    WireObid const sfl = fresh("SystemFileLink");
    WireObid const sgl = fresh("SystemGroupLink");
    WireObid const scl = fresh("SystemCorporateLink");
    WireObid const sfll = fresh("SystemFileLinkList");
    WireObid const sgll = fresh("SystemGroupLinkList");
    WireObid const scll = fresh("SystemCorporateLinkList");
    WireObid const sfr = fresh("SystemFileReference");
    WireObid const sfrl = fresh("SystemFileReferenceList");
    WireObid const sys = fresh("System");
    WireObid const sl = fresh("SystemList");
    WireObid const svl = fresh("SystemVersionList");
    WireObid const svw = fresh("SystemVersion");
    // The status rows expect this as xdrInt(1), sent to method 1 of LinkObject for both kinds of
    // link.
    LinkObject::LinkStatus const st = as<LinkObject::LinkStatus>(1);
    // A row gives a label, the call, the identity it must go to, then the class name, index and
    // argument bytes expected in the request. The class is the one that declares the method, which
    // need not be the handle's type: findNewChildRight through a LinkList handle goes out as
    // ControlledList method 3. For the system version the two cases stand side by side:
    // copyCustomFileVersions stays CustomLevelVersion method 8, while copy of a customization file
    // through the same handle type becomes SystemVersion method 40.
    runThrough({
        {"versions through VersionList", [&] { VersionList(obid(gvl))->versions(); }, gvl, "VersionList", 1, Bytes()},
        {"lockForWrite through RepositoryObject", [&] { RepositoryObject(obid(gfl))->lockForWrite("r"); }, gfl,
         "RepositoryObject", 1, xdrText("r")},
        {"lockForWrite through RepositoryObject", [&] { RepositoryObject(obid(ggl))->lockForWrite("r"); }, ggl,
         "RepositoryObject", 1, xdrText("r")},
        {"lockForWrite through RepositoryObject", [&] { RepositoryObject(obid(gf))->lockForWrite("r"); }, gf,
         "RepositoryObject", 1, xdrText("r")},
        {"lockForWrite through RepositoryObject", [&] { RepositoryObject(obid(gfs))->lockForWrite("r"); }, gfs,
         "RepositoryObject", 1, xdrText("r")},
        {"lockForWrite through RepositoryObject", [&] { RepositoryObject(obid(gis))->lockForWrite("r"); }, gis,
         "RepositoryObject", 1, xdrText("r")},
        {"controlledClass through ControlledObject", [&] { ControlledObject(obid(sgr))->controlledClass(); }, sgr,
         "ControlledObject", 1, Bytes()},
        {"controlledClass through ControlledObject", [&] { ControlledObject(obid(sgvw))->controlledClass(); }, sgvw,
         "ControlledObject", 1, Bytes()},
        {"definedItems through ItemKeeper", [&] { ItemKeeper(obid(sgvw))->definedItems(); }, sgvw, "ItemKeeper", 1,
         Bytes()},
        {"lockForWrite through RepositoryObject", [&] { RepositoryObject(obid(sgfl))->lockForWrite("r"); }, sgfl,
         "RepositoryObject", 1, xdrText("r")},
        {"status through LinkObject", [&] { LinkObject(obid(sfl))->status(st); }, sfl, "LinkObject", 1, xdrInt(1)},
        {"status through LinkObject", [&] { LinkObject(obid(sgl))->status(st); }, sgl, "LinkObject", 1, xdrInt(1)},
        {"controlledClass through ControlledObject", [&] { ControlledObject(obid(scl))->controlledClass(); }, scl,
         "ControlledObject", 1, Bytes()},
        {"findNewChildRight through LinkList", [&] { LinkList(obid(sfll))->findNewChildRight("r"); }, sfll,
         "ControlledList", 3, xdrText("r")},
        {"findNewChildRight through LinkList", [&] { LinkList(obid(sgll))->findNewChildRight("r"); }, sgll,
         "ControlledList", 3, xdrText("r")},
        {"findNewChildRight through ControlledList", [&] { ControlledList(obid(scll))->findNewChildRight("r"); }, scll,
         "ControlledList", 3, xdrText("r")},
        {"controlledClass through ControlledObject", [&] { ControlledObject(obid(sfr))->controlledClass(); }, sfr,
         "ControlledObject", 1, Bytes()},
        {"findNewChildRight through ControlledList", [&] { ControlledList(obid(sfrl))->findNewChildRight("r"); }, sfrl,
         "ControlledList", 3, xdrText("r")},
        {"findCustomFile through CustomLevel", [&] { CustomLevel(obid(sys))->findCustomFile("n", "t"); }, sys,
         "CustomLevel", 2, xdrText("n") + xdrText("t")},
        {"versions through Versionable", [&] { Versionable(obid(sys))->versions(); }, sys, "Versionable", 1, Bytes()},
        {"findNewChildRight through ControlledList", [&] { ControlledList(obid(sl))->findNewChildRight("r"); }, sl,
         "ControlledList", 3, xdrText("r")},
        {"versions through VersionList", [&] { VersionList(obid(svl))->versions(); }, svl, "VersionList", 1, Bytes()},
        {"findCustomFileVersion through CustomLevelVersion",
         [&] { CustomLevelVersion(obid(svw))->findCustomFileVersion(String("n"), FileType("t")); }, svw,
         "CustomLevelVersion", 4, xdrText("n") + xdrText("t")},
        {"copyCustomFileVersions through CustomLevelVersion",
         [&] { CustomLevelVersion(obid(svw))->copyCustomFileVersions(CustomLevelVersion(obid(sv.w))); }, svw,
         "CustomLevelVersion", 8, sv.id()},
        {"copy through CustomLevelVersion", [&] { CustomLevelVersion(obid(svw))->copy(cfv.h); }, svw, "SystemVersion",
         40, cfv.id()},
        {"derive through CustomLevelVersion", [&] { CustomLevelVersion(obid(svw))->derive(cfv.h); }, svw,
         "SystemVersion", 41, cfv.id()},
        {"select through CustomLevelVersion", [&] { CustomLevelVersion(obid(svw))->select(cfv.h); }, svw,
         "SystemVersion", 42, cfv.id()},
        {"deselect through CustomLevelVersion", [&] { CustomLevelVersion(obid(svw))->deselect(cfv.h); }, svw,
         "SystemVersion", 43, cfv.id()},
        {"remove through CustomLevelVersion", [&] { CustomLevelVersion(obid(svw))->remove(cfv.h); }, svw,
         "SystemVersion", 44, cfv.id()},
        {"removeUnusedDeclarations through ItemKeeper", [&] { ItemKeeper(obid(svw))->removeUnusedDeclarations(); }, svw,
         "ItemKeeper", 14, Bytes()},
        {"findDefinition through ItemFinder", [&] { ItemFinder(obid(svw))->findDefinition(item.h, cv.h); }, svw,
         "ItemFinder", 4, item.id() + cv.id()},
        {"unfreeze through Version", [&] { Version(obid(svw))->unfreeze(); }, svw, "Version", 4, Bytes()},
        {"activate through Version", [&] { Version(obid(svw))->activate(); }, svw, "Version", 5, Bytes()},
        {"controlledClass through ControlledObject", [&] { ControlledObject(obid(svw))->controlledClass(); }, svw,
         "ControlledObject", 1, Bytes()},
    });
    // This test installs no client half, and freeze answers -1 whether it is called through the
    // Version handle or through the system version's own. Once a half is installed, the same call
    // goes on to freezeStub, as ItemKeeperSlotsReachTheClassesOwn shows.
    runNotAvailable({
        {"SystemVersion_proxy::freeze", [&] { EXPECT_EQ(-1, Version(obid(svw))->freeze("c")); }},
        {"SystemVersion_proxy::freeze", [&] { EXPECT_EQ(-1, SystemVersion(obid(svw))->freeze("c")); }},
    });
}

namespace {

// A system version proxy whose own versions of the stubs count the calls
// that reach them: 28 and 29 are virtual and so taken over (override would
// not compile otherwise); 23 to 27 are plain, so a call through the
// proxy's base type still runs the stub and goes out.
class SystemVersionProbe : public SystemVersion_proxy {
public:
    // The base gets the identity as any proxy does, so the stubs that are not taken over have a
    // real object on the test server to call.
    explicit SystemVersionProbe(OBID const &id) : SystemVersion_proxy(id) {}
    // Only the two methods marked override replace a virtual slot. A call through
    // SystemVersion_proxy therefore ends here, raises the counter and sends nothing.
    ORB_Sequence<FileVersion> referredFileVersions() override { return taken(); }
    ORB_Sequence<FileVersion> allFileVersions() override { return taken(); }
    // The comma runs taken() for its count, throws its list away and returns an empty handle. The
    // method has the stub's signature but only hides it: calling it needs the probe type, while a
    // call through the base type is bound to the base's stub. If the stub became virtual, this
    // body would start to receive those calls and the test would see the counter move.
    FileVersion deriveStub(FileVersion const &, ConfigVersion const &) { return taken(), FileVersion(); }
    FileVersion copyStub(FileVersion const &, ConfigVersion const &) { return taken(), FileVersion(); }
    int selectStub(FileVersion const &, LinkObject::LinkStatus) { return taken(), 0; }
    int deselectStub(FileVersion const &) { return taken(), 0; }
    int removeStub(FileVersion const &) { return taken(), 0; }

    // Public so that the test can read it before and after each call. It only grows, and the test
    // compares differences rather than resetting it.
    int reached = 0;

private:
    // The one place that counts. It returns an empty list so that the two overrides can hand its
    // result straight back; the plain methods use it for its side effect only.
    ORB_Sequence<FileVersion> taken() {
        ++reached;
        return ORB_Sequence<FileVersion>();
    }
};

class FileReferenceProbe : public SystemFileReference_proxy {
public:
    // As with the other probe, the identity is passed on so that the overload left alone can still
    // reach the server.
    explicit FileReferenceProbe(OBID const &id) : SystemFileReference_proxy(id) {}
    // Declaring this overload hides the base's makeFixed(FileVersion) for calls made on the probe
    // type, which is one reason the test calls through a base reference. Returning the raised
    // counter makes the first call answer 1, a value that shows the override ran.
    int makeFixed() override { return ++reached; }
    int reached = 0;
};

}  // namespace

// Pins down which stubs can be replaced by a derived proxy and which cannot. Making a plain stub
// virtual, or the reverse, changes where existing calls end up without changing any request, so
// the tables above would not notice.
TEST_F(SystemTablesTest, VirtualAndPlainStubs) {
    WireObid w = fresh("SystemVersion");
    // The probe is created with new and handed to the handle held; there is no delete here, as its
    // lifetime is left to the handle. The raw pointer is kept only to read the counter, which the
    // handle's type does not show.
    SystemVersionProbe *probe = new SystemVersionProbe(obid(w));
    SystemVersion held(probe);
    // The static type of this reference is what the test turns on. Through it a virtual method
    // reaches the probe and a plain one reaches the base's stub; calling on probe directly would
    // reach the probe's version in both cases.
    SystemVersion_proxy &base = *probe;
    // Pairs each call with the method index it should produce. Zero can serve as the mark for
    // nothing sent because the method indexes in the tables start at 1.
    struct {
        uint32_t index;  // 0: taken over, nothing sent
        std::function<void()> call;
    } const calls[] = {
        {0, [&] { base.referredFileVersions(); }},
        {0, [&] { base.allFileVersions(); }},
        {23, [&] { base.deriveStub(fv.h, cv.h); }},
        {24, [&] { base.copyStub(fv.h, cv.h); }},
        {25, [&] { base.selectStub(fv.h, as<LinkObject::LinkStatus>(0)); }},
        {26, [&] { base.deselectStub(fv.h); }},
        {27, [&] { base.removeStub(fv.h); }},
    };
    // The counter goes from 0 to 1 to 2 over the first two entries and then stays at 2 while
    // methods 23 to 27 go out. The entries share one probe, so each round compares with values
    // taken just before its own call.
    for (auto const &c : calls) {
        SCOPED_TRACE(c.index);
        // The number of requests recorded so far. An unchanged count proves that nothing was sent,
        // and lastCall() takes the same number to find the request made after it.
        size_t const before = server.calls().size();
        int const reached = probe->reached;
        c.call();
        // Checks both sides in each case: a taken-over call must raise the counter and leave the
        // server alone, a plain one must send its index and leave the counter alone. Checking only
        // one side would miss a method that did both.
        if (c.index == 0) {
            EXPECT_EQ(before, server.calls().size());
            EXPECT_EQ(reached + 1, probe->reached);
        } else {
            EXPECT_EQ(c.index, lastCall(before).method);
            EXPECT_EQ(reached, probe->reached);
        }
    }

    // The same question for two overloads of one name, where only the one without an argument is
    // replaced.
    WireObid r = fresh("SystemFileReference");
    FileReferenceProbe *ref = new FileReferenceProbe(obid(r));
    SystemFileReference heldRef(ref);
    SystemFileReference_proxy &refBase = *ref;
    size_t const before = server.calls().size();
    EXPECT_EQ(1, refBase.makeFixed());
    // Goes through refBase because the probe's makeFixed() hides this overload; called on ref it
    // would not compile. The request must be method 3, the overload with a file version, which
    // shows that replacing one overload leaves the other with its own stub.
    refBase.makeFixed(fv.h);
    EXPECT_EQ(3u, lastCall(before).method);
}

// A nil handle passed where an object is needed must be turned down under the name of the
// parameter, and the caller must get the failure value for the kind of result the method has. The
// calls cover integer, list and handle results.
TEST_F(SystemTablesTest, NilHandleParametersAreRefused) {
    auto f = obj<GroupFilter>("GroupFilter");
    auto fs = obj<GroupFileSelector>("GroupFileSelector");
    auto is = obj<GroupItemSelector>("GroupItemSelector");
    auto s = obj<SavedGroup>("SavedGroup");
    auto fl = obj<SystemFileLinkList>("SystemFileLinkList");
    auto gl = obj<SystemGroupLinkList>("SystemGroupLinkList");
    auto cl = obj<SystemCorporateLinkList>("SystemCorporateLinkList");
    auto r = obj<SystemFileReference>("SystemFileReference");
    auto sy = obj<System>("System");
    auto sl = obj<SystemList>("SystemList");
    auto vl = obj<SystemVersionList>("SystemVersionList");
    auto held = obj<SystemVersion>("SystemVersion");
    // Borrowed from held, which must stay in scope for as long as the rows use p.
    SystemVersion_proxy *p = held.h._proxy();
    LinkObject::LinkStatus const st = as<LinkObject::LinkStatus>(1);
    // The first entry of a row is the parameter name from the signature. Each call passes exactly
    // one nil handle and real ones beside it, so the name identifies which argument was turned
    // down: process(wi.h, SystemVersion()) must name systemVersion and not workItem. The empty
    // handles are typed, which also selects the overload; copy is called with four different nil
    // types and reports version, toCtx, ctx or obj accordingly.
    runRefusedNils({
        {"version", [&] { expectFailureValue(INT, got(f.h->match(FileVersion()))); }},
        {"workItem", [&] { expectFailureValue(INT, got(f.h->match(WorkItem()))); }},
        {"systemVersion", [&] { expectFailureValue(LIST, got(fs.h->process(wi.h, SystemVersion()))); }},
        {"context", [&] { expectFailureValue(LIST, got(is.h->process(fv.h, ConfigVersion()))); }},
        {"sgv", [&] { expectFailureValue(INT, got(s.h->removeVersion(SavedGroupVersion()))); }},
        {"file", [&] { expectFailureValue(HANDLE, got(fl.h->find(File()))); }},
        {"item", [&] { expectFailureValue(HANDLE, got(fl.h->find(Item(), FileType("t")))); }},
        {"group", [&] { expectFailureValue(HANDLE, got(gl.h->find(Group()))); }},
        {"object", [&] { expectFailureValue(HANDLE, got(cl.h->find(CorporateGroup()))); }},
        {"object", [&] { expectFailureValue(HANDLE, got(cl.h->find(CorporateGroupVersion()))); }},
        {"version", [&] { expectFailureValue(INT, got(r.h->makeFixed(FileVersion()))); }},
        {"context", [&] { expectFailureValue(HANDLE, got(sy.h->selectedVersion(ConfigVersion()))); }},
        {"savedGroup", [&] { expectFailureValue(INT, got(sy.h->removeSavedGroup(SavedGroup()))); }},
        {"item", [&] { expectFailureValue(HANDLE, got(sl.h->find(Item(), SystemType("st")))); }},
        {"config", [&] { expectFailureValue(HANDLE, got(vl.h->find(Config(), VersionNumber("1")))); }},
        {"file", [&] { expectFailureValue(HANDLE, got(p->findFileVersion(File()))); }},
        {"configTo", [&] { expectFailureValue(INT, got(p->copyStub(sv.h, ConfigVersion()))); }},
        {"configVersion",
         [&] { expectFailureValue(HANDLE, got(p->createFileVersion(item.h, 0, FileType("t"), as<File::FileClass>(1), ConfigVersion()))); }},
        {"version", [&] { expectFailureValue(INT, got(p->selectStub(FileVersion(), st))); }},
        {"refConfigVersion",
         [&] { expectFailureValue(HANDLE, got(p->createFixedFileReference("n", "t", fv.h, ConfigVersion()))); }},
        {"newKeeper", [&] { expectFailureValue(INT, got(p->moveDefinition(wi.h, cv.h, SystemVersion()))); }},
        {"version", [&] { expectFailureValue(HANDLE, got(p->copy(CustomFileVersion()))); }},
        {"toCtx",
         [&] { expectFailureValue(INT, got(p->copy(gv.h, sv.h, cv.h, ConfigVersion(), as<SystemVersion::GroupVersionCopyMode>(0)))); }},
        {"ctx", [&] { expectFailureValue(INT, got(p->copy(sgv.h, ConfigVersion()))); }},
        {"obj", [&] { expectFailureValue(HANDLE, got(p->copy(PropertyReference()))); }},
        {"item", [&] { expectFailureValue(HANDLE, got(p->createItemPropRef("n", "t", vbl.h, Item()))); }},
    });
}

// An image whose section ends in the middle of a number must leave the attribute at its preset,
// and the attributes behind it as well. An attribute filled from part of its bytes would look like
// a real value to the caller.
TEST_F(SystemTablesTest, EnumerationsLeftAtTheirPresetWhenTheirReadFails) {
    // An XDR integer takes four bytes. The sections here end after two or three of them, so the
    // read of the enumeration fails at a known point.
    runUnloaded({
        {"GroupFilter", rootChain("f") + std::vector<Section>{section("GroupFilter", Bytes{0xff, 0xff})},
         [](OBID const &id) {
             // The section consists of two 0xff bytes. A reader that made do with them could
             // answer -1 or 65535 instead of the preset 0. The name pattern comes later in the
             // section and so is never filled.
             GroupFilter h(id);
             EXPECT_EQ(0, h->filterType());
             EXPECT_EQ(String(""), h->namePattern());
         }},
        {"GroupItemSelector", rootChain("s") + std::vector<Section>{section("GroupItemSelector", xdrText("ft") + xdrText("it") + Bytes{0, 0, 1})},
         [](OBID const &id) {
             // Here the two texts before the number are complete and the failure comes only at the
             // third attribute, with the three bytes 0, 0 and 1. The qualifier type must stay 0
             // and not pick up the 1, and the group version behind it must stay nil.
             GroupItemSelector h(id);
             EXPECT_EQ(0, h->qualType());
             EXPECT_TRUE(h->groupVersion().isNil());
         }},
        {"SystemFileReference", contentsChain("r") + std::vector<Section>{section("SystemFileReference", Bytes{0, 0})},
         [](OBID const &id) {
             // The number is the first thing in this section, so the failure happens before any
             // text is read. refName() shows that reading does not resume after the failed number.
             SystemFileReference h(id);
             EXPECT_EQ(0, h->refMode());
             EXPECT_EQ(String(""), h->refName());
         }},
    });
}

namespace {

// Client halves as the client layer installs them, reduced to what shows
// which slot a call reached: project() answers the cached project, freeze
// calls the class's freezeStub.
class Halves : public SystemVersion_client, public Diagram_client {
public:
    // Registers this one object as the client half for both proxy classes. The registration
    // belongs to the class and not to a proxy, so it applies to every system version and diagram
    // proxy for as long as it lasts.
    Halves() {
        SystemVersion_proxy::_installClient(this);
        Diagram_proxy::_installClient(this);
    }
    // Takes both registrations back, so that the classes do not keep a pointer to an object that
    // is gone. It clears them whatever is installed at that time: with two Halves alive at once,
    // the first to go would also remove the other's registration.
    ~Halves() override {
        SystemVersion_proxy::_installClient(nullptr);
        Diagram_proxy::_installClient(nullptr);
    }
    // Answers from the project cached in the file version part of the diagram, without a request
    // of its own.
    Project project(Diagram_proxy &self) override { return self.fileProject(); }
    // Passes the comment on to the stub, which goes out as SystemVersion method 13. The request
    // makes it visible from outside that freeze came through here.
    int freeze(SystemVersion_proxy &self, String const &comments) override { return self.freezeStub(comments); }
    // This and the remaining overrides return fixed values and leave the proxy alone. None of them
    // sends a request, so a call that landed in the wrong one could not pass for the freeze the
    // test looks for.
    int copy(SystemVersion_proxy &, SystemVersion const &, ConfigVersion const &) override { return -1; }
    FileVersion derive(SystemVersion_proxy &, FileVersion const &, ConfigVersion const &) override { return FileVersion(); }
    FileVersion copy(SystemVersion_proxy &, FileVersion const &, ConfigVersion const &) override { return FileVersion(); }
    int select(SystemVersion_proxy &, FileVersion const &, LinkObject::LinkStatus) override { return -1; }
    int deselect(SystemVersion_proxy &, FileVersion const &) override { return -1; }
    int remove(SystemVersion_proxy &, FileVersion const &) override { return -1; }
    Location directory(SystemVersion_proxy &, ConfigVersion) override { return Location(); }
    int freezeWorkingExternals(SystemVersion_proxy &, String const &, ORB_Sequence<FileVersion> &) override { return -1; }
    int uploadWorkingExternals(SystemVersion_proxy &) override { return -1; }
};

}  // namespace

// The item keeper's project() on a system version, a saved group version
// and a diagram reaches the class's own, which answers its cached project;
// freeze through the version base reaches the system version's client half.
TEST_F(SystemTablesTest, ItemKeeperSlotsReachTheClassesOwn) {
    // Has to exist before the calls below, since freeze and the diagram's project() are answered
    // through it. Its destructor removes the registration when the test ends, also when a failed
    // expectation has been recorded.
    Halves halves;
    Refs const r;
    WireObid const v = fresh("SystemVersion"), s = fresh("SavedGroupVersion"), d = fresh("Diagram");
    // Nine default-made identities to fill the places this test does not look at. The
    // SystemVersion section has eleven references: the project first, these nine for system,
    // config, phase and the six lists, and one more for the related version. With eight or ten the
    // section would no longer match what the class reads.
    Bytes lists;
    for (int i = 0; i < 9; ++i)
        lists = lists + WireObid().bytes();
    // The project is the only reference in this image with a real value, so an answer taken from
    // any other attribute could not match it.
    server.put(v, contentsChain("v") + std::vector<Section>{section("CustomLevelVersion", WireObid().bytes() + WireObid().bytes()), section("ItemFinder"),
                                                              section("ItemKeeper"), versionSection(), section("SystemVersion", r.project.bytes() + lists + WireObid().bytes())});
    // In this class the project stands last in the section, behind serial, comment, date, user,
    // saved group and system. In the system version it stands first, so the two images together
    // show that each class answers from its own attribute.
    server.put(s, contentsChain("s") + std::vector<Section>{section("ItemFinder"), section("ItemKeeper"),
                                                              section("SavedGroupVersion", xdrInt(1) + xdrText("c") + peer::xdrDate(0) + r.user.bytes() + r.savedGroup.bytes() + r.system.bytes() + r.project.bytes())});
    // A diagram has no project in its own section, which is empty. The value comes from the
    // FileVersion section, where it is the first reference after the leading number, and reaches
    // the caller through Halves::project() and fileProject().
    server.put(d, contentsChain("d") + std::vector<Section>{versionSection(),
                                                              section("FileVersion", xdrInt(0) + r.project.bytes() + r.system.bytes() + r.file.bytes() + r.config.bytes() + r.phase.bytes() + r.version.bytes()),
                                                              section("ItemFinder"), section("ItemKeeper"), section("Diagram")});
    // The handle is typed as ItemKeeper although the identity belongs to a derived class, so
    // project() has to be dispatched to the class of the object. The class name in the trace tells
    // which of the three failed.
    for (WireObid const &w : {v, s, d}) {
        SCOPED_TRACE(w.className);
        EXPECT_EQ(obid(r.project), idOf(ItemKeeper(obid(w))->project()));
    }
    // Reading the three images must not have produced a message. A section out of order or of the
    // wrong length could otherwise go unnoticed as long as the project itself came out right.
    EXPECT_EQ(0, messageCount());

    size_t const before = server.calls().size();
    // The whole path in one call: the Version handle dispatches to the system version proxy, that
    // calls the installed half, and Halves::freeze() calls freezeStub. The result is not looked
    // at, because the request is what shows the path was taken.
    Version(obid(v))->freeze("why");
    peer::OrbRequest const sent = lastCall(before);
    // The request must carry the derived class's name and its own index 13, although the call was
    // made through Version. That is the index freezeStub has in the SystemVersion table above.
    EXPECT_EQ("SystemVersion", sent.className);
    EXPECT_EQ(13u, sent.method);
    EXPECT_EQ(xdrText("why"), sent.argumentData());
}

namespace {

// What the proxy's own cast answers for a base type: the one part of that
// type, found by the compiler's own conversion.
template <class Base, class Proxy>
void expectCast(Proxy *p) {
    // The trace names the base being checked; one proxy is tested against many bases with the same
    // expectation, so a failure would be hard to place without it.
    SCOPED_TRACE(typeid(Base).name());
    // With several bases the parts of one object can lie at different addresses, so the pointer
    // has to be adjusted to the requested part. The compiler's conversion gives the right address,
    // and comparing as void pointers keeps a further conversion from hiding a difference. The
    // conversion also compiles only if Base occurs once in Proxy, so a shared base that became
    // duplicated would stop the build here.
    EXPECT_EQ(static_cast<void *>(static_cast<Base *>(p)), p->_castTo(typeid(Base)));
}

// Takes the return type from the handle, so the caller gets the exact proxy type and expectCast
// starts from the most derived class. The pointer is borrowed: the handle must outlive its use.
template <class Handle>
auto proxyOf(Handle const &h) -> decltype(h._proxy()) {
    return h._proxy();
}

}  // namespace

// The proxies with several real bases answer every base type with its one
// part, the parts shared by several bases included, and nothing else.
TEST_F(SystemTablesTest, CastsOfTheProxiesWithSeveralBases) {
    // The handles are declared outside the blocks because each block works with a plain pointer
    // from one of them.
    auto x = obj<ExternalFileVersion>("ExternalFileVersion");
    auto d = obj<Diagram>("Diagram");
    auto v = obj<SystemVersion>("SystemVersion");
    auto s = obj<SavedGroupVersion>("SavedGroupVersion");
    auto y = obj<System>("System");
    {
        ExternalFileVersion_proxy *p = proxyOf(x.h);
        expectCast<ExternalFileVersion_proxy>(p);
        expectCast<FileVersion_proxy>(p);
        expectCast<Version_proxy>(p);
        expectCast<ControlledObject_proxy>(p);
        expectCast<RepositoryObject_proxy>(p);
        expectCast<RemoteFile_proxy>(p);
        expectCast<ORB_proxy>(p);
        // A diagram is also a file version, so the two classes have bases in common. Sharing a
        // base must not be enough: a type that is not a base of this proxy has to give null.
        EXPECT_EQ(nullptr, p->_castTo(typeid(Diagram_proxy)));
    }
    {
        Diagram_proxy *p = proxyOf(d.h);
        expectCast<FileVersion_proxy>(p);
        expectCast<ItemKeeper_proxy>(p);
        expectCast<ItemFinder_proxy>(p);
        expectCast<ControlledObject_proxy>(p);
        expectCast<ORB_proxy>(p);
        // The remote file part belongs to the external file version and not to file versions in
        // general, so a diagram must not answer to it.
        EXPECT_EQ(nullptr, p->_castTo(typeid(RemoteFile_proxy)));
    }
    {
        // The class with the most bases to get right. ItemKeeper and ItemFinder come in beside the
        // customization-level and version parts, and ControlledObject lies beneath more than one
        // of them but must come out as a single part.
        SystemVersion_proxy *p = proxyOf(v.h);
        expectCast<CustomLevelVersion_proxy>(p);
        expectCast<ItemKeeper_proxy>(p);
        expectCast<ItemFinder_proxy>(p);
        expectCast<Version_proxy>(p);
        expectCast<ControlledObject_proxy>(p);
        expectCast<PropertyObject_proxy>(p);
        expectCast<ORB_proxy>(p);
        EXPECT_EQ(nullptr, p->_castTo(typeid(GroupVersion_proxy)));
    }
    {
        SavedGroupVersion_proxy *p = proxyOf(s.h);
        expectCast<ControlledObject_proxy>(p);
        expectCast<ItemKeeper_proxy>(p);
        expectCast<ItemFinder_proxy>(p);
        expectCast<ORB_proxy>(p);
        // Despite its name, a saved group version does not derive from Version. Code that asks for
        // that part must be ready for null.
        EXPECT_EQ(nullptr, p->_castTo(typeid(Version_proxy)));
    }
    {
        System_proxy *p = proxyOf(y.h);
        expectCast<CustomLevel_proxy>(p);
        expectCast<Versionable_proxy>(p);
        expectCast<ControlledObject_proxy>(p);
        expectCast<ORB_proxy>(p);
        // A system and a system version are different objects and neither derives from the other,
        // so the cast must give null although both have a controlled-object part.
        EXPECT_EQ(nullptr, p->_castTo(typeid(SystemVersion_proxy)));
    }
}
