/*
 * Checks typed client handles against a scripted repository server, down to the bytes of requests
 * and images. Each test makes fresh identities and wraps them in handles through obid(). It then
 * either hands a table of rows to a runner such as runCalls or runThrough, or puts packed images
 * on the server and reads attributes back. A row pairs what is expected on the wire, or the
 * expected failure, with a lambda that makes the call. Replies and images must be in place before
 * the call that needs them, because the server and the message handler are shared by all the steps
 * of a test.
 */
#include "tests/model/repofixture.h"

#include "base/pathname.h"
#include "base/versionnum.h"
#include "tests/support/datapeer.h"
#include "tests/support/scratchdir.h"

// The customization levels and files, the corporate and the projects
// against the repository test server: every remote method's request and
// decoded result, failure values, the nil rules of handle parameters,
// calls through each base (the replaced and the inherited slots), packed
// images of the three-base levels, and a customization file's download.

using namespace repo;

namespace {

// Adds nothing to RepoTest; it only gives these tests a suite name of their own.
class LevelsTest : public RepoTest {};

// Joins the sections of the base chain and those of the class itself, chain first. It is a
// function because a braced list can be passed as a parameter but cannot be an operand of +, so
// callers can write the extra sections inline. Where a section has to come before the chain, as
// RemoteFile does, the callers join the vectors themselves.
std::vector<Section> sections(std::vector<Section> const &chain, std::vector<Section> const &more) {
    return chain + more;
}

}  // namespace

// Covers the classes around a level: CustomLevel, CustomLevelVersion, LevelCustomFileLink and its
// list. Overloads that share a C++ name have separate method numbers, so each overload needs its
// own row. The link finder, for example, is number 5 for a version, 6 for a file and 7 for a name
// and type.
TEST_F(LevelsTest, CustomizationLevelsCalls) {
    // Two classes appear twice on purpose. For copyCustomFileVersions, clv is the target and other
    // the argument, and for copy and derive, cfv is the argument and cfv2 the result. With one
    // identity in both roles, a call that mixed them up would still match.
    WireObid const cl = fresh("CustomLevel"), clv = fresh("CustomLevelVersion"), other = fresh("CustomLevelVersion"),
                   cf = fresh("CustomFile"), cfv = fresh("CustomFileVersion"), cfv2 = fresh("CustomFileVersion"),
                   link = fresh("LevelCustomFileLink"), links = fresh("LevelCustomFileLinkList");
    // The handles are made from identities alone and this test puts no image on the server, so the
    // rows compare which object a handle refers to, not its attributes.
    CustomLevel level(obid(cl));
    CustomLevelVersion version(obid(clv));
    CustomFile file(obid(cf));
    CustomFileVersion fileVersion(obid(cfv));
    LevelCustomFileLink l(obid(link));
    LevelCustomFileLinkList list(obid(links));
    // The argument bytes shared by the rows that pass "n" and "t": two texts back to back, name
    // first. The two differ, so a request that sent them in the wrong order would not match.
    Bytes const nt = xdrText("n") + xdrText("t");

    // A row holds a label, the class name and method number the request must carry, the target
    // identity, the argument bytes, the reply bytes and the call with its check. For example,
    // findCustomFile("n", "t") must go out as "CustomLevel" 2 to cl with nt as its arguments. The
    // integer replies vary (4, 0, 1, 2), so a method that returned a fixed value instead of
    // decoding the reply would fail. An empty sequence is a lone count of 0, and a nil handle is a
    // valid answer meaning that nothing was found.
    runCalls({
        {"customFiles", "CustomLevel", 1, cl, {}, server.handles({cf}),
         [&] { EXPECT_EQ(file, level->customFiles()[0]); }},
        {"customFiles: none", "CustomLevel", 1, cl, {}, xdrInt(0), [&] { EXPECT_EQ(0, level->customFiles().length()); }},
        {"findCustomFile", "CustomLevel", 2, cl, nt, server.handle(cf, false),
         [&] { EXPECT_EQ(file, level->findCustomFile("n", "t")); }},
        {"createCustomFile", "CustomLevel", 3, cl, nt, server.handle(cf, false),
         [&] { EXPECT_EQ(file, level->createCustomFile("n", "t")); }},
        {"customFileVersions", "CustomLevelVersion", 1, clv, {}, server.handles({cfv, cfv2}),
         [&] { EXPECT_EQ(2, version->customFileVersions().length()); }},
        {"customFileVersionLinks", "CustomLevelVersion", 2, clv, {}, server.handles({link}),
         [&] { EXPECT_EQ(l, version->customFileVersionLinks()[0]); }},
        {"findCustomFileVersion(file)", "CustomLevelVersion", 3, clv, cf.bytes(), server.handle(cfv, false),
         [&] { EXPECT_EQ(fileVersion, version->findCustomFileVersion(file)); }},
        {"findCustomFileVersion(name, type): the environment's", "CustomLevelVersion", 4, clv,
         xdrText("vyenv") + xdrText(""), server.handle(cfv, false),
         [&] { EXPECT_EQ(fileVersion, version->findCustomFileVersion("vyenv", "")); }},
        {"findCustomFileVersion: none", "CustomLevelVersion", 4, clv, xdrText("vyenv") + xdrText(""),
         peer::RepoPeer::nilHandle(), [&] { EXPECT_TRUE(version->findCustomFileVersion("vyenv", "").isNil()); }},
        {"findCustomFileVersionLink(version)", "CustomLevelVersion", 5, clv, cfv.bytes(), server.handle(link, false),
         [&] { EXPECT_EQ(l, version->findCustomFileVersionLink(fileVersion)); }},
        {"findCustomFileVersionLink(file)", "CustomLevelVersion", 6, clv, cf.bytes(), server.handle(link, false),
         [&] { EXPECT_EQ(l, version->findCustomFileVersionLink(file)); }},
        {"findCustomFileVersionLink(name, type)", "CustomLevelVersion", 7, clv, nt, server.handle(link, false),
         [&] { EXPECT_EQ(l, version->findCustomFileVersionLink("n", "t")); }},
        {"copyCustomFileVersions", "CustomLevelVersion", 8, clv, other.bytes(), xdrInt(4),
         [&] { EXPECT_EQ(4, version->copyCustomFileVersions(CustomLevelVersion(obid(other)))); }},
        {"copy", "CustomLevelVersion", 9, clv, cfv.bytes(), server.handle(cfv2, false),
         [&] { EXPECT_EQ(CustomFileVersion(obid(cfv2)), version->copy(fileVersion)); }},
        {"derive", "CustomLevelVersion", 10, clv, cfv.bytes(), server.handle(cfv2, false),
         [&] { EXPECT_EQ(CustomFileVersion(obid(cfv2)), version->derive(fileVersion)); }},
        {"select", "CustomLevelVersion", 11, clv, cfv.bytes(), xdrInt(0), [&] { EXPECT_EQ(0, version->select(fileVersion)); }},
        {"deselect", "CustomLevelVersion", 12, clv, cfv.bytes(), xdrInt(1),
         [&] { EXPECT_EQ(1, version->deselect(fileVersion)); }},
        {"remove", "CustomLevelVersion", 13, clv, cfv.bytes(), xdrInt(2), [&] { EXPECT_EQ(2, version->remove(fileVersion)); }},
        {"destroy", "LevelCustomFileLink", 1, link, {}, xdrInt(0), [&] { EXPECT_EQ(0, l->destroy()); }},
        {"customFileVersions of the links", "LevelCustomFileLinkList", 1, links, {}, server.handles({cfv}),
         [&] { EXPECT_EQ(fileVersion, list->customFileVersions()[0]); }},
        {"find(version)", "LevelCustomFileLinkList", 2, links, cfv.bytes(), server.handle(link, false),
         [&] { EXPECT_EQ(l, list->find(fileVersion)); }},
        {"find(file)", "LevelCustomFileLinkList", 3, links, cf.bytes(), server.handle(link, false),
         [&] { EXPECT_EQ(l, list->find(file)); }},
        {"find(name, type)", "LevelCustomFileLinkList", 4, links, nt, server.handle(link, false),
         [&] { EXPECT_EQ(l, list->find("n", "t")); }},
    });
}

