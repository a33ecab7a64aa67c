/*
 * Calls client proxies against a test server and checks both the argument bytes they send and the
 * values they decode. The table tests list one call per remote method with the request it must
 * produce. The image tests build an object's sections by hand, base classes first, and read the
 * fields back through accessors. The remaining tests look at dispatch: base handles on derived
 * identities, probe proxies that count calls, installed client halves, nil arguments, cut-off
 * images and _castTo(). Client halves are registered per proxy class, so a test that installs one
 * must remove it again before another test runs.
 */
#include "tests/model/fixture15.h"

#include "base/pathname.h"
#include "base/versionnum.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Group links and rules, saved groups, system links and references,
// systems and system versions against the repository test server: every
// remote method of their tables as it goes out and comes back.

using namespace sys15;

namespace {

// Adds nothing to ContentsTest but gives these tests a suite name of their own. Helpers and
// argument objects that the tests use without declaring them come from that base or from the
// namespace sys15.
class SystemTablesTest : public ContentsTest {};

}  // namespace

// A row holds the class, the method's index, its signature, the result kind, the result class
// (empty for kinds that have none), the expected argument bytes and the call. The signature keeps
// overloads apart: match() is index 1 for a file version, 2 for a group version and 3 for a work
// item, so a stub using its neighbour's index disagrees with its row.
TEST_F(SystemTablesTest, GroupRulesAndSavedGroups) {
    // The lambdas in the rows capture these targets by reference. They have to stay in scope until
    // run() returns, and a row must not be stored beyond the test body.
    auto f = target<GroupFilter>("GroupFilter");
    auto fs = target<GroupFileSelector>("GroupFileSelector");
    auto is = target<GroupItemSelector>("GroupItemSelector");
    auto s = target<SavedGroup>("SavedGroup");
    auto v = target<SavedGroupVersion>("SavedGroupVersion");
    // Arguments stand in parameter order with nothing between them. toCorporateStub("c") must go
    // out as index 4 with S("c") alone, while toCorporateStub("c", "n") is index 5 with S("c") +
    // S("n"). They are two remote methods, not one with an optional name, so folding them into a
    // default argument would break the first row.
    run({
        {"GroupFilter", 1, "match(FileVersion const & version)", INT, "", fv.id(), [&] { return I(f.h->match(fv.h)); }},
        {"GroupFilter", 2, "match(GroupVersion const & version)", INT, "", gv.id(), [&] { return I(f.h->match(gv.h)); }},
        {"GroupFilter", 3, "match(WorkItem const & workItem)", INT, "", wi.id(), [&] { return I(f.h->match(wi.h)); }},
        {"GroupFileSelector", 1, "decompFlags()", STR, "", none(), [&] { return T(fs.h->decompFlags()); }},
        {"GroupFileSelector", 2, "process(WorkItem const & workItem, SystemVersion const & systemVersion)", SEQ, "FileVersion", wi.id() + sv.id(), [&] { return Q(fs.h->process(wi.h, sv.h)); }},
        {"GroupItemSelector", 1, "process(FileVersion const & version, ConfigVersion const & context)", SEQ, "WorkItem", fv.id() + cv.id(), [&] { return Q(is.h->process(fv.h, cv.h)); }},
        {"SavedGroup", 1, "savedGroupVersions()", SEQ, "SavedGroupVersion", none(), [&] { return Q(s.h->savedGroupVersions()); }},
        {"SavedGroup", 2, "removeVersion(SavedGroupVersion const & sgv)", INT, "", sgv.id(), [&] { return I(s.h->removeVersion(sgv.h)); }},
        {"SavedGroupVersion", 1, "corporateGroupVersion()", HND, "CorporateGroupVersion", none(), [&] { return H(v.h->corporateGroupVersion()); }},
        {"SavedGroupVersion", 2, "fileLinks()", SEQ, "SavedGroupFileLink", none(), [&] { return Q(v.h->fileLinks()); }},
        {"SavedGroupVersion", 3, "fileVersions()", SEQ, "FileVersion", none(), [&] { return Q(v.h->fileVersions()); }},
        {"SavedGroupVersion", 4, "toCorporateStub(String const & comment)", HND, "CorporateGroupVersion", S("c"), [&] { return H(v.h->toCorporateStub("c")); }},
        {"SavedGroupVersion", 5, "toCorporateStub(String const & comment, String const & name)", HND, "CorporateGroupVersion", S("c") + S("n"), [&] { return H(v.h->toCorporateStub("c", "n")); }},
    });
}

// The find() overloads of a link list differ in their parameters alone, yet each has an index of
// its own. For SystemGroupLinkList that is 2 for a version, 3 for the group and 4 for a name. A
// handle argument contributes just its identity to the bytes, so the index is what tells the
// server whether that identity means a version or its group.
TEST_F(SystemTablesTest, LinkListsAndFileReferences) {
    auto fl = target<SystemFileLinkList>("SystemFileLinkList");
    auto gl = target<SystemGroupLinkList>("SystemGroupLinkList");
    auto cl = target<SystemCorporateLinkList>("SystemCorporateLinkList");
    // makeFixed() is listed twice, as index 2 without an argument and as index 3 with a file
    // version. VirtualAndPlainStubs relies on this numbering when it replaces the first overload
    // and expects 3 from the second.
    auto r = target<SystemFileReference>("SystemFileReference");
    auto rl = target<SystemFileReferenceList>("SystemFileReferenceList");
    // Names are passed to the overloaded find() as String("g") and not as bare literals, so that
    // the intended overload is an exact match and no other converting constructor can compete for
    // it. SystemFileReferenceList has a single find() here and takes the literals as they are.
    run({
        {"SystemFileLinkList", 1, "fileVersions()", SEQ, "FileVersion", none(), [&] { return Q(fl.h->fileVersions()); }},
        {"SystemFileLinkList", 2, "find(FileVersion const & version)", HND, "SystemFileLink", fv.id(), [&] { return H(fl.h->find(fv.h)); }},
        {"SystemFileLinkList", 3, "find(File const & file)", HND, "SystemFileLink", file.id(), [&] { return H(fl.h->find(file.h)); }},
        {"SystemFileLinkList", 4, "find(String const & name, FileType const & type)", HND, "SystemFileLink", S("") + S(""), [&] { return H(fl.h->find(String(""), FileType(""))); }},
        {"SystemFileLinkList", 5, "find(Item const & item, FileType const & type)", HND, "SystemFileLink", item.id() + S("t"), [&] { return H(fl.h->find(item.h, FileType("t"))); }},
        {"SystemGroupLinkList", 1, "groupVersions()", SEQ, "GroupVersion", none(), [&] { return Q(gl.h->groupVersions()); }},
        {"SystemGroupLinkList", 2, "find(GroupVersion const & version)", HND, "SystemGroupLink", gv.id(), [&] { return H(gl.h->find(gv.h)); }},
        {"SystemGroupLinkList", 3, "find(Group const & group)", HND, "SystemGroupLink", grp.id(), [&] { return H(gl.h->find(grp.h)); }},
        {"SystemGroupLinkList", 4, "find(String const & name)", HND, "SystemGroupLink", S("g"), [&] { return H(gl.h->find(String("g"))); }},
        {"SystemCorporateLinkList", 1, "corporateGroupVersions()", SEQ, "CorporateGroupVersion", none(), [&] { return Q(cl.h->corporateGroupVersions()); }},
        {"SystemCorporateLinkList", 2, "find(CorporateGroupVersion const & object)", HND, "SystemCorporateLink", cgv.id(), [&] { return H(cl.h->find(cgv.h)); }},
        {"SystemCorporateLinkList", 3, "find(CorporateGroup const & object)", HND, "SystemCorporateLink", cg.id(), [&] { return H(cl.h->find(cg.h)); }},
        {"SystemCorporateLinkList", 4, "find(String const & name)", HND, "SystemCorporateLink", S("c"), [&] { return H(cl.h->find(String("c"))); }},
        {"SystemFileReference", 1, "referredFileVersion()", HND, "FileVersion", none(), [&] { return H(r.h->referredFileVersion()); }},
        {"SystemFileReference", 2, "makeFixed()", INT, "", none(), [&] { return I(r.h->makeFixed()); }},
        {"SystemFileReference", 3, "makeFixed(FileVersion const & version)", INT, "", fv.id(), [&] { return I(r.h->makeFixed(fv.h)); }},
        {"SystemFileReference", 4, "makeSelected()", INT, "", none(), [&] { return I(r.h->makeSelected()); }},
        {"SystemFileReferenceList", 1, "fileVersions()", SEQ, "FileVersion", none(), [&] { return Q(rl.h->fileVersions()); }},
        {"SystemFileReferenceList", 2, "find(String name, String type)", HND, "SystemFileReference", S("n") + S("t"), [&] { return H(rl.h->find("n", "t")); }},
    });
}

// findFile() and createFile() come in pairs, one by name and one by item. The item form sends an
// identity where the other sends texts: createFile() at index 8 expects name, item type, scope
// phase, file type and file class, while index 9 expects the item's identity, scope phase, file
// type and file class.
TEST_F(SystemTablesTest, SystemsAndSystemLists) {
    auto s = target<System>("System");
    auto sl = target<SystemList>("SystemList");
    auto vl = target<SystemVersionList>("SystemVersionList");
    // An enumeration travels as a plain integer, so the 3 given here is the N(3) that closes both
    // createFile() rows. It differs from the scope phases 1 and 0 used in the same rows, so a stub
    // that exchanged the two integers would fail the comparison.
    File::FileClass const cls3 = en<File::FileClass>(3);
    // Indices start again at 1 for each class, so a row is identified by class and index together.
    // systemVersions() is index 1 without an argument and 5 with a configuration, and the second
    // is also recognised by the configuration's identity in its bytes.
    run({
        {"System", 1, "systemVersions()", SEQ, "SystemVersion", none(), [&] { return Q(s.h->systemVersions()); }},
        {"System", 2, "files()", SEQ, "File", none(), [&] { return Q(s.h->files()); }},
        {"System", 3, "groups()", SEQ, "Group", none(), [&] { return Q(s.h->groups()); }},
        {"System", 4, "savedGroups()", SEQ, "SavedGroup", none(), [&] { return Q(s.h->savedGroups()); }},
        {"System", 5, "systemVersions(Config const & config)", SEQ, "SystemVersion", cfg.id(), [&] { return Q(s.h->systemVersions(cfg.h)); }},
        {"System", 6, "findFile(String const & name, FileType const & type)", HND, "File", S("n") + S("t"), [&] { return H(s.h->findFile(String("n"), FileType("t"))); }},
        {"System", 7, "findFile(Item const & item, FileType const & type)", HND, "File", item.id() + S("t"), [&] { return H(s.h->findFile(item.h, FileType("t"))); }},
        {"System", 8, "createFile(String const & name, ItemType const & itemType, int scopePhase, FileType const & type, File::FileClass fileClass)", HND, "File", S("n") + S("it") + N(1) + S("t") + N(3), [&] { return H(s.h->createFile(String("n"), ItemType("it"), 1, FileType("t"), cls3)); }},
        {"System", 9, "createFile(Item const & item, int scopePhase, FileType const & type, File::FileClass fileClass)", HND, "File", item.id() + N(0) + S("t") + N(3), [&] { return H(s.h->createFile(item.h, 0, FileType("t"), cls3)); }},
        {"System", 10, "selectedVersion(ConfigVersion const & context)", HND, "SystemVersion", cv.id(), [&] { return H(s.h->selectedVersion(cv.h)); }},
        {"System", 11, "findGroup(String const & name)", HND, "Group", S("g"), [&] { return H(s.h->findGroup("g")); }},
        {"System", 12, "createGroup(String const & name)", HND, "Group", S("g"), [&] { return H(s.h->createGroup("g")); }},
        {"System", 13, "findSavedGroup(String const & name)", HND, "SavedGroup", S("g"), [&] { return H(s.h->findSavedGroup("g")); }},
        {"System", 14, "removeSavedGroup(SavedGroup const & savedGroup)", INT, "", sg.id(), [&] { return I(s.h->removeSavedGroup(sg.h)); }},
        {"SystemList", 1, "find(String const & name, SystemType const & type)", HND, "System", S("") + S("st"), [&] { return H(sl.h->find(String(""), SystemType("st"))); }},
        {"SystemList", 2, "find(Item const & item, SystemType const & type)", HND, "System", item.id() + S("st"), [&] { return H(sl.h->find(item.h, SystemType("st"))); }},
        {"SystemVersionList", 1, "find(Config const & config, VersionNumber const & nr)", HND, "SystemVersion", cfg.id() + S(""), [&] { return H(vl.h->find(cfg.h, VersionNumber())); }},
    });
}