// Covers the file side: CustomFile, CustomFileVersion and their lists. Here copy is
// CustomFileVersion's own number 4 and answers an integer, unlike the level version's copy, which
// answers a handle.
TEST_F(LevelsTest, CustomizationFilesCalls) {
    // The project identity is used where a CustomLevelVersion is expected: customLevelVersions
    // answers a sequence that holds a Project, and the client has to give it back as a
    // CustomLevelVersion handle with the project's identity.
    WireObid const cf = fresh("CustomFile"), cfl = fresh("CustomFileList"), cfv = fresh("CustomFileVersion"),
                   cfv2 = fresh("CustomFileVersion"), cfvl = fresh("CustomFileVersionList"),
                   project = fresh("Project"), link = fresh("LevelCustomFileLink");
    CustomFile file(obid(cf));
    CustomFileList files(obid(cfl));
    CustomFileVersion version(obid(cfv));
    CustomFileVersionList versions(obid(cfvl));

    // An empty type is still sent, as a text of length zero after the name, so find("vyenv", "")
    // has two texts in its arguments. A VersionNumber travels as text as well:
    // VersionNumber("1.2") must arrive as xdrText("1.2").
    runCalls({
        {"customFileVersions", "CustomFile", 1, cf, {}, server.handles({cfv, cfv2}),
         [&] { EXPECT_EQ(CustomFileVersion(obid(cfv2)), file->customFileVersions()[1]); }},
        {"find(name, type)", "CustomFileList", 1, cfl, xdrText("vyenv") + xdrText(""), server.handle(cf, false),
         [&] { EXPECT_EQ(file, files->find("vyenv", "")); }},
        {"customLevelVersions", "CustomFileVersion", 1, cfv, {}, server.handles({project}),
         [&] { EXPECT_EQ(CustomLevelVersion(obid(project)), version->customLevelVersions()[0]); }},
        {"customLevelVersionLinks", "CustomFileVersion", 2, cfv, {}, server.handles({link}),
         [&] { EXPECT_EQ(LevelCustomFileLink(obid(link)), version->customLevelVersionLinks()[0]); }},
        {"derivedCustomFileVersions", "CustomFileVersion", 3, cfv, {}, xdrInt(0),
         [&] { EXPECT_EQ(0, version->derivedCustomFileVersions().length()); }},
        {"copy", "CustomFileVersion", 4, cfv, cfv2.bytes(), xdrInt(0),
         [&] { EXPECT_EQ(0, version->copy(CustomFileVersion(obid(cfv2)))); }},
        {"find(number): its text", "CustomFileVersionList", 1, cfvl, xdrText("1.2"), server.handle(cfv, false),
         [&] { EXPECT_EQ(version, versions->find(VersionNumber("1.2"))); }},
    });
}

// Runs through Corporate's methods 1 to 20, then those of CorporateGroup and
// CorporateGroupVersion. Only the project gets an image, because it is the one result here whose
// attributes are read.
TEST_F(LevelsTest, CorporateCalls) {
    WireObid const corp = fresh("Corporate"), project = fresh("Project"), cg = fresh("CorporateGroup"),
                   cgv = fresh("CorporateGroupVersion"), user = fresh("User"), role = fresh("Role"),
                   cfv = fresh("CustomFileVersion"), sv = fresh("SystemVersion"), factory = fresh("SMFactory");
    Corporate c(obid(corp));
    User u(obid(user));
    Role r(obid(role));
    CorporateGroup g(obid(cg));
    CustomFileVersion v(obid(cfv));
    // Each base section must be there with its full length even though only the project's name is
    // read back. Nil identities therefore fill the unused places: one for CustomLevel, two for
    // CustomLevelVersion, and two after the name in the Project section.
    server.put(project, sections(objectChain("p"), {{"CustomLevel", WireObid().bytes()},
                                                     {"CustomLevelVersion", WireObid().bytes() + WireObid().bytes()},
                                                     {"SecurityLevel", corp.bytes()},
                                                     {"Project", xdrText("Tools") + WireObid().bytes() + WireObid().bytes()}}));
    Bytes const nt = xdrText("n") + xdrText("t");

    // The users reply names the same user twice and the length must be 2, so a sequence keeps its
    // duplicates. getSMFactoryId answers the bare bytes of an identity, not a handle.
    // clientSecurityLevel has an empty reply and takes any SecurityLevel part: given the project
    // or the corporate itself it sends that object's identity, and given a nil handle it sends the
    // nil identity instead of refusing the call.
    runCalls({
        {"projects", "Corporate", 1, corp, {}, server.handles({project}),
         [&] { EXPECT_EQ(String("Tools"), c->projects()[0]->projectName()); }},
        {"corporateGroups", "Corporate", 2, corp, {}, server.handles({cg}), [&] { EXPECT_EQ(g, c->corporateGroups()[0]); }},
        {"users", "Corporate", 3, corp, {}, server.handles({user, user}), [&] { EXPECT_EQ(2, c->users().length()); }},
        {"roles", "Corporate", 4, corp, {}, xdrInt(0), [&] { EXPECT_EQ(0, c->roles().length()); }},
        {"destroy", "Corporate", 5, corp, {}, xdrInt(0), [&] { EXPECT_EQ(0, c->destroy()); }},
        {"findUser", "Corporate", 6, corp, xdrText("joe"), server.handle(user, false),
         [&] { EXPECT_EQ(u, c->findUser("joe")); }},
        {"removeUser", "Corporate", 7, corp, user.bytes(), xdrInt(1), [&] { EXPECT_EQ(1, c->removeUser(u)); }},
        {"currentUser", "Corporate", 8, corp, {}, server.handle(user, false), [&] { EXPECT_EQ(u, c->currentUser()); }},
        {"createUser", "Corporate", 9, corp, xdrText("ann"), server.handle(user, false),
         [&] { EXPECT_EQ(u, c->createUser("ann")); }},
        {"findRole", "Corporate", 10, corp, xdrText("dev"), server.handle(role, false),
         [&] { EXPECT_EQ(r, c->findRole("dev")); }},
        {"removeRole", "Corporate", 11, corp, role.bytes(), xdrInt(0), [&] { EXPECT_EQ(0, c->removeRole(r)); }},
        {"createRole", "Corporate", 12, corp, xdrText("dev"), server.handle(role, false),
         [&] { EXPECT_EQ(r, c->createRole("dev")); }},
        {"findProject", "Corporate", 13, corp, xdrText("Tools"), server.handle(project),
         [&] {
             // The reply for this row is built without the false argument that the other
             // single-handle replies here pass, so the handle comes back together with the
             // project's image.
             Project p = c->findProject("Tools");
             // Checked before any attribute is read, because a read can load the image by itself
             // and would hide a reply whose image was ignored.
             EXPECT_EQ(ORB_proxy::LOADED, p->loadState());
             EXPECT_EQ(String("Tools"), p->projectName());
         }},
        {"findProject: none", "Corporate", 13, corp, xdrText("x"), peer::RepoPeer::nilHandle(),
         [&] { EXPECT_TRUE(c->findProject("x").isNil()); }},
        {"createProject", "Corporate", 14, corp, xdrText("New"), server.handle(project, false),
         [&] { EXPECT_EQ(Project(obid(project)), c->createProject("New")); }},
        {"findCorporateGroup", "Corporate", 15, corp, xdrText("g"), server.handle(cg, false),
         [&] { EXPECT_EQ(g, c->findCorporateGroup("g")); }},
        {"removeCorporateGroup", "Corporate", 16, corp, cg.bytes(), xdrInt(0),
         [&] { EXPECT_EQ(0, c->removeCorporateGroup(g)); }},
        {"searchCustomFileVersion", "Corporate", 17, corp, nt, server.handle(cfv, false),
         [&] { EXPECT_EQ(v, c->searchCustomFileVersion("n", "t")); }},
        {"createCustomFileVersion", "Corporate", 18, corp, nt, server.handle(cfv, false),
         [&] { EXPECT_EQ(v, c->createCustomFileVersion("n", "t")); }},
        {"clientSecurityLevel: the project's part", "Corporate", 19, corp, project.bytes(), {},
         [&] { c->clientSecurityLevel(SecurityLevel(obid(project))); }},
        {"clientSecurityLevel: the corporate's own part", "Corporate", 19, corp, corp.bytes(), {},
         [&] { c->clientSecurityLevel(SecurityLevel(c._proxy())); }},
        {"clientSecurityLevel: nil may be sent", "Corporate", 19, corp, WireObid().bytes(), {},
         [&] { c->clientSecurityLevel(SecurityLevel()); }},
        {"getSMFactoryId", "Corporate", 20, corp, {}, factory.bytes(),
         [&] { EXPECT_EQ(obid(factory), c->getSMFactoryId()); }},
        {"corporateGroupVersions", "CorporateGroup", 1, cg, {}, server.handles({cgv}),
         [&] { EXPECT_EQ(CorporateGroupVersion(obid(cgv)), g->corporateGroupVersions()[0]); }},
        {"removeVersion", "CorporateGroup", 2, cg, cgv.bytes(), xdrInt(0),
         [&] { EXPECT_EQ(0, g->removeVersion(CorporateGroupVersion(obid(cgv)))); }},
        {"reusedIn", "CorporateGroupVersion", 1, cgv, {}, server.handles({sv}),
         [&] { EXPECT_EQ(SystemVersion(obid(sv)), CorporateGroupVersion(obid(cgv))->reusedIn()[0]); }},
    });
}