// The rows run from index 1 to 70 in order, which makes a gap or a double easy to see when one is
// added. Names repeat often: copy() stands at 32, 36, 40, 58, 60 and 69, each time with other
// parameter types, so a changed parameter type can silently move a call to a different remote
// method.
TEST_F(SystemTablesTest, SystemVersionTable) {
    auto t = target<SystemVersion>("SystemVersion");
    // p is a bare pointer taken from the handle in t. The rows call through it, so t has to remain
    // in scope for as long as p is used.
    SystemVersion_proxy *p = t.h._proxy();
    // Matches the N(4) in both createFileVersion() rows. There the file class is not the last
    // argument: the configuration version's identity follows it, so index 21 expects name, item
    // type, 1, file type, 4 and then that identity.
    File::FileClass const cls4 = en<File::FileClass>(4);
    // Matches the N(2) that selectStub() at index 25 and select() at index 57 send after the
    // version's identity.
    LinkObject::LinkStatus const st = en<LinkObject::LinkStatus>(2);
    // The name and type pair that many rows begin with or consist of. It serves parameters
    // declared as FileType as well as those declared as String, because both are expected as the
    // same text bytes. Rows with further arguments append to it, as index 30 does with a file and
    // a configuration version.
    Bytes const nt = S("n") + S("t");
    // Index 58 takes two configuration versions in a row, the source context and the target
    // context. The call passes cv and cv2 so that a stub exchanging them sends the identities in
    // the wrong order and fails; one object used twice would hide that. Index 22 sends a scope
    // phase of -1, which covers a negative integer between an identity and a text.
    run({
        {"SystemVersion", 1, "phaseVersions()", SEQ, "PhaseVersion", none(), [&] { return Q(p->phaseVersions()); }},
        {"SystemVersion", 2, "phaseVersionLinks()", SEQ, "PhaseSystemLink", none(), [&] { return Q(p->phaseVersionLinks()); }},
        {"SystemVersion", 3, "localFileVersions()", SEQ, "FileVersion", none(), [&] { return Q(p->localFileVersions()); }},
        {"SystemVersion", 4, "fileVersionLinks()", SEQ, "SystemFileLink", none(), [&] { return Q(p->fileVersionLinks()); }},
        {"SystemVersion", 5, "fileVersionReferences()", SEQ, "SystemFileReference", none(), [&] { return Q(p->fileVersionReferences()); }},
        {"SystemVersion", 6, "externalLinks()", SEQ, "ExternalLink", none(), [&] { return Q(p->externalLinks()); }},
        {"SystemVersion", 7, "groupVersions()", SEQ, "GroupVersion", none(), [&] { return Q(p->groupVersions()); }},
        {"SystemVersion", 8, "groupVersionLinks()", SEQ, "SystemGroupLink", none(), [&] { return Q(p->groupVersionLinks()); }},
        {"SystemVersion", 9, "corporateGroupVersionLinks()", SEQ, "SystemCorporateLink", none(), [&] { return Q(p->corporateGroupVersionLinks()); }},
        {"SystemVersion", 10, "propertyReferences()", SEQ, "PropertyReference", none(), [&] { return Q(p->propertyReferences()); }},
        {"SystemVersion", 11, "derivedSystemVersions()", SEQ, "SystemVersion", none(), [&] { return Q(p->derivedSystemVersions()); }},
        {"SystemVersion", 12, "copyStub(SystemVersion const & other, ConfigVersion const & configTo)", INT, "", sv.id() + cv.id(), [&] { return I(p->copyStub(sv.h, cv.h)); }},
        {"SystemVersion", 13, "freezeStub(String const & comments)", INT, "", S("c"), [&] { return I(p->freezeStub("c")); }},
        {"SystemVersion", 14, "findFileVersion(File const & file)", HND, "FileVersion", file.id(), [&] { return H(p->findFileVersion(file.h)); }},
        {"SystemVersion", 15, "findFileVersion(String const & name, FileType const & type)", HND, "FileVersion", nt, [&] { return H(p->findFileVersion(String("n"), FileType("t"))); }},
        {"SystemVersion", 16, "findFileVersion(Item const & item, FileType const & type)", HND, "FileVersion", item.id() + S("t"), [&] { return H(p->findFileVersion(item.h, FileType("t"))); }},
        {"SystemVersion", 17, "findFileVersionLink(FileVersion const & version)", HND, "SystemFileLink", fv.id(), [&] { return H(p->findFileVersionLink(fv.h)); }},
        {"SystemVersion", 18, "findFileVersionLink(File const & file)", HND, "SystemFileLink", file.id(), [&] { return H(p->findFileVersionLink(file.h)); }},
        {"SystemVersion", 19, "findFileVersionLink(String const & name, FileType const & type)", HND, "SystemFileLink", nt, [&] { return H(p->findFileVersionLink(String("n"), FileType("t"))); }},
        {"SystemVersion", 20, "findFileVersionLink(Item const & item, FileType const & type)", HND, "SystemFileLink", item.id() + S("t"), [&] { return H(p->findFileVersionLink(item.h, FileType("t"))); }},
        {"SystemVersion", 21, "createFileVersion(String const & name, ItemType const & itemType, int scopePhase, FileType const & type, File::FileClass fileClass, ConfigVersion const & configVersion)", HND, "FileVersion", S("n") + S("it") + N(1) + S("t") + N(4) + cv.id(), [&] { return H(p->createFileVersion(String("n"), ItemType("it"), 1, FileType("t"), cls4, cv.h)); }},
        {"SystemVersion", 22, "createFileVersion(Item const & item, int scopePhase, FileType const & type, File::FileClass fileClass, ConfigVersion const & configVersion)", HND, "FileVersion", item.id() + N(-1) + S("t") + N(4) + cv.id(), [&] { return H(p->createFileVersion(item.h, -1, FileType("t"), cls4, cv.h)); }},
        {"SystemVersion", 23, "deriveStub(FileVersion const & version, ConfigVersion const & configVersion)", HND, "FileVersion", fv.id() + cv.id(), [&] { return H(p->deriveStub(fv.h, cv.h)); }},
        {"SystemVersion", 24, "copyStub(FileVersion const & version, ConfigVersion const & configVersion)", HND, "FileVersion", fv.id() + cv.id(), [&] { return H(p->copyStub(fv.h, cv.h)); }},
        {"SystemVersion", 25, "selectStub(FileVersion const & version, LinkObject::LinkStatus status)", INT, "", fv.id() + N(2), [&] { return I(p->selectStub(fv.h, st)); }},
        {"SystemVersion", 26, "deselectStub(FileVersion const & version)", INT, "", fv.id(), [&] { return I(p->deselectStub(fv.h)); }},
        {"SystemVersion", 27, "removeStub(FileVersion const & version)", INT, "", fv.id(), [&] { return I(p->removeStub(fv.h)); }},
        {"SystemVersion", 28, "referredFileVersions()", SEQ, "FileVersion", none(), [&] { return Q(p->referredFileVersions()); }},
        {"SystemVersion", 29, "allFileVersions()", SEQ, "FileVersion", none(), [&] { return Q(p->allFileVersions()); }},
        {"SystemVersion", 30, "createSelectedFileReference(String const & name, String const & type, File const & refFile, ConfigVersion const & refConfigVersion)", HND, "SystemFileReference", nt + file.id() + cv.id(), [&] { return H(p->createSelectedFileReference("n", "t", file.h, cv.h)); }},
        {"SystemVersion", 31, "createFixedFileReference(String const & name, String const & type, FileVersion const & refFileVersion, ConfigVersion const & refConfigVersion)", HND, "SystemFileReference", nt + fv.id() + cv.id(), [&] { return H(p->createFixedFileReference("n", "t", fv.h, cv.h)); }},
        {"SystemVersion", 32, "copy(SystemFileReference const & reference)", HND, "SystemFileReference", ref.id(), [&] { return H(p->copy(ref.h)); }},
        {"SystemVersion", 33, "findFileReference(String const & name, String const & type)", HND, "SystemFileReference", nt, [&] { return H(p->findFileReference("n", "t")); }},
        {"SystemVersion", 34, "remove(SystemFileReference const & reference)", INT, "", ref.id(), [&] { return I(p->remove(ref.h)); }},
        {"SystemVersion", 35, "createExternalLink(String const & name, String const & type, PathName const & path)", HND, "ExternalLink", nt + peer::xdrPath("C:\\x", "b", "e"), [&] { return H(p->createExternalLink("n", "t", PathName(Location("C:\\x"), "b", "e"))); }},
        {"SystemVersion", 36, "copy(ExternalLink const & link)", HND, "ExternalLink", link.id(), [&] { return H(p->copy(link.h)); }},
        {"SystemVersion", 37, "findExternalLink(String const & name, String const & type)", HND, "ExternalLink", nt, [&] { return H(p->findExternalLink("n", "t")); }},
        {"SystemVersion", 38, "remove(ExternalLink const & link)", INT, "", link.id(), [&] { return I(p->remove(link.h)); }},
        {"SystemVersion", 39, "moveDefinition(WorkItem const & def, ConfigVersion const & context, SystemVersion const & newKeeper)", INT, "", wi.id() + cv.id() + sv.id(), [&] { return I(p->moveDefinition(wi.h, cv.h, sv.h)); }},
        {"SystemVersion", 40, "copy(CustomFileVersion const & version)", HND, "CustomFileVersion", cfv.id(), [&] { return H(p->copy(cfv.h)); }},
        {"SystemVersion", 41, "derive(CustomFileVersion const & version)", HND, "CustomFileVersion", cfv.id(), [&] { return H(p->derive(cfv.h)); }},
        {"SystemVersion", 42, "select(CustomFileVersion const & version)", INT, "", cfv.id(), [&] { return I(p->select(cfv.h)); }},
        {"SystemVersion", 43, "deselect(CustomFileVersion const & version)", INT, "", cfv.id(), [&] { return I(p->deselect(cfv.h)); }},
        {"SystemVersion", 44, "remove(CustomFileVersion const & version)", INT, "", cfv.id(), [&] { return I(p->remove(cfv.h)); }},
        {"SystemVersion", 45, "searchCustomFileVersion(String const & name, FileType const & type, ConfigVersion const & configVersion)", HND, "CustomFileVersion", nt + cv.id(), [&] { return H(p->searchCustomFileVersion("n", "t", cv.h)); }},
        {"SystemVersion", 46, "createCustomFileVersion(String const & name, FileType const & type)", HND, "CustomFileVersion", nt, [&] { return H(p->createCustomFileVersion("n", "t")); }},
        {"SystemVersion", 47, "findGroupVersion(Group const & group)", HND, "GroupVersion", grp.id(), [&] { return H(p->findGroupVersion(grp.h)); }},
        {"SystemVersion", 48, "findGroupVersion(String const & name)", HND, "GroupVersion", S("g"), [&] { return H(p->findGroupVersion(String("g"))); }},
        {"SystemVersion", 49, "findGroupVersionLink(String const & name)", HND, "SystemGroupLink", S("g"), [&] { return H(p->findGroupVersionLink(String("g"))); }},
        {"SystemVersion", 50, "findGroupVersionLink(GroupVersion const & version)", HND, "SystemGroupLink", gv.id(), [&] { return H(p->findGroupVersionLink(gv.h)); }},
        {"SystemVersion", 51, "findGroupVersionLink(Group const & group)", HND, "SystemGroupLink", grp.id(), [&] { return H(p->findGroupVersionLink(grp.h)); }},
        {"SystemVersion", 52, "createGroupVersion(String const & name)", HND, "GroupVersion", S("g"), [&] { return H(p->createGroupVersion("g")); }},
        {"SystemVersion", 53, "derive(GroupVersion const & version, ConfigVersion const & configVersion)", HND, "GroupVersion", gv.id() + cv.id(), [&] { return H(p->derive(gv.h, cv.h)); }},
        {"SystemVersion", 54, "remove(GroupVersion const & version)", INT, "", gv.id(), [&] { return I(p->remove(gv.h)); }},
        {"SystemVersion", 55, "restore(SavedGroupVersion const & version)", INT, "", sgv.id(), [&] { return I(p->restore(sgv.h)); }},
        {"SystemVersion", 56, "deselect(GroupVersion const & groupVersion)", INT, "", gv.id(), [&] { return I(p->deselect(gv.h)); }},
        {"SystemVersion", 57, "select(GroupVersion const & version, LinkObject::LinkStatus status)", INT, "", gv.id() + N(2), [&] { return I(p->select(gv.h, st)); }},
        {"SystemVersion", 58, "copy(GroupVersion const & version, SystemVersion const & fromSv, ConfigVersion const & fromCtx, ConfigVersion const & toCtx, SystemVersion::GroupVersionCopyMode mode)", INT, "", gv.id() + sv.id() + cv.id() + cv2.id() + N(7), [&] { return I(p->copy(gv.h, sv.h, cv.h, cv2.h, en<SystemVersion::GroupVersionCopyMode>(7))); }},
        {"SystemVersion", 59, "filterResult(GroupFilter const & filter)", SEQ, "RepositoryObject", filter.id(), [&] { return Q(p->filterResult(filter.h)); }},
        {"SystemVersion", 60, "copy(SavedGroupVersion const & version, ConfigVersion const & ctx)", INT, "", sgv.id() + cv.id(), [&] { return I(p->copy(sgv.h, cv.h)); }},
        {"SystemVersion", 61, "reuse(CorporateGroupVersion const & version, ConfigVersion const & context)", INT, "", cgv.id() + cv.id(), [&] { return I(p->reuse(cgv.h, cv.h)); }},
        {"SystemVersion", 62, "unuse(CorporateGroupVersion const & version)", INT, "", cgv.id(), [&] { return I(p->unuse(cgv.h)); }},
        {"SystemVersion", 63, "reused()", SEQ, "CorporateGroupVersion", none(), [&] { return Q(p->reused()); }},
        {"SystemVersion", 64, "reusedIn(FileVersion const & version)", SEQ, "CorporateGroupVersion", fv.id(), [&] { return Q(p->reusedIn(fv.h)); }},
        {"SystemVersion", 65, "initialScope()", SCOPE, "", none(), [&] { return I(p->initialScope()); }},
        {"SystemVersion", 66, "createItemPropRef(String const & name, String const & type, Versionable const & object, Item const & item)", HND, "ItemPropertyReference", nt + vbl.id() + item.id(), [&] { return H(p->createItemPropRef("n", "t", vbl.h, item.h)); }},
        {"SystemVersion", 67, "createFilePropRef(String const & name, String const & type, File const & file)", HND, "FilePropertyReference", nt + file.id(), [&] { return H(p->createFilePropRef("n", "t", file.h)); }},
        {"SystemVersion", 68, "remove(PropertyReference const & obj)", INT, "", pref.id(), [&] { return I(p->remove(pref.h)); }},
        {"SystemVersion", 69, "copy(PropertyReference const & obj)", HND, "PropertyReference", pref.id(), [&] { return H(p->copy(pref.h)); }},
        {"SystemVersion", 70, "findPropertyReference(String const & name, String const & type)", HND, "PropertyReference", nt, [&] { return H(p->findPropertyReference("n", "t")); }},
    });
}

namespace {

// The own sections of the list and link classes: the sequence where each
// class reads it, the holder and the rest in their places.
template <class Proxy>
void checkHolders(Proxy *p, Refs const &r) {
    // A template because the link, list and reference proxies are passed in as their own classes;
    // it needs nothing from them but these three accessors. EXPECT_EQ lets the later checks run
    // after a mismatch, and several failing together point to a section read from the wrong
    // offset, not to one bad accessor.
    EXPECT_EQ(obid(r.systemVersion), idOf(p->systemVersion()));
    EXPECT_EQ(obid(r.system), idOf(p->system()));
    EXPECT_EQ(obid(r.project), idOf(p->project()));
}

// The image of a link up to its own section. The LinkObject part comes after the controlled chain
// because base sections precede derived ones. Its 2 is the status that the SystemFileLink case
// reads back through linkStatus().
std::vector<Section> linkChain(char const *name) { return controlledChain(name) + std::vector<Section>{sec("LinkObject", N(2))}; }
// The image of a list: controlled chain, list section, then whatever the class adds, base before
// derived. For SystemFileLinkList more holds LinkList and then the class's own section, while
// SystemCorporateLinkList passes its own section alone because it has no LinkList base section.
std::vector<Section> listChain(char const *name, std::vector<Section> more = {}) {
    return controlledChain(name) + std::vector<Section>{listSection()} + more;
}

}  // namespace