// Runs through Project's methods 1 to 22 and ProjectList's find. Two of them are overloads of
// remove, number 10 for a configuration version and 21 for a customization file version, so the
// argument's type decides which request goes out.
TEST_F(LevelsTest, ProjectCalls) {
    WireObid const proj = fresh("Project"), config = fresh("Config"), cv = fresh("ConfigVersion"),
                   phase = fresh("Phase"), item = fresh("Item"), cfv = fresh("CustomFileVersion"),
                   list = fresh("ProjectList");
    Project p(obid(proj));
    Config cfg(obid(config));
    ConfigVersion configVersion(obid(cv));
    Phase ph(obid(phase));
    Item it(obid(item));
    Bytes const nt = xdrText("n") + xdrText("t");
    // A default WireObid is the nil identity. A nil handle that is allowed as a parameter still
    // puts these bytes into the request, so the argument keeps its place and is not left out.
    WireObid const nil;

    // Phases and items are passed after the name and type: createPhaseBefore("n", "t", ph) sends
    // nt followed by the phase's identity, and with Phase() it sends nt followed by nil. The
    // version text "2.10" must keep its final zero, which it would lose if it were handled as a
    // decimal number. String("c") is spelled out to choose the overload of createConfigVersion
    // that takes a name. nameStub is the remote method, number 22; the plain name() is tested
    // further down without a client layer.
    runCalls({
        {"configs", "Project", 1, proj, {}, server.handles({config}), [&] { EXPECT_EQ(cfg, p->configs()[0]); }},
        {"configVersions", "Project", 2, proj, {}, server.handles({cv}),
         [&] { EXPECT_EQ(configVersion, p->configVersions()[0]); }},
        {"phases", "Project", 3, proj, {}, server.handles({phase, phase}), [&] { EXPECT_EQ(2, p->phases().length()); }},
        {"destroy", "Project", 4, proj, {}, xdrInt(0), [&] { EXPECT_EQ(0, p->destroy()); }},
        {"findConfig", "Project", 5, proj, xdrText("c"), server.handle(config, false),
         [&] { EXPECT_EQ(cfg, p->findConfig("c")); }},
        {"createConfig", "Project", 6, proj, xdrText("c"), server.handle(config, false),
         [&] { EXPECT_EQ(cfg, p->createConfig("c")); }},
        {"findConfigVersion: name, then the number's text", "Project", 7, proj, xdrText("main") + xdrText("2.10"),
         server.handle(cv, false), [&] { EXPECT_EQ(configVersion, p->findConfigVersion("main", VersionNumber("2.10"))); }},
        {"createConfigVersion(config)", "Project", 8, proj, config.bytes(), server.handle(cv, false),
         [&] { EXPECT_EQ(configVersion, p->createConfigVersion(cfg)); }},
        {"createConfigVersion(name)", "Project", 9, proj, xdrText("c"), server.handle(cv, false),
         [&] { EXPECT_EQ(configVersion, p->createConfigVersion(String("c"))); }},
        {"remove(configVersion)", "Project", 10, proj, cv.bytes(), xdrInt(0),
         [&] { EXPECT_EQ(0, p->remove(configVersion)); }},
        {"findPhase", "Project", 11, proj, nt, server.handle(phase, false), [&] { EXPECT_EQ(ph, p->findPhase("n", "t")); }},
        {"firstPhase", "Project", 12, proj, {}, server.handle(phase, false), [&] { EXPECT_EQ(ph, p->firstPhase()); }},
        {"lastPhase", "Project", 13, proj, {}, peer::RepoPeer::nilHandle(), [&] { EXPECT_TRUE(p->lastPhase().isNil()); }},
        {"createFirstPhase", "Project", 14, proj, nt, server.handle(phase, false),
         [&] { EXPECT_EQ(ph, p->createFirstPhase("n", "t")); }},
        {"createPhaseBefore", "Project", 15, proj, nt + phase.bytes(), server.handle(phase, false),
         [&] { EXPECT_EQ(ph, p->createPhaseBefore("n", "t", ph)); }},
        {"createPhaseBefore: next may be nil", "Project", 15, proj, nt + nil.bytes(), server.handle(phase, false),
         [&] { EXPECT_EQ(ph, p->createPhaseBefore("n", "t", Phase())); }},
        {"createPhaseBehind", "Project", 16, proj, nt + phase.bytes(), server.handle(phase, false),
         [&] { EXPECT_EQ(ph, p->createPhaseBehind("n", "t", ph)); }},
        {"createPhaseBehind: previous may be nil", "Project", 16, proj, nt + nil.bytes(), server.handle(phase, false),
         [&] { EXPECT_EQ(ph, p->createPhaseBehind("n", "t", Phase())); }},
        {"findItem", "Project", 17, proj, nt + item.bytes(), server.handle(item, false),
         [&] { EXPECT_EQ(it, p->findItem("n", "t", it)); }},
        {"findItem: qual may be nil", "Project", 17, proj, nt + nil.bytes(), peer::RepoPeer::nilHandle(),
         [&] { EXPECT_TRUE(p->findItem("n", "t", Item()).isNil()); }},
        {"findCreateItem: qual may be nil", "Project", 18, proj, nt + nil.bytes(), server.handle(item, false),
         [&] { EXPECT_EQ(it, p->findCreateItem("n", "t", Item())); }},
        {"findCreateItem", "Project", 18, proj, nt + item.bytes(), server.handle(item, false),
         [&] { EXPECT_EQ(it, p->findCreateItem("n", "t", it)); }},
        {"searchCustomFileVersion", "Project", 19, proj, xdrText("vyenv") + xdrText(""), server.handle(cfv, false),
         [&] { EXPECT_EQ(CustomFileVersion(obid(cfv)), p->searchCustomFileVersion("vyenv", "")); }},
        {"createCustomFileVersion", "Project", 20, proj, nt, server.handle(cfv, false),
         [&] { EXPECT_EQ(CustomFileVersion(obid(cfv)), p->createCustomFileVersion("n", "t")); }},
        {"remove(version)", "Project", 21, proj, cfv.bytes(), xdrInt(3),
         [&] { EXPECT_EQ(3, p->remove(CustomFileVersion(obid(cfv)))); }},
        {"nameStub", "Project", 22, proj, xdrText("Renamed"), xdrInt(0), [&] { EXPECT_EQ(0, p->nameStub("Renamed")); }},
        {"find", "ProjectList", 1, list, xdrText("Tools"), server.handle(proj, false),
         [&] { EXPECT_EQ(p, ProjectList(obid(list))->find("Tools")); }},
    });
}