// Each case gives a class, the sections of its image and a check that opens a handle on the
// identity and reads the fields. The order of the sections and of the bytes within one is the
// order in which the proxy decodes them, so moving a field here without changing the class makes
// the later fields come out wrong as well.
TEST_F(SystemTablesTest, ImagesWithEveryBaseSection) {
    // One set of identities serves both sides: its bytes go into the images, and the checks, which
    // capture it by reference, compare the decoded handles with the same fields. Expected values
    // therefore never need to be written twice.
    Refs const r;
    // The closing part shared by several own sections: system version, system, project, in the
    // order checkHolders() checks them. Classes that store these in another order spell the bytes
    // out instead of using this value.
    Bytes const tail = r.systemVersion.bytes() + r.system.bytes() + r.project.bytes();
    // The first case has two sections after the list part, since GroupVersionList derives from
    // VersionList, whose versionable is read before the group version sequence.
    runImages({
        {"GroupVersionList", listChain("gvl", {sec("VersionList", r.versionable.bytes()), sec("GroupVersionList", peer::bareHandles({}) + r.group.bytes() + r.system.bytes() + r.project.bytes())}),
         [&](OBID const &id) {
             GroupVersionList h(id);
             // The sequence was written empty, and three identities follow it. Reading those
             // correctly shows that an empty sequence uses up its own bytes and no more; taking
             // too many or too few would shift group, system and project.
             EXPECT_EQ(0, h->groupVersions().length());
             EXPECT_EQ(obid(r.group), idOf(h->group()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"GroupFileLink", rootChain("gfl") + std::vector<Section>{sec("GroupFileLink", r.groupVersion.bytes() + r.file.bytes() + r.system.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             // This image starts from rootChain() and not controlledChain(), so the class's own
             // section follows the root sections directly. The four identities are read in the
             // order in which they are checked.
             GroupFileLink h(id);
             EXPECT_EQ(obid(r.groupVersion), idOf(h->groupVersion()));
             EXPECT_EQ(obid(r.file), idOf(h->file()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"GroupGroupLink", rootChain("ggl") + std::vector<Section>{sec("GroupGroupLink", r.groupVersion.bytes() + r.group.bytes() + r.system.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             GroupGroupLink h(id);
             EXPECT_EQ(obid(r.groupVersion), idOf(h->groupVersion()));
             // The accessor is called subgroup(), but the value comes from the second identity of
             // the section, which the image fills from r.group. The first one is the group version
             // that holds the link.
             EXPECT_EQ(obid(r.group), idOf(h->subgroup()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"GroupFilter", rootChain("gf") + std::vector<Section>{sec("GroupFilter", N(-5) + S("np") + S("tp") + S("pn") + S("pp") + r.groupVersion.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             // The section mixes an integer, four texts and two identities. The negative number
             // shows that the sign survives decoding, and the four texts all differ, so two
             // exchanged patterns cannot pass.
             GroupFilter h(id);
             EXPECT_EQ(-5, h->filterType());
             EXPECT_EQ(String("np"), h->namePattern());
             EXPECT_EQ(String("tp"), h->typePattern());
             EXPECT_EQ(String("pn"), h->propName());
             EXPECT_EQ(String("pp"), h->propPattern());
             EXPECT_EQ(obid(r.groupVersion), idOf(h->groupVersion()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"GroupFileSelector", rootChain("gfs") + std::vector<Section>{sec("GroupFileSelector", S("it") + S("df") + r.groupVersion.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             GroupFileSelector h(id);
             EXPECT_EQ(String("it"), h->itemType());
             // decompFlagsText() reads the text held in the image. It is distinct from
             // decompFlags(), which is a remote method, index 1 of this class in
             // GroupRulesAndSavedGroups.
             EXPECT_EQ(String("df"), h->decompFlagsText());
             EXPECT_EQ(obid(r.groupVersion), idOf(h->groupVersion()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"GroupItemSelector", rootChain("gis") + std::vector<Section>{sec("GroupItemSelector", S("ft") + S("it") + N(9) + r.groupVersion.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             GroupItemSelector h(id);
             EXPECT_EQ(String("ft"), h->fileType());
             EXPECT_EQ(String("it"), h->itemType());
             // The integer lies behind two texts of variable length, so reading 9 also shows that
             // both texts ended where they should. The test of failing reads cuts its image in the
             // middle of this same field.
             EXPECT_EQ(9, h->qualType());
             EXPECT_EQ(obid(r.groupVersion), idOf(h->groupVersion()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"SavedGroup", controlledChain("sg") + std::vector<Section>{sec("SavedGroup", S("saved") + r.corporateGroup.bytes() + r.group.bytes() + r.system.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             SavedGroup h(id);
             EXPECT_EQ(String("saved"), h->savedName());
             // The corporate group precedes the plain group in the section. Both are bare
             // identities on the wire, so an exchange of the two would show in these comparisons
             // and not as a decoding failure.
             EXPECT_EQ(obid(r.corporateGroup), idOf(h->corporateGroup()));
             EXPECT_EQ(obid(r.group), idOf(h->group()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        // The controlled-object part is an ordinary base here: its chain first, then the item keeper's.
        {"SavedGroupVersion",
         controlledChain("sgv") + std::vector<Section>{sec("ItemFinder"), sec("ItemKeeper"),
                                                       sec("SavedGroupVersion", N(11) + S("cm") + peer::xdrDate(777) + r.user.bytes() + r.savedGroup.bytes() + r.system.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             SavedGroupVersion h(id);
             // A section that alternates integer, text, date and identities. The date is written
             // as 777 and has to come back as seconds() 777, and the user after it shows that the
             // date took exactly its own bytes.
             EXPECT_EQ(11, h->serial());
             EXPECT_EQ(String("cm"), h->comment());
             EXPECT_EQ(777, h->savedAt().seconds());
             EXPECT_EQ(obid(r.user), idOf(h->savedBy()));
             EXPECT_EQ(obid(r.savedGroup), idOf(h->savedGroup()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             // The cached project is read through ownerProject() here. project() is the item
             // keeper's operation on this class and is tested through an ItemKeeper handle in
             // ItemKeeperSlotsReachTheClassesOwn.
             EXPECT_EQ(obid(r.project), idOf(h->ownerProject()));
         }},
        {"SavedGroupFileLink", rootChain("sgfl") + std::vector<Section>{sec("SavedGroupFileLink", r.version.bytes() + r.savedGroupVersion.bytes() + r.system.bytes() + r.project.bytes())},
         [&](OBID const &id) {
             SavedGroupFileLink h(id);
             // The file version comes first and the saved group version second, the reverse of
             // GroupFileLink, where the holding group version leads.
             EXPECT_EQ(obid(r.version), idOf(h->fileVersion()));
             EXPECT_EQ(obid(r.savedGroupVersion), idOf(h->savedGroupVersion()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             EXPECT_EQ(obid(r.project), idOf(h->project()));
         }},
        {"SystemFileLink", linkChain("sfl") + std::vector<Section>{sec("SystemFileLink", r.file.bytes() + r.version.bytes() + tail)},
         [&](OBID const &id) {
             SystemFileLink h(id);
             EXPECT_EQ(obid(r.file), idOf(h->file()));
             EXPECT_EQ(obid(r.version), idOf(h->fileVersion()));
             checkHolders(h._proxy(), r);
             // Opens a handle of the base type on the same identity and reads the base's own
             // field. The 2 comes from the LinkObject section that linkChain() adds, so this also
             // shows that the section was assigned to the right base.
             EXPECT_EQ(2, LinkObject(id)->linkStatus());
         }},
        {"SystemGroupLink", linkChain("sgl") + std::vector<Section>{sec("SystemGroupLink", r.group.bytes() + r.groupVersion.bytes() + tail)},
         [&](OBID const &id) {
             SystemGroupLink h(id);
             // Parent before version, as in SystemFileLink: first the group, then the group
             // version, then the shared tail.
             EXPECT_EQ(obid(r.group), idOf(h->group()));
             EXPECT_EQ(obid(r.groupVersion), idOf(h->groupVersion()));
             checkHolders(h._proxy(), r);
         }},
        {"SystemCorporateLink", controlledChain("scl") + std::vector<Section>{sec("SystemCorporateLink", r.corporateGroup.bytes() + r.corporateGroupVersion.bytes() + tail)},
         [&](OBID const &id) {
             // Unlike the file and group links, this image is built on controlledChain() without a
             // LinkObject section, so there is no link status to read here.
             SystemCorporateLink h(id);
             EXPECT_EQ(obid(r.corporateGroup), idOf(h->corporateGroup()));
             EXPECT_EQ(obid(r.corporateGroupVersion), idOf(h->corporateGroupVersion()));
             checkHolders(h._proxy(), r);
         }},
        // The file link list reads its sequence third and its project last.
        {"SystemFileLinkList", listChain("sfll", {sec("LinkList"), sec("SystemFileLinkList", r.system.bytes() + r.systemVersion.bytes() + peer::bareHandles({r.fileLink}) + r.project.bytes())}),
         [&](OBID const &id) {
             SystemFileLinkList h(id);
             // Here the sequence lies between the system version and the project. A wrong element
             // count would therefore damage the project while system and system version still
             // decode, which checkHolders() would report as a single mismatch.
             EXPECT_EQ(obids({r.fileLink}), idsOf(h->links()));
             checkHolders(h._proxy(), r);
         }},
        {"SystemGroupLinkList", listChain("sgll", {sec("LinkList"), sec("SystemGroupLinkList", peer::bareHandles({r.groupLink}) + tail)}),
         [&](OBID const &id) {
             SystemGroupLinkList h(id);
             // The sequence comes first in this section, before the tail, so the three holders are
             // right only if the sequence was read to its exact end.
             EXPECT_EQ(obids({r.groupLink}), idsOf(h->links()));
             checkHolders(h._proxy(), r);
         }},
        {"SystemCorporateLinkList", listChain("scll", {sec("SystemCorporateLinkList", peer::bareHandles({r.corporateLink}) + tail)}),
         [&](OBID const &id) {
             SystemCorporateLinkList h(id);
             // Same layout of the own section as the group link list, but the image has no
             // LinkList section ahead of it.
             EXPECT_EQ(obids({r.corporateLink}), idsOf(h->links()));
             checkHolders(h._proxy(), r);
         }},
        {"SystemFileReference",
         controlledChain("sfr") + std::vector<Section>{sec("SystemFileReference", N(1) + S("rn") + S("rt") + r.file.bytes() + r.system2.bytes() + r.configVersion.bytes() + tail)},
         [&](OBID const &id) {
             SystemFileReference h(id);
             EXPECT_EQ(1, h->refMode());
             EXPECT_EQ(String("rn"), h->refName());
             EXPECT_EQ(String("rt"), h->refType());
             EXPECT_EQ(obid(r.file), idOf(h->refFile()));
             // refSystem() is the system the reference points to, written from r.system2, and is
             // separate from system(), the holder in the tail written from r.system. Using two
             // identities keeps one accessor from passing with the other's value.
             EXPECT_EQ(obid(r.system2), idOf(h->refSystem()));
             EXPECT_EQ(obid(r.configVersion), idOf(h->refConfigVersion()));
             checkHolders(h._proxy(), r);
         }},
        {"SystemFileReferenceList", listChain("sfrl", {sec("SystemFileReferenceList", peer::bareHandles({r.fileRef}) + tail)}),
         [&](OBID const &id) {
             SystemFileReferenceList h(id);
             // The accessor is references() and not links(), and the image again goes straight
             // from the list section to the class's own section.
             EXPECT_EQ(obids({r.fileRef}), idsOf(h->references()));
             checkHolders(h._proxy(), r);
         }},
        // One controlled-object part under both bases.
        {"System",
         controlledChain("sys") + std::vector<Section>{sec("CustomLevel", r.customFiles.bytes()), sec("Versionable", r.versionList.bytes()),
                                                       sec("System", S("name") + S("type") + r.project.bytes() + r.phase.bytes() + r.item.bytes() + r.systemVersions.bytes() + r.fileList.bytes() + r.groupList.bytes())},
         [&](OBID const &id) {
             System h(id);
             // Two texts and then six identities. The last three are handles to list objects
             // (system versions, files, groups), each stored as one identity and not as a sequence
             // of elements.
             EXPECT_EQ(String("name"), h->systemName());
             EXPECT_EQ(String("type"), h->systemType());
             EXPECT_EQ(obid(r.project), idOf(h->project()));
             EXPECT_EQ(obid(r.phase), idOf(h->phase()));
             EXPECT_EQ(obid(r.item), idOf(h->item()));
             EXPECT_EQ(obid(r.systemVersions), idOf(h->systemVersionList()));
             EXPECT_EQ(obid(r.fileList), idOf(h->fileList()));
             EXPECT_EQ(obid(r.groupList), idOf(h->groupList()));
             // The two base parts are read through handles of the base types opened on the same
             // identity. Their sections stand between the single controlled chain and the System
             // section, so a proxy that expected the controlled chain once per base would misread
             // both.
             EXPECT_EQ(obid(r.customFiles), idOf(CustomLevel(id)->customFileList()));
             EXPECT_EQ(obid(r.versionList), idOf(Versionable(id)->versionList()));
         }},
        {"SystemList", listChain("sl", {sec("SystemList", r.phase.bytes() + peer::bareHandles({r.system, r.system2}))}),
         [&](OBID const &id) {
             SystemList h(id);
             EXPECT_EQ(obid(r.phase), idOf(h->phase()));
             // Two elements are used so that the order of the sequence is checked too. The phase
             // lies before the sequence in this section.
             EXPECT_EQ(obids({r.system, r.system2}), idsOf(h->systems()));
         }},
        {"SystemVersionList", listChain("svl", {sec("VersionList", r.versionable.bytes()), sec("SystemVersionList", r.project.bytes() + r.system.bytes() + peer::bareHandles({r.systemVersion2}))}),
         [&](OBID const &id) {
             SystemVersionList h(id);
             EXPECT_EQ(obid(r.project), idOf(h->project()));
             EXPECT_EQ(obid(r.system), idOf(h->system()));
             // listedVersions() reads the sequence decoded from the image. versions() on a
             // VersionList handle is a remote call instead, as the first row of
             // CallsThroughTheBases shows.
             EXPECT_EQ(obids({r.systemVersion2}), idsOf(h->listedVersions()));
         }},
        // The three real bases in order, the controlled-object part once; then the eleven attributes.
        {"SystemVersion",
         controlledChain("sv") + std::vector<Section>{sec("CustomLevelVersion", r.customLevel.bytes() + r.levelLinks.bytes()), sec("ItemFinder"), sec("ItemKeeper"),
                                                      versionSection(r.versionable),
                                                      sec("SystemVersion", r.project.bytes() + r.system.bytes() + r.config.bytes() + r.phase.bytes() + r.fileLinks.bytes() +
                                                                               r.fileRefs.bytes() + r.externalLinks.bytes() + r.groupLinks.bytes() + r.corporateLinks.bytes() +
                                                                               r.propertyRefs.bytes() + r.systemVersion2.bytes())},
         [&](OBID const &id) {
             SystemVersion h(id);
             // The accessors are called through the proxy pointer, which h keeps valid for the
             // whole check.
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
             // The last of the eleven identities. It is written from r.systemVersion2, so it can
             // be right only if the ten before it were each read once.
             EXPECT_EQ(obid(r.systemVersion2), idOf(p->relatedVersion()));
             // These three checks leave the derived type and go through two of its bases. The
             // comment text belongs to the Version part made by versionSection(), and reading it
             // shows that this section was decoded after the item keeper's and before the
             // SystemVersion one.
             EXPECT_EQ(obid(r.customLevel), idOf(CustomLevelVersion(id)->customLevel()));
             EXPECT_EQ(obid(r.versionable), idOf(Version(id)->versionable()));
             EXPECT_EQ(String("comment"), Version(id)->comment());
         }},
    });
}

// Through each base's handle: an inherited method goes out under the base's
// class and index on the derived object's identity; the five customization-
// file operations a system version took over go out as its own 40 to 44,
// in slot order, also through the customization-level version's handle.
TEST_F(SystemTablesTest, CallsThroughTheBases) {
    // One new identity for each derived class. The rows open handles of base types on them, so the
    // class name in an identity and the class in the request may differ, and that difference is
    // what the test is about.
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
    // Matches the N(1) in the two LinkObject rows, which set a status with status(st) on a file
    // link and on a group link.
    LinkObject::LinkStatus const st = en<LinkObject::LinkStatus>(1);
    // A row gives the class and index the request must carry, the target identity, the argument
    // bytes and the call. The request class is the one that declares the method, not the handle's
    // type: findNewChildRight() called through a LinkList handle still goes out as ControlledList
    // 3. For the system version, CustomLevelVersion 4 and 8 stay with the base, while copy()
    // through the same handle type becomes SystemVersion 40.
    runThrough({
        {"VersionList", 1, gvl, none(), [&] { VersionList(obid(gvl))->versions(); }},
        {"RepositoryObject", 1, gfl, S("r"), [&] { RepositoryObject(obid(gfl))->lockForWrite("r"); }},
        {"RepositoryObject", 1, ggl, S("r"), [&] { RepositoryObject(obid(ggl))->lockForWrite("r"); }},
        {"RepositoryObject", 1, gf, S("r"), [&] { RepositoryObject(obid(gf))->lockForWrite("r"); }},
        {"RepositoryObject", 1, gfs, S("r"), [&] { RepositoryObject(obid(gfs))->lockForWrite("r"); }},
        {"RepositoryObject", 1, gis, S("r"), [&] { RepositoryObject(obid(gis))->lockForWrite("r"); }},
        {"ControlledObject", 1, sgr, none(), [&] { ControlledObject(obid(sgr))->controlledClass(); }},
        {"ControlledObject", 1, sgvw, none(), [&] { ControlledObject(obid(sgvw))->controlledClass(); }},
        {"ItemKeeper", 1, sgvw, none(), [&] { ItemKeeper(obid(sgvw))->definedItems(); }},
        {"RepositoryObject", 1, sgfl, S("r"), [&] { RepositoryObject(obid(sgfl))->lockForWrite("r"); }},
        {"LinkObject", 1, sfl, N(1), [&] { LinkObject(obid(sfl))->status(st); }},
        {"LinkObject", 1, sgl, N(1), [&] { LinkObject(obid(sgl))->status(st); }},
        {"ControlledObject", 1, scl, none(), [&] { ControlledObject(obid(scl))->controlledClass(); }},
        {"ControlledList", 3, sfll, S("r"), [&] { LinkList(obid(sfll))->findNewChildRight("r"); }},
        {"ControlledList", 3, sgll, S("r"), [&] { LinkList(obid(sgll))->findNewChildRight("r"); }},
        {"ControlledList", 3, scll, S("r"), [&] { ControlledList(obid(scll))->findNewChildRight("r"); }},
        {"ControlledObject", 1, sfr, none(), [&] { ControlledObject(obid(sfr))->controlledClass(); }},
        {"ControlledList", 3, sfrl, S("r"), [&] { ControlledList(obid(sfrl))->findNewChildRight("r"); }},
        {"CustomLevel", 2, sys, S("n") + S("t"), [&] { CustomLevel(obid(sys))->findCustomFile("n", "t"); }},
        {"Versionable", 1, sys, none(), [&] { Versionable(obid(sys))->versions(); }},
        {"ControlledList", 3, sl, S("r"), [&] { ControlledList(obid(sl))->findNewChildRight("r"); }},
        {"VersionList", 1, svl, none(), [&] { VersionList(obid(svl))->versions(); }},
        {"CustomLevelVersion", 4, svw, S("n") + S("t"), [&] { CustomLevelVersion(obid(svw))->findCustomFileVersion(String("n"), FileType("t")); }},
        {"CustomLevelVersion", 8, svw, sv.id(), [&] { CustomLevelVersion(obid(svw))->copyCustomFileVersions(CustomLevelVersion(obid(sv.w))); }},
        {"SystemVersion", 40, svw, cfv.id(), [&] { CustomLevelVersion(obid(svw))->copy(cfv.h); }},
        {"SystemVersion", 41, svw, cfv.id(), [&] { CustomLevelVersion(obid(svw))->derive(cfv.h); }},
        {"SystemVersion", 42, svw, cfv.id(), [&] { CustomLevelVersion(obid(svw))->select(cfv.h); }},
        {"SystemVersion", 43, svw, cfv.id(), [&] { CustomLevelVersion(obid(svw))->deselect(cfv.h); }},
        {"SystemVersion", 44, svw, cfv.id(), [&] { CustomLevelVersion(obid(svw))->remove(cfv.h); }},
        {"ItemKeeper", 14, svw, none(), [&] { ItemKeeper(obid(svw))->removeUnusedDeclarations(); }},
        {"ItemFinder", 4, svw, item.id() + cv.id(), [&] { ItemFinder(obid(svw))->findDefinition(item.h, cv.h); }},
        {"Version", 4, svw, none(), [&] { Version(obid(svw))->unfreeze(); }},
        {"Version", 5, svw, none(), [&] { Version(obid(svw))->activate(); }},
        {"ControlledObject", 1, svw, none(), [&] { ControlledObject(obid(svw))->controlledClass(); }},
    });
    // No client half is installed in this test, so freeze() has nothing to hand the work to and
    // answers -1, whether called through Version or through SystemVersion.
    // ItemKeeperSlotsReachTheClassesOwn makes the same call through Version with a half installed
    // and gets a request sent.
    runHandWritten({
        {"freeze through Version", [&] { EXPECT_EQ(-1, Version(obid(svw))->freeze("c")); }},
        {"freeze through its own handle", [&] { EXPECT_EQ(-1, SystemVersion(obid(svw))->freeze("c")); }},
    });
}

namespace {

// A system version proxy whose own versions of the stubs count the calls
// that reach them: 28 and 29 are virtual and so taken over (override would
// not compile otherwise); 23 to 27 are plain, so a call through the
// proxy's base type still runs the stub and goes out.
class SystemVersionProbe : public SystemVersion_proxy {
public:
    // Takes the identity as the base proxy does, so the probe can stand for an object known to the
    // server.
    explicit SystemVersionProbe(OBID const &id) : SystemVersion_proxy(id) {}
    // Overriding works here because the base declares this method virtual. A call through
    // SystemVersion_proxy therefore ends in taken() and sends nothing.
    ORB_Sequence<FileVersion> referredFileVersions() override { return taken(); }
    ORB_Sequence<FileVersion> allFileVersions() override { return taken(); }
    // Same name and parameters as the base's stub but no override, so this hides it only for
    // callers that use the probe's own type. The comma expression counts the call, drops the empty
    // sequence that taken() returns and answers with a nil handle.
    FileVersion deriveStub(FileVersion const &, ConfigVersion const &) { return taken(), FileVersion(); }
    FileVersion copyStub(FileVersion const &, ConfigVersion const &) { return taken(), FileVersion(); }
    int selectStub(FileVersion const &, LinkObject::LinkStatus) { return taken(), 0; }
    int deselectStub(FileVersion const &) { return taken(), 0; }
    int removeStub(FileVersion const &) { return taken(), 0; }

    // Number of calls that ended in the probe instead of the base's stubs. The test reads it
    // before and after each call and compares the difference.
    int reached = 0;

private:
    // Counts one call and returns an empty sequence, which the two overrides can pass on directly.
    ORB_Sequence<FileVersion> taken() {
        ++reached;
        return ORB_Sequence<FileVersion>();
    }
};

// Replaces just the makeFixed() without an argument. Declaring that name also hides the overload
// with a file version from callers using the probe's type, so both overloads have to be called
// through a reference to the base. The returned count makes the first call answer 1.
class FileReferenceProbe : public SystemFileReference_proxy {
public:
    explicit FileReferenceProbe(OBID const &id) : SystemFileReference_proxy(id) {}
    int makeFixed() override { return ++reached; }
    int reached = 0;
};

}  // namespace

// Calls each stub through a base reference and tells the two outcomes apart by what changes:
// either the probe's counter rises and the server sees nothing, or the server receives the request
// and the counter stays.
TEST_F(SystemTablesTest, VirtualAndPlainStubs) {
    WireObid w = fresh("SystemVersion");
    // Created with new instead of being looked up by identity, so that the proxy really has the
    // probe's type. The handle held wraps it for the rest of the test, and there is no delete
    // here.
    SystemVersionProbe *probe = new SystemVersionProbe(obid(w));
    SystemVersion held(probe);
    // The static type decides the outcome for the plain stubs. Called on probe directly,
    // deriveStub() would be the probe's own version and nothing would go out.
    SystemVersion_proxy &base = *probe;
    struct {
        uint32_t index;  // 0: taken over, nothing sent
        std::function<void()> call;
    } const calls[] = {
        {0, [&] { base.referredFileVersions(); }},
        {0, [&] { base.allFileVersions(); }},
        {23, [&] { base.deriveStub(fv.h, cv.h); }},
        {24, [&] { base.copyStub(fv.h, cv.h); }},
        {25, [&] { base.selectStub(fv.h, en<LinkObject::LinkStatus>(0)); }},
        {26, [&] { base.deselectStub(fv.h); }},
        {27, [&] { base.removeStub(fv.h); }},
    };
    // Both counts are taken anew for each call, so the entries do not depend on their order. For
    // index 0 the server's count must stay and reached must rise by one; for index 23 the last
    // request must carry method 23 and reached must be unchanged.
    for (auto const &c : calls) {
        SCOPED_TRACE(c.index);
        size_t const before = server.calls().size();
        int const reached = probe->reached;
        c.call();
        // Zero can mark a call that was taken over because the remote methods in these tables are
        // numbered from 1.
        if (c.index == 0) {
            EXPECT_EQ(before, server.calls().size());
            EXPECT_EQ(reached + 1, probe->reached);
        } else {
            EXPECT_EQ(c.index, lastCall(before).method);
            EXPECT_EQ(reached, probe->reached);
        }
    }

    WireObid r = fresh("SystemFileReference");
    FileReferenceProbe *ref = new FileReferenceProbe(obid(r));
    SystemFileReference heldRef(ref);
    SystemFileReference_proxy &refBase = *ref;
    size_t const before = server.calls().size();
    // The counter starts at 0 and is raised before it is returned, so 1 means the override ran
    // once. The base's stub would have answered with a result from a server call.
    EXPECT_EQ(1, refBase.makeFixed());
    refBase.makeFixed(fv.h);
    // Only the overload without an argument was replaced, so the one with a version still runs the
    // base's stub and goes out under its index 3.
    EXPECT_EQ(3u, lastCall(before).method);
}

// Each row names the parameter given as nil, the result kind and the call. The name must match the
// one in the method's signature, such as configTo for copyStub() or newKeeper for
// moveDefinition(), so renaming a parameter means changing its row. Where a call has other handle
// parameters they are filled with real objects, which leaves one possible cause for the refusal.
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
    // As in SystemVersionTable, the bare pointer depends on the handle in held, which has to
    // outlive the rows.
    SystemVersion_proxy *p = held.h._proxy();
    LinkObject::LinkStatus const st = en<LinkObject::LinkStatus>(1);
    // The type of the nil handle still selects the overload: find(CorporateGroup()) and
    // find(CorporateGroupVersion()) are two stubs whose parameters are both called object. Several
    // rows put the nil handle last, such as toCtx, the fourth argument of copy(), so that a stub
    // checking just its first handle does not pass.
    runNil({
        {"version", INT, [&] { return I(f.h->match(FileVersion())); }},
        {"workItem", INT, [&] { return I(f.h->match(WorkItem())); }},
        {"systemVersion", SEQ, [&] { return Q(fs.h->process(wi.h, SystemVersion())); }},
        {"context", SEQ, [&] { return Q(is.h->process(fv.h, ConfigVersion())); }},
        {"sgv", INT, [&] { return I(s.h->removeVersion(SavedGroupVersion())); }},
        {"file", HND, [&] { return H(fl.h->find(File())); }},
        {"item", HND, [&] { return H(fl.h->find(Item(), FileType("t"))); }},
        {"group", HND, [&] { return H(gl.h->find(Group())); }},
        {"object", HND, [&] { return H(cl.h->find(CorporateGroup())); }},
        {"object", HND, [&] { return H(cl.h->find(CorporateGroupVersion())); }},
        {"version", INT, [&] { return I(r.h->makeFixed(FileVersion())); }},
        {"context", HND, [&] { return H(sy.h->selectedVersion(ConfigVersion())); }},
        {"savedGroup", INT, [&] { return I(sy.h->removeSavedGroup(SavedGroup())); }},
        {"item", HND, [&] { return H(sl.h->find(Item(), SystemType("st"))); }},
        {"config", HND, [&] { return H(vl.h->find(Config(), VersionNumber("1"))); }},
        {"file", HND, [&] { return H(p->findFileVersion(File())); }},
        {"configTo", INT, [&] { return I(p->copyStub(sv.h, ConfigVersion())); }},
        {"configVersion", HND, [&] { return H(p->createFileVersion(item.h, 0, FileType("t"), en<File::FileClass>(1), ConfigVersion())); }},
        {"version", INT, [&] { return I(p->selectStub(FileVersion(), st)); }},
        {"refConfigVersion", HND, [&] { return H(p->createFixedFileReference("n", "t", fv.h, ConfigVersion())); }},
        {"newKeeper", INT, [&] { return I(p->moveDefinition(wi.h, cv.h, SystemVersion())); }},
        {"version", HND, [&] { return H(p->copy(CustomFileVersion())); }},
        {"toCtx", INT, [&] { return I(p->copy(gv.h, sv.h, cv.h, ConfigVersion(), en<SystemVersion::GroupVersionCopyMode>(0))); }},
        {"ctx", INT, [&] { return I(p->copy(sgv.h, ConfigVersion())); }},
        {"obj", HND, [&] { return H(p->copy(PropertyReference())); }},
        {"item", HND, [&] { return H(p->createItemPropRef("n", "t", vbl.h, Item())); }},
    });
}

// Each image breaks off inside an integer that holds an enumeration. An XDR integer takes four
// bytes, so two or three bytes cannot satisfy the read, and the field has to keep the 0 it was
// given at construction, not a value assembled from the bytes that were there.
TEST_F(SystemTablesTest, EnumerationsLeftAtTheirPresetWhenTheirReadFails) {
    // The two 0xff bytes are all that GroupFilter's own section contains. If a partial read were
    // stored, filterType() would not be 0, which a cut made of zero bytes could not show.
    runUnloaded({
        {"GroupFilter", rootChain("f") + std::vector<Section>{sec("GroupFilter", Bytes{0xff, 0xff})},
         [](OBID const &id) {
             GroupFilter h(id);
             EXPECT_EQ(0, h->filterType());
             // Fields behind the failed one are not filled either: the name pattern follows the
             // filter type in the section and stays empty.
             EXPECT_EQ(String(""), h->namePattern());
         }},
        {"GroupItemSelector", rootChain("s") + std::vector<Section>{sec("GroupItemSelector", S("ft") + S("it") + Bytes{0, 0, 1})},
         [](OBID const &id) {
             GroupItemSelector h(id);
             // Both texts ahead of the enumeration are complete, so the read fails at the third
             // field. The bytes 0, 0, 1 would leave a trace if they were stored, and the group
             // version after them has to remain nil.
             EXPECT_EQ(0, h->qualType());
             EXPECT_TRUE(h->groupVersion().isNil());
         }},
        {"SystemFileReference", controlledChain("r") + std::vector<Section>{sec("SystemFileReference", Bytes{0, 0})},
         [](OBID const &id) {
             SystemFileReference h(id);
             // Here the cut falls in the first field of the own section, after a complete
             // controlled chain. The reference name behind it keeps its empty preset.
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
    // Registers this one object as client half of two proxy classes. The registration is a static
    // call on the class, so it affects each proxy of that class and not a single object.
    Halves() {
        SystemVersion_proxy::_installClient(this);
        Diagram_proxy::_installClient(this);
    }
    // Takes both registrations back, since the proxy classes would otherwise keep a pointer to a
    // destroyed object. It also restores the state the other tests need, such as the -1 that
    // freeze() answers without a client half.
    ~Halves() override {
        SystemVersion_proxy::_installClient(nullptr);
        Diagram_proxy::_installClient(nullptr);
    }
    // Answers from the diagram's cached field. The test can therefore recognise the value it put
    // into the FileVersion section of the image.
    Project project(Diagram_proxy &self) override { return self.fileProject(); }
    // Passes the text on to the stub, so a call that reaches this half becomes visible at the
    // server as SystemVersion method 13.
    int freeze(SystemVersion_proxy &self, String const &comments) override { return self.freezeStub(comments); }
    // This and the members below complete the system version's client interface. They give a fixed
    // failure value or an empty result and send nothing.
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
    // Has to live until the last call of the test, because freeze() and the diagram's project()
    // run through it. Its destructor then removes it from both classes, also when an assertion
    // ends the test early.
    Halves halves;
    Refs const r;
    WireObid const v = fresh("SystemVersion"), s = fresh("SavedGroupVersion"), d = fresh("Diagram");
    // Filler for the SystemVersion section, which holds eleven identities. The project comes
    // first, these nine default identities follow, and the image adds one more for the related
    // version: 1 + 9 + 1 = 11. One too few would end the read before the section is complete.
    Bytes lists;
    for (int i = 0; i < 9; ++i)
        lists = lists + WireObid().bytes();
    // The project is the one field of the own section with a real identity, because it is what the
    // test reads back. The base sections must still be present and in order, or the own section
    // would be decoded from the wrong place.
    server.put(v, controlledChain("v") + std::vector<Section>{sec("CustomLevelVersion", WireObid().bytes() + WireObid().bytes()), sec("ItemFinder"),
                                                              sec("ItemKeeper"), versionSection(), sec("SystemVersion", r.project.bytes() + lists + WireObid().bytes())});
    server.put(s, controlledChain("s") + std::vector<Section>{sec("ItemFinder"), sec("ItemKeeper"),
                                                              sec("SavedGroupVersion", N(1) + S("c") + peer::xdrDate(0) + r.user.bytes() + r.savedGroup.bytes() + r.system.bytes() + r.project.bytes())});
    // A diagram gets its project from the FileVersion section, where it follows an integer. The
    // item finder and item keeper sections come after the file version part here, and the Diagram
    // section itself carries no bytes.
    server.put(d, controlledChain("d") + std::vector<Section>{versionSection(),
                                                              sec("FileVersion", N(0) + r.project.bytes() + r.system.bytes() + r.file.bytes() + r.config.bytes() + r.phase.bytes() + r.version.bytes()),
                                                              sec("ItemFinder"), sec("ItemKeeper"), sec("Diagram")});
    // The same statement runs for three unrelated classes. Opening the handle as ItemKeeper forces
    // the call through the base's slot, and the trace names the class that failed.
    for (WireObid const &w : {v, s, d}) {
        SCOPED_TRACE(w.className);
        EXPECT_EQ(obid(r.project), idOf(ItemKeeper(obid(w))->project()));
    }
    // Loading the three images and asking for the projects must not have reported a message, which
    // a section of the wrong length or order could cause without disturbing the project itself.
    EXPECT_EQ(0, messageCount());

    // Taken after the loop, so that lastCall() looks at what freeze() sends and not at anything
    // sent earlier.
    size_t const before = server.calls().size();
    // The call passes from the Version handle to the system version's own freeze(), on to
    // Halves::freeze() and from there to freezeStub(). Had it stayed with the version base, the
    // request would not name the class SystemVersion.
    Version(obid(v))->freeze("why");
    peer::OrbRequest const sent = lastCall(before);
    EXPECT_EQ("SystemVersion", sent.className);
    // 13 is the index of freezeStub() in SystemVersionTable, and its one argument is the text
    // given to freeze().
    EXPECT_EQ(13u, sent.method);
    EXPECT_EQ(S("why"), sent.argumentData());
}

namespace {

// What the proxy's own cast answers for a base type: the one part of that
// type, found by the compiler's own conversion.
template <class Base, class Proxy>
void expectCast(Proxy *p) {
    // Adds the base type to failure messages, since many casts are checked in a row by the same
    // line of code.
    SCOPED_TRACE(typeid(Base).name());
    // With several bases, a base part may lie at another address than the whole proxy. The pointer
    // is therefore converted to Base first and to void * after that; going straight to void *
    // would give the start of the proxy. The inner cast compiles only if Base occurs once in the
    // proxy or is shared, so a base that became duplicated would stop the build here.
    EXPECT_EQ(static_cast<void *>(static_cast<Base *>(p)), p->_castTo(typeid(Base)));
}

// Takes its return type from the handle's own _proxy(), so the pointer keeps the exact proxy class
// that the static casts in expectCast() start from.
template <class Handle>
auto proxyOf(Handle const &h) -> decltype(h._proxy()) {
    return h._proxy();
}

}  // namespace

// The proxies with several real bases answer every base type with its one
// part, the parts shared by several bases included, and nothing else.
TEST_F(SystemTablesTest, CastsOfTheProxiesWithSeveralBases) {
    // These handles own the scope for the whole test, while each block below works with a bare
    // proxy pointer taken from one of them.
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
        // Diagram also derives from the file version part, as the next block shows, but it is a
        // sibling and not a base. A cast that matched on a common ancestor would wrongly answer
        // here.
        EXPECT_EQ(nullptr, p->_castTo(typeid(Diagram_proxy)));
    }
    {
        Diagram_proxy *p = proxyOf(d.h);
        expectCast<FileVersion_proxy>(p);
        expectCast<ItemKeeper_proxy>(p);
        expectCast<ItemFinder_proxy>(p);
        expectCast<ControlledObject_proxy>(p);
        expectCast<ORB_proxy>(p);
        // The counterpart of the first block: the remote file part belongs to the external file
        // version and not to the diagram.
        EXPECT_EQ(nullptr, p->_castTo(typeid(RemoteFile_proxy)));
    }
    {
        // The controlled-object part is reached here through the customization-level version as
        // well as through Version, and both ways must lead to the same address.
        SystemVersion_proxy *p = proxyOf(v.h);
        expectCast<CustomLevelVersion_proxy>(p);
        expectCast<ItemKeeper_proxy>(p);
        expectCast<ItemFinder_proxy>(p);
        expectCast<Version_proxy>(p);
        expectCast<ControlledObject_proxy>(p);
        expectCast<PropertyObject_proxy>(p);
        expectCast<ORB_proxy>(p);
        // An unrelated version class must give a null pointer, even though it is a type the stubs
        // of this proxy work with.
        EXPECT_EQ(nullptr, p->_castTo(typeid(GroupVersion_proxy)));
    }
    {
        SavedGroupVersion_proxy *p = proxyOf(s.h);
        expectCast<ControlledObject_proxy>(p);
        expectCast<ItemKeeper_proxy>(p);
        expectCast<ItemFinder_proxy>(p);
        expectCast<ORB_proxy>(p);
        // Despite its name, a saved group version has no Version part. Its bases are the
        // controlled object and the item keeper, which agrees with the sections of its image.
        EXPECT_EQ(nullptr, p->_castTo(typeid(Version_proxy)));
    }
    {
        System_proxy *p = proxyOf(y.h);
        expectCast<CustomLevel_proxy>(p);
        expectCast<Versionable_proxy>(p);
        expectCast<ControlledObject_proxy>(p);
        expectCast<ORB_proxy>(p);
        // A system and its version are separate classes, so asking the one for the other must give
        // null. The bases of System are the customization level and the versionable, over one
        // controlled-object part.
        EXPECT_EQ(nullptr, p->_castTo(typeid(SystemVersion_proxy)));
    }
}