// A failed call answers its kind's failure value: the nil identity for an
// OBID, nothing for no result, and the usual ones.
TEST_F(LevelsTest, FailedCallsAnswerTheFailureValue) {
    // The handlers set up below answer successfully, so the failure values can't come from the
    // replies themselves. Project 22, for example, would answer 0, while the row for nameStub
    // expects -1.
    WireObid const corp = fresh("Corporate"), proj = fresh("Project"), cfv = fresh("CustomFileVersion");
    Corporate c(obid(corp));
    Project p(obid(proj));
    // A level version handle on the project's identity. Its remove is answered by the handler for
    // "Project" 21, while its findCustomFileVersion is answered by the one for
    // "CustomLevelVersion" 4, so both a republished and an inherited slot are seen to fail
    // properly through the base.
    CustomLevelVersion clv(obid(proj));
    server.on("Corporate", 1, [&](peer::OrbRequest const &) { return server.handles({proj}); });
    server.on("Corporate", 13, [&](peer::OrbRequest const &) { return server.handle(proj, false); });
    server.on("Corporate", 20, [&](peer::OrbRequest const &) { return corp.bytes(); });
    server.on("Project", 21, [](peer::OrbRequest const &) { return xdrInt(0); });
    server.on("Project", 22, [](peer::OrbRequest const &) { return xdrInt(0); });
    server.on("CustomLevelVersion", 4, [&](peer::OrbRequest const &) { return server.handle(cfv, false); });
    // One row for each kind of result, since each has its own failure value: nil for an identity
    // or a handle, an empty sequence, and -1 for an integer. The row without a result has no value
    // to check, so its lambda only makes the call.
    underFailures({
        {"OBID", [&] { EXPECT_TRUE(c->getSMFactoryId().isNil()); }},
        {"no result", [&] { c->clientSecurityLevel(SecurityLevel()); }},
        {"handle", [&] { EXPECT_TRUE(c->findProject("p").isNil()); }},
        {"sequence", [&] { EXPECT_EQ(0, c->projects().length()); }},
        {"int", [&] { EXPECT_EQ(-1, p->nameStub("q")); }},
        {"republished int through the base", [&] { EXPECT_EQ(-1, clv->remove(CustomFileVersion(obid(cfv)))); }},
        {"the environment's find", [&] { EXPECT_TRUE(clv->findCustomFileVersion("vyenv", "").isNil()); }},
    }, SYSERR);
}

// Handle parameters that must not be nil are refused before anything is
// sent, naming the parameter.
TEST_F(LevelsTest, NilHandleParametersAreRefused) {
    // Only the parameter under test is nil in each row. The user and role identities supply the
    // valid partner where a method takes two handles.
    WireObid const corp = fresh("Corporate"), proj = fresh("Project"), cfv = fresh("CustomFileVersion"),
                   links = fresh("LevelCustomFileLinkList"), role = fresh("Role"), user = fresh("User");
    Corporate c(obid(corp));
    Project p(obid(proj));
    // The project and the corporate are also addressed through base handles here, so the check for
    // nil is tested on that path as well as on the derived handles.
    CustomLevelVersion asVersion(obid(proj));
    SecurityLevel asLevel(obid(corp));
    CustomFileVersion v(obid(cfv));
    // The label is the name of the refused parameter, which is why "version" and "user" occur in
    // several rows. findUserRoleLink takes two handles and has a row for each, with the other one
    // valid, so the name shows which of them was refused. The caller gets the failure value of the
    // result's kind: -1, a nil handle or an empty sequence. The parameters that may be nil, such
    // as the neighbour in createPhaseBefore or the qual of findItem, belong in the call tables
    // above instead.
    runRefusedNils({
        {"user", [&] { EXPECT_EQ(-1, c->removeUser(User())); }},
        {"role", [&] { EXPECT_EQ(-1, c->removeRole(Role())); }},
        {"cg", [&] { EXPECT_EQ(-1, c->removeCorporateGroup(CorporateGroup())); }},
        {"cgv", [&] { EXPECT_EQ(-1, CorporateGroup(obid(fresh("CorporateGroup")))->removeVersion(CorporateGroupVersion())); }},
        {"configVersion", [&] { EXPECT_EQ(-1, p->remove(ConfigVersion())); }},
        {"version", [&] { EXPECT_EQ(-1, p->remove(CustomFileVersion())); }},
        {"config", [&] { EXPECT_TRUE(p->createConfigVersion(Config()).isNil()); }},
        {"version", [&] { EXPECT_EQ(-1, asVersion->select(CustomFileVersion())); }},
        {"version", [&] { EXPECT_TRUE(asVersion->derive(CustomFileVersion()).isNil()); }},
        {"other", [&] { EXPECT_EQ(-1, asVersion->copyCustomFileVersions(CustomLevelVersion())); }},
        {"file", [&] { EXPECT_TRUE(asVersion->findCustomFileVersion(CustomFile()).isNil()); }},
        {"other", [&] { EXPECT_EQ(-1, v->copy(CustomFileVersion())); }},
        {"file", [&] { EXPECT_TRUE(LevelCustomFileLinkList(obid(links))->find(CustomFile()).isNil()); }},
        {"user", [&] { EXPECT_EQ(0, asLevel->roleLinks(User()).length()); }},
        {"role", [&] { EXPECT_TRUE(asLevel->createUserRoleLink("joe", Role(), UserRoleLink::Use()).isNil()); }},
        {"user", [&] { EXPECT_TRUE(asLevel->findUserRoleLink(User(), Role(obid(role))).isNil()); }},
        {"role", [&] { EXPECT_TRUE(asLevel->findUserRoleLink(User(obid(user)), Role()).isNil()); }},
        {"level", [&] { EXPECT_EQ(0, User(obid(user))->roles(SecurityLevel()).length()); }},
        {"level", [&] { EXPECT_TRUE(Role(obid(role))->findUserLink(SecurityLevel(), "joe").isNil()); }},
    });
}

// Through each base of each class: an inherited operation goes out under
// its declaring class with the object's own identity; the project's one
// republished slot goes out as "Project" 21 also through its
// CustomLevelVersion part, the corporate's remove stays the base's.
TEST_F(LevelsTest, CallsThroughBasesGoToTheDeclaringClass) {
    // Some value is needed to make the calls. The rows below list no argument bytes, so which
    // action it is makes no difference to them.
    Controlled::Action const a = static_cast<Controlled::Action>(1);
    WireObid const corp = fresh("Corporate"), proj = fresh("Project"), cl = fresh("CustomLevel"),
                   clv = fresh("CustomLevelVersion"), link = fresh("LevelCustomFileLink"),
                   links = fresh("LevelCustomFileLinkList"), cf = fresh("CustomFile"), cfl = fresh("CustomFileList"),
                   cfv = fresh("CustomFileVersion"), cfvl = fresh("CustomFileVersionList"),
                   cg = fresh("CorporateGroup"), cgv = fresh("CorporateGroupVersion"), pl = fresh("ProjectList");
    // An argument for the calls that take a file version, with an identity of its own so that it
    // can't be confused with cfv, which is a target in this table.
    CustomFileVersion v(obid(fresh("CustomFileVersion")));
    // A row holds a label, the call, the identity the request must address, and the class name and
    // method number it must carry. Results are dropped, as only the routing matters.
    // CustomLevelVersion(obid(proj))->remove(v) must go out as "Project" 21, while the same
    // expression on corp must go out as "CustomLevelVersion" 13. The static type of the handle is
    // the same in both, so the object's identity has to decide. The rows for the project's copy,
    // derive, select and deselect show that remove is the exception and its neighbours stay with
    // the base.
    runThrough({
        {"CustomLevel: property", [&] { CustomLevel(obid(cl))->getPropertyValue("p"); }, cl, "PropertyObject", 5},
        {"CustomLevel: supports", [&] { CustomLevel(obid(cl))->supports(a); }, cl, "Controlled", 2},
        {"CustomLevelVersion: check", [&] { CustomLevelVersion(obid(clv))->checkPermission(a); }, clv, "Controlled", 4},
        {"CustomLevelVersion: root's", [&] { CustomLevelVersion(obid(clv))->unlock(); }, clv, "RepositoryObject", 3},
        {"LevelCustomFileLink: permission", [&] { LevelCustomFileLink(obid(link))->hasPermission(a); }, link,
         "Controlled", 3},
        {"LevelCustomFileLink as ControlledObject", [&] { ControlledObject(obid(link))->controlledClass(); }, link,
         "ControlledObject", 1},
        {"LevelCustomFileLinkList: new child right",
         [&] { LevelCustomFileLinkList(obid(links))->findNewChildRight("r"); }, links, "ControlledList", 3},
        {"LevelCustomFileLinkList as ControlledList",
         [&] { ControlledList(obid(links))->modifyNewChildRights("r", 1u, 2u, 3u); }, links, "ControlledList", 2},
        {"CustomFile: versions", [&] { CustomFile(obid(cf))->versions(); }, cf, "Versionable", 1},
        {"CustomFile as Controlled", [&] { Controlled(obid(cf))->hasPermission(a); }, cf, "Controlled", 3},
        {"CustomFileList: new child right", [&] { CustomFileList(obid(cfl))->findNewChildRight("r"); }, cfl,
         "ControlledList", 3},
        {"CustomFileVersion: freeze", [&] { CustomFileVersion(obid(cfv))->freeze("c"); }, cfv, "Version", 3},
        {"CustomFileVersion: derived versions", [&] { CustomFileVersion(obid(cfv))->derivedVersions(); }, cfv, "Version",
         2},
        {"CustomFileVersion as Version", [&] { Version(obid(cfv))->isLeaf(); }, cfv, "Version", 7},
        {"CustomFileVersion: permission", [&] { CustomFileVersion(obid(cfv))->hasPermission(a); }, cfv, "Controlled", 3},
        {"CustomFileVersionList: versions", [&] { CustomFileVersionList(obid(cfvl))->versions(); }, cfvl, "VersionList",
         1},
        {"CustomFileVersionList as ControlledList", [&] { ControlledList(obid(cfvl))->findNewChildRight("r"); }, cfvl,
         "ControlledList", 3},
        {"Corporate: find custom file", [&] { Corporate(obid(corp))->findCustomFile("n", "t"); }, corp, "CustomLevel",
         2},
        {"Corporate as CustomLevel", [&] { CustomLevel(obid(corp))->customFiles(); }, corp, "CustomLevel", 1},
        {"Corporate: remove stays the base's", [&] { Corporate(obid(corp))->remove(v); }, corp, "CustomLevelVersion",
         13},
        {"Corporate as CustomLevelVersion: remove", [&] { CustomLevelVersion(obid(corp))->remove(v); }, corp,
         "CustomLevelVersion", 13},
        {"Corporate as CustomLevelVersion: the environment's find",
         [&] { CustomLevelVersion(obid(corp))->findCustomFileVersion("vyenv", ""); }, corp, "CustomLevelVersion", 4},
        {"Corporate as SecurityLevel", [&] { SecurityLevel(obid(corp))->effectiveRoles(); }, corp, "SecurityLevel", 7},
        {"Corporate: activateStub", [&] { Corporate(obid(corp))->activateStub("r"); }, corp, "SecurityLevel", 8},
        {"Corporate: deactivateStub", [&] { Corporate(obid(corp))->deactivateStub("r"); }, corp, "SecurityLevel", 9},
        {"Corporate as ControlledObject", [&] { ControlledObject(obid(corp))->getPropertyValue("p"); }, corp,
         "PropertyObject", 5},
        {"Corporate: permission", [&] { Corporate(obid(corp))->hasPermission(a); }, corp, "Controlled", 3},
        {"Corporate: root's", [&] { Corporate(obid(corp))->lockForWrite("w"); }, corp, "RepositoryObject", 1},
        {"CorporateGroup: supports", [&] { CorporateGroup(obid(cg))->supports(a); }, cg, "Controlled", 2},
        {"CorporateGroupVersion: right", [&] { CorporateGroupVersion(obid(cgv))->findRight("r"); }, cgv, "Controlled",
         6},
        {"Project: remove(version)", [&] { Project(obid(proj))->remove(v); }, proj, "Project", 21},
        {"Project as CustomLevelVersion: remove", [&] { CustomLevelVersion(obid(proj))->remove(v); }, proj, "Project",
         21},
        {"Project as CustomLevelVersion: copy", [&] { CustomLevelVersion(obid(proj))->copy(v); }, proj,
         "CustomLevelVersion", 9},
        {"Project as CustomLevelVersion: derive", [&] { CustomLevelVersion(obid(proj))->derive(v); }, proj,
         "CustomLevelVersion", 10},
        {"Project as CustomLevelVersion: select", [&] { CustomLevelVersion(obid(proj))->select(v); }, proj,
         "CustomLevelVersion", 11},
        {"Project as CustomLevelVersion: deselect", [&] { CustomLevelVersion(obid(proj))->deselect(v); }, proj,
         "CustomLevelVersion", 12},
        {"Project: the environment's find", [&] { Project(obid(proj))->findCustomFileVersion("vyenv", ""); }, proj,
         "CustomLevelVersion", 4},
        {"Project as CustomLevel", [&] { CustomLevel(obid(proj))->createCustomFile("n", "t"); }, proj, "CustomLevel", 3},
        {"Project as SecurityLevel", [&] { SecurityLevel(obid(proj))->effectiveRoles(); }, proj, "SecurityLevel", 7},
        {"Project: permission", [&] { Project(obid(proj))->hasPermission(a); }, proj, "Controlled", 3},
        {"ProjectList: new child right", [&] { ProjectList(obid(pl))->findNewChildRight("r"); }, pl, "ControlledList",
         3},
    });
}

// The operations written by hand in the client layer, with no client
// installed: 120071 and nothing sent.
TEST_F(LevelsTest, HandWrittenOperationsWithoutTheClientLayer) {
    // Level operations need no SecurityLevel identity of their own: activate is called on the
    // corporate and deactivate on the project, each through its SecurityLevel part.
    WireObid const corp = fresh("Corporate"), proj = fresh("Project"), link = fresh("UserRoleLink");
    // These names have remote counterparts tested above: nameStub is "Project" 22, and
    // activateStub and deactivateStub are "SecurityLevel" 8 and 9. Calling name, activate or
    // deactivate must not fall through to those requests when no client layer is installed.
    runNotAvailable({
        {"Corporate_proxy::directory", [&] { Corporate(obid(corp))->directory(); }},
        {"Project_proxy::directory", [&] { Project(obid(proj))->directory(); }},
        {"Project_proxy::name", [&] { EXPECT_EQ(-1, Project(obid(proj))->name("n")); }},
        {"SecurityLevel_proxy::activate", [&] { EXPECT_EQ(-1, SecurityLevel(obid(corp))->activate("r")); }},
        {"SecurityLevel_proxy::deactivate", [&] { EXPECT_EQ(-1, SecurityLevel(obid(proj))->deactivate("r")); }},
        {"UserRoleLink_proxy::use",
         [&] { EXPECT_EQ(-1, UserRoleLink(obid(link))->use(static_cast<UserRoleLink::Use>(1))); }},
    });
}

// The images of each class with all its base sections in the order the
// client reads them; the three-base levels hold the controlled sections
// once, a customization file version its remote file's section first.
TEST_F(LevelsTest, ImagesUnpackIntoTheirAttributes) {
    // Not each of these gets an image. cfv2, sl, vl, user, sg, sgv, fv, configs, phases and proj2
    // occur only as references inside other images, and they can be compared as handles without
    // being loaded.
    WireObid const corp = fresh("Corporate"), proj = fresh("Project"), cl = fresh("CustomLevel"),
                   clv = fresh("CustomLevelVersion"), link = fresh("LevelCustomFileLink"),
                   links = fresh("LevelCustomFileLinkList"), cf = fresh("CustomFile"), cfl = fresh("CustomFileList"),
                   cfv = fresh("CustomFileVersion"), cfv2 = fresh("CustomFileVersion"),
                   cfvl = fresh("CustomFileVersionList"), cg = fresh("CorporateGroup"),
                   cgv = fresh("CorporateGroupVersion"), pl = fresh("ProjectList"), sl = fresh("SecurityLevel"),
                   vl = fresh("VersionList"), user = fresh("User"), sg = fresh("SavedGroup"),
                   sgv = fresh("SavedGroupVersion"), fv = fresh("FileVersion"), configs = fresh("ConfigList"),
                   phases = fresh("PhaseList"), proj2 = fresh("Project");
    // The three level sections that the corporate and the project share, placed between the object
    // chain and the class's own section. In the CustomLevelVersion section the level comes before
    // the link list.
    std::vector<Section> const levelParts = {{"CustomLevel", cfl.bytes()},
                                             {"CustomLevelVersion", cl.bytes() + links.bytes()},
                                             {"SecurityLevel", sl.bytes()}};
    // The fields of a Version section in reading order: number, a text, the status, a text, three
    // dates and three identities. The values differ within each kind so that a shifted field shows
    // up: status must read 2, frozen() must give the third date, 3, and predecessor() must give
    // the last identity, cfv2.
    Bytes const version = xdrText("1.0") + xdrText("l") + xdrInt(2) + xdrText("c") + peer::xdrDate(1) +
                          peer::xdrDate(2) + peer::xdrDate(3) + cf.bytes() + user.bytes() + cfv2.bytes();
    // Nine texts and one identity. The short texts follow the alphabet by position, so text5 must
    // be "e" and text9 must be "i", and a skipped field is easy to spot. The fourth text is empty
    // and the eighth is a path, since these two are read back as locations. The 5u given to
    // objectChain returns as accessMap().
    server.put(corp, sections(objectChain("ACME", 5u), levelParts) +
                         std::vector<Section>{{"Corporate", xdrText("ACME") + xdrText("b") + xdrText("c") +
                                                                xdrText("") + xdrText("e") + xdrText("f") + xdrText("g") +
                                                                xdrText("C:\\home") + xdrText("i") + pl.bytes()}});
    // The 7 given to objectChain returns as accessFlags(). The own section is the name, then the
    // configuration list and the phase list.
    server.put(proj, sections(objectChain("Tools", 0u, 7), levelParts) +
                         std::vector<Section>{{"Project", xdrText("Tools") + configs.bytes() + phases.bytes()}});
    server.put(cl, sections(objectChain("cl"), {{"CustomLevel", cfl.bytes()}}));
    server.put(clv, sections(objectChain("clv"), {{"CustomLevelVersion", cl.bytes() + links.bytes()}}));
    server.put(link, sections(objectChain("link"), {{"LevelCustomFileLink", clv.bytes() + cf.bytes() + cfv.bytes()}}));
    // The same link is listed twice, and both entries must survive. The 1 given to listChain
    // returns as listKind().
    server.put(links, sections(listChain("links", 1), {{"LevelCustomFileLinkList", clv.bytes() + ids({link, link})}}));
    // A customization file refers to two version lists: vl in its Versionable section and cfvl in
    // its own. They are different identities so that the checks below can tell which section a
    // value came from.
    server.put(cf, sections(objectChain("cf"), {{"Versionable", vl.bytes()},
                                                {"CustomFile", xdrText("vyenv") + xdrText("env") + cl.bytes() + cfvl.bytes()}}));
    server.put(cfl, sections(listChain("cfl"), {{"CustomFileList", cl.bytes() + ids({cf})}}));
    // The vectors are joined by hand because the RemoteFile section, which has no bytes, comes
    // before the object chain. The own section names the file first and then the related version.
    server.put(cfv, std::vector<Section>{{"RemoteFile", {}}} + objectChain("cfv") +
                        std::vector<Section>{{"Version", version}, {"CustomFileVersion", cf.bytes() + cfv2.bytes()}});
    server.put(cfvl, sections(listChain("cfvl"), {{"VersionList", cf.bytes()},
                                                  {"CustomFileVersionList", cf.bytes() + ids({cfv, cfv2})}}));
    server.put(cg, sections(objectChain("cg"), {{"CorporateGroup", xdrText("group") + sg.bytes() + corp.bytes()}}));
    // The list of file versions is followed by two more identities, so a wrong element count would
    // also spoil the group and the corporate read after it. The number is negative to show that
    // its sign is kept.
    server.put(cgv, sections(objectChain("cgv"), {{"CorporateGroupVersion", xdrInt(-5) + xdrText("t") + peer::xdrDate(9) +
                                                                                sgv.bytes() + ids({fv}) + cg.bytes() +
                                                                                corp.bytes()}}));
    server.put(pl, sections(listChain("pl"), {{"ProjectList", ids({proj, proj2})}}));

    {
        Corporate h(obid(corp));
        EXPECT_EQ(String("ACME"), h->corporateName());
        EXPECT_EQ(String("b"), h->text2());
        EXPECT_EQ(String("c"), h->text3());
        EXPECT_EQ(String("."), h->location1().text());  // an empty text is the current directory
        EXPECT_EQ(String("e"), h->text5());
        EXPECT_EQ(String("f"), h->text6());
        EXPECT_EQ(String("g"), h->text7());
        EXPECT_EQ(String("C:\\home"), h->location2().text());
        EXPECT_EQ(String("i"), h->text9());
        EXPECT_EQ(ProjectList(obid(pl)), h->projectList());
        // From here to the enclosing level, attributes of the bases are read through base handles
        // on the same identity. They must come from the image that the first read brought in,
        // which the fetch count at the end of the block confirms.
        EXPECT_EQ(CustomFileList(obid(cfl)), CustomLevel(obid(corp))->customFileList());
        EXPECT_EQ(CustomLevel(obid(cl)), CustomLevelVersion(obid(corp))->customLevel());
        EXPECT_EQ(LevelCustomFileLinkList(obid(links)), CustomLevelVersion(obid(corp))->linkList());
        EXPECT_EQ(SecurityLevel(obid(sl)), SecurityLevel(obid(corp))->enclosingLevel());
        EXPECT_EQ(String("ACME"), h->objectName());
        EXPECT_EQ(5u, h->accessMap());
        // One fetch for the whole block: reads through h and through the base handles are served
        // by the same loaded image.
        EXPECT_EQ(1u, server.fetches(corp));
    }
    {
        Project h(obid(proj));
        EXPECT_EQ(String("Tools"), h->projectName());
        EXPECT_EQ(ConfigList(obid(configs)), h->configList());
        EXPECT_EQ(PhaseList(obid(phases)), h->phaseList());
        // The level attributes are read directly through the project handle here, where the
        // corporate block went through base handles. Both ways must give the values packed in
        // levelParts.
        EXPECT_EQ(CustomFileList(obid(cfl)), h->customFileList());
        EXPECT_EQ(CustomLevel(obid(cl)), h->customLevel());
        EXPECT_EQ(LevelCustomFileLinkList(obid(links)), h->linkList());
        EXPECT_EQ(SecurityLevel(obid(sl)), h->enclosingLevel());
        EXPECT_EQ(7, h->accessFlags());
        EXPECT_EQ(1u, server.fetches(proj));
    }
    EXPECT_EQ(CustomFileList(obid(cfl)), CustomLevel(obid(cl))->customFileList());
    {
        CustomLevelVersion h(obid(clv));
        EXPECT_EQ(CustomLevel(obid(cl)), h->customLevel());
        EXPECT_EQ(LevelCustomFileLinkList(obid(links)), h->linkList());
        EXPECT_EQ(String("clv"), h->objectName());
    }
    {
        LevelCustomFileLink h(obid(link));
        EXPECT_EQ(CustomLevelVersion(obid(clv)), h->levelVersion());
        EXPECT_EQ(CustomFile(obid(cf)), h->customFile());
        EXPECT_EQ(CustomFileVersion(obid(cfv)), h->customFileVersion());
    }
    {
        LevelCustomFileLinkList h(obid(links));
        EXPECT_EQ(CustomLevelVersion(obid(clv)), h->levelVersion());
        // ASSERT stops the test if the length is wrong, so the indexing below can't run past the
        // end.
        ASSERT_EQ(2, h->links().length());
        EXPECT_EQ(LevelCustomFileLink(obid(link)), h->links()[1]);
        EXPECT_EQ(1, h->listKind());
    }
    {
        CustomFile h(obid(cf));
        EXPECT_EQ(String("vyenv"), h->text1());
        EXPECT_EQ(String("env"), h->text2());
        EXPECT_EQ(CustomLevel(obid(cl)), h->customLevel());
        // The same name gives different lists depending on the handle's type: versionList() on a
        // CustomFile is the list from its own section, cfvl, while on a Versionable with the same
        // identity it is vl.
        EXPECT_EQ(CustomFileVersionList(obid(cfvl)), h->versionList());
        EXPECT_EQ(VersionList(obid(vl)), Versionable(obid(cf))->versionList());
        EXPECT_EQ(String("cf"), h->objectName());
    }
    {
        CustomFileList h(obid(cfl));
        EXPECT_EQ(CustomLevel(obid(cl)), h->customLevel());
        ASSERT_EQ(1, h->files().length());
        EXPECT_EQ(CustomFile(obid(cf)), h->files()[0]);
    }
    {
        CustomFileVersion h(obid(cfv));
        EXPECT_EQ(CustomFile(obid(cf)), h->customFile());
        // relatedVersion() and predecessor() both give cfv2, but from different places: this one
        // is the second identity of the CustomFileVersion section, the other is the last identity
        // of the Version section.
        EXPECT_EQ(CustomFileVersion(obid(cfv2)), h->relatedVersion());
        EXPECT_TRUE(h->number() == "1.0");
        EXPECT_EQ(2, static_cast<int>(h->status()));
        EXPECT_EQ(3, h->frozen().seconds());
        EXPECT_EQ(Version(obid(cfv2)), h->predecessor());
        EXPECT_EQ(String("cfv"), h->objectName());
        EXPECT_EQ(1u, server.fetches(cfv));
    }
    {
        CustomFileVersionList h(obid(cfvl));
        EXPECT_EQ(CustomFile(obid(cf)), h->customFile());
        ASSERT_EQ(2, h->fileVersions().length());
        EXPECT_EQ(CustomFileVersion(obid(cfv2)), h->fileVersions()[1]);
        // Comes from the VersionList section, while customFile() above comes from the list's own
        // section. Both hold cf, read back once as a Versionable and once as a CustomFile.
        EXPECT_EQ(Versionable(obid(cf)), h->versionable());
    }
    {
        CorporateGroup h(obid(cg));
        EXPECT_EQ(String("group"), h->text1());
        EXPECT_EQ(SavedGroup(obid(sg)), h->savedGroup());
        EXPECT_EQ(Corporate(obid(corp)), h->groupCorporate());
    }
    {
        CorporateGroupVersion h(obid(cgv));
        EXPECT_EQ(-5, h->number());
        EXPECT_EQ(String("t"), h->text2());
        EXPECT_EQ(9, h->date().seconds());
        EXPECT_EQ(SavedGroupVersion(obid(sgv)), h->savedGroupVersion());
        ASSERT_EQ(1, h->fileVersions().length());
        EXPECT_EQ(FileVersion(obid(fv)), h->fileVersions()[0]);
        EXPECT_EQ(CorporateGroup(obid(cg)), h->corporateGroup());
        EXPECT_EQ(Corporate(obid(corp)), h->groupCorporate());
    }
    {
        ProjectList h(obid(pl));
        ASSERT_EQ(2, h->entries().length());
        // The second project has no image on the server, and comparing the entry needs none.
        EXPECT_EQ(Project(obid(proj2)), h->entries()[1]);
    }
    // No message may have been reported while the images were unpacked. An image that gave the
    // right values but left a complaint behind would fail here.
    EXPECT_EQ(std::vector<int>(), numbers());
}

// A customization file version's contents through its remote-file part:
// the file request goes to the version's own identity, and the contents
// arrive whole, an empty file and one past a chunk's 65535 bytes included.
TEST_F(LevelsTest, CustomFileVersionDownloads) {
    ScratchDir scratch;
    WireObid const cfv = fresh("CustomFileVersion");
    CustomFileVersion version(obid(cfv));
    // With chunks of 65535 bytes, 70000 bytes take a full chunk and a second one of 4465.
    std::string big(70000, 'x');
    // The period of 23 does not divide the chunk size: 65535 % 23 is 8, so the second chunk starts
    // with 'i' while the file starts with 'a'. A chunk that was repeated or written at the wrong
    // place would therefore change the contents.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 23);
    for (std::string const &contents : {std::string(), std::string("Vy_X=1\n"), big}) {
        // The size is enough to tell the three rounds apart in a failure message, and it keeps the
        // large contents out of it.
        SCOPED_TRACE(contents.size());
        // Forgets the messages of the round before, so that numbers() below speaks for this
        // download alone.
        handler().clear();
        peer::DataPeer::Script script;
        script.file = contents;
        script.chunkSize = 65535;
        // A new data peer for each round, since each serves one script. It must exist before the
        // file request is made, because the reply to that request comes from it.
        peer::DataPeer data("127.0.0.1", script);
        ASSERT_TRUE(data.ok());
        Bytes const acceptance = data.acceptance();
        // The lambda takes a copy of acceptance, because the server keeps the handler after this
        // round's local variables are gone. It is registered again in each round, as each data
        // peer has its own acceptance.
        server.orb().onKind(peer::FILE_REQUEST, [acceptance](peer::OrbRequest const &) { return acceptance; });
        // The target already holds something, so the download has to replace it. This matters most
        // in the empty round, where a file left untouched would still read "old".
        scratch.write("target", "old");
        EXPECT_EQ(0, version->downLoad(PathName(scratch.sys("target").c_str()), 0, "w"));
        EXPECT_EQ(std::vector<int>(), numbers());
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print the strings on failure, up to
        // 70000 characters each.
        EXPECT_TRUE(scratch.read("target") == contents);
        // Waits for the peer to finish its side before the round ends and the peer is destroyed.
        ASSERT_TRUE(data.waitDone());
        std::vector<peer::OrbRequest> files;
        // Picks the file requests out of what the server has recorded. The checks use the last
        // one, which belongs to this round even if earlier ones are still in the record.
        for (peer::OrbRequest const &r : server.orb().requests())
            if (r.kind == peer::FILE_REQUEST)
                files.push_back(r);
        // back() on an empty vector is undefined, so the test must stop here if no file request
        // was made.
        ASSERT_FALSE(files.empty());
        EXPECT_EQ(cfv, files.back().target);
        EXPECT_EQ(2u, files.back().method);  // download
        // The argument data is a single integer 0 and nothing more: the local target path and the
        // mode "w" are not sent to the server.
        EXPECT_EQ(xdrInt(0), files.back().argumentData());
    }
    // No image was put for this version and none may be asked for, as the identity alone is enough
    // to download it.
    EXPECT_EQ(0u, server.fetches(cfv));
}

// The client context's narrowing of object references: a reference of
// another class gives an empty handle; a project narrows to its
// customization level version part, which addresses the project.
TEST_F(LevelsTest, NarrowingLevelReferences) {
    WireObid const corp = fresh("Corporate"), proj = fresh("Project");
    // Both references are of the general type and are made from an identity only, so narrowing has
    // nothing but the identity to tell a corporate from a project. No image is put on the server
    // in this test.
    ORB_object corporate(obid(corp)), project(obid(proj));
    EXPECT_FALSE(Corporate::_narrow(corporate).isNil());
    EXPECT_TRUE(Corporate::_narrow(project).isNil());
    EXPECT_TRUE(Project::_narrow(corporate).isNil());
    CustomLevelVersion asVersion = CustomLevelVersion::_narrow(project);
    ASSERT_FALSE(asVersion.isNil());
    EXPECT_EQ(obid(proj), asVersion->identity());
    // Both narrowings must lead to the same proxy object, not to two with equal identities. The
    // cast turns the project's pointer into one to its CustomLevelVersion part, because with
    // several bases the address of a part can differ from that of the whole object.
    EXPECT_EQ(static_cast<CustomLevelVersion_proxy *>(Project::_narrow(project)._proxy()), asVersion._proxy());
    SecurityLevel asLevel = SecurityLevel::_narrow(corporate);
    ASSERT_FALSE(asLevel.isNil());
    EXPECT_EQ(obid(corp), asLevel->identity());
    // The two narrowings that failed above must be silent: an empty handle is an ordinary answer
    // and reports no message.
    EXPECT_EQ(std::vector<int>(), numbers());
}

// A customization file version whose image lacks its own section stays
// not loaded, and each read tries again.
TEST_F(LevelsTest, CustomFileVersionWithoutItsSectionStaysNotLoaded) {
    WireObid const cfv = fresh("CustomFileVersion");
    // The image is complete up to and including the Version section, so the only thing wrong with
    // it is that no CustomFileVersion section follows. The three identities at the end are nil
    // because nothing here reads them.
    server.put(cfv, std::vector<Section>{{"RemoteFile", {}}} + objectChain("cfv") +
                        std::vector<Section>{{"Version", xdrText("1.0") + xdrText("l") + xdrInt(1) + xdrText("c") +
                                                             peer::xdrDate(1) + peer::xdrDate(2) + peer::xdrDate(3) +
                                                             WireObid().bytes() + WireObid().bytes() +
                                                             WireObid().bytes()}});
    CustomFileVersion h(obid(cfv));
    // Two rounds are needed to show that a failed load is not remembered. After the first read the
    // server has counted one fetch, after the second read two.
    for (size_t read = 1; read <= 2; ++read) {
        // Without this the second round would also see the first round's message, and the
        // comparison with a single number would fail.
        handler().clear();
        // This read is what triggers the fetch. It answers a nil handle because the attribute's
        // section is not in the image.
        EXPECT_TRUE(h->customFile().isNil());
        EXPECT_EQ(ORB_proxy::NOT_LOADED, h->loadState());
        EXPECT_EQ(std::vector<int>{ORB_MSG_PACKED_IMAGE}, numbers());
        EXPECT_EQ(read, server.fetches(cfv));
    }
}
