/*
 * Each test lists its cases as rows, pairing a lambda that makes one call with the request or
 * result expected of it, and hands them to a runner from the table helpers. The fixture creates
 * wire identities first and wraps them in handles, so a call goes out through a handle and is
 * compared with the bytes of the matching identity. Stub calls need nothing stored on the server,
 * while reading an attribute makes a proxy load its packed image, so the image tests supply
 * sections and the method tables do not. The later tests cover the ways a call can go wrong: a
 * broken image, a nil argument, a failed request and an operation with no client layer behind it.
 */
#include "tests/model/rows14.h"

#include "orb/orbmsgs.h"
#include "base/pathname.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// Configurations, configuration versions, configuration-phase links,
// phases, phase versions and phase-system links against the repository
// test server: every remote method by class, index and signature with the
// bytes it sends and the result it reads, calls through base handles,
// packed images with all their base sections, nil parameters, and what a
// failed call answers.

using namespace repo;
using namespace rows;
using peer::WireObid;

namespace {

// Turns a plain number into the status type, so that a row can state one number twice, as the
// argument and as the integer expected on the wire. selectStub with linkStatus(-3) must send
// i32(-3), which also shows that the sign survives. The rows depend on no enumerator's name.
LinkObject::LinkStatus linkStatus(int value) { return static_cast<LinkObject::LinkStatus>(value); }

// Members are initialised in the order they are declared, and the fixture relies on it: the
// identities come first and the handles below are built from them. A handle moved above its
// identity would be built from a member that does not exist yet. googletest constructs a new
// fixture for each test, so the handles and identities of one test are not carried into the next.
class Levels : public TableTest {
protected:
    // Targets: one object of each class, nothing stored (stubs never fetch).
    WireObid const configW = fresh("Config");
    // The objects called are kept apart from the objects passed, even where the class is the same:
    // cvW receives the call and aCv is its argument. If copyStub sent its own object in place of
    // the argument, the bytes would hold id(cvW) where id(aCv) is expected. Some of these
    // identities also serve as plain field values or list elements in the images further down,
    // where just the identity is compared.
    WireObid const configListW = fresh("ConfigList");
    WireObid const cvW = fresh("ConfigVersion");
    WireObid const cvListW = fresh("ConfigVersionList");
    WireObid const cplW = fresh("ConfigPhaseLink");
    WireObid const cpllW = fresh("ConfigPhaseLinkList");
    WireObid const phaseW = fresh("Phase");
    WireObid const phaseListW = fresh("PhaseList");
    WireObid const pvW = fresh("PhaseVersion");
    WireObid const pvListW = fresh("PhaseVersionList");
    WireObid const pslW = fresh("PhaseSystemLink");
    WireObid const psllW = fresh("PhaseSystemLinkList");
    // Parameters.
    WireObid const aConfig = fresh("Config");
    // The expected argument bytes are made from these identities with id(), while the call itself
    // gets the handle built from the same identity, as aCv and pCv. The two must stay paired, or a
    // row would compare the request with an object that was never passed.
    WireObid const aCv = fresh("ConfigVersion");
    WireObid const aPhase = fresh("Phase");
    WireObid const aPv = fresh("PhaseVersion");
    WireObid const aCfv = fresh("CustomFileVersion");
    WireObid const aSystem = fresh("System");
    WireObid const aSv = fresh("SystemVersion");
    WireObid const anItem = fresh("Item");

    // The handles the tests call through. A row names the wire identity beside the handle it uses,
    // as config with &configW, because the lambda alone does not tell the runner which object
    // should be addressed.
    Config config{obid(configW)};
    ConfigList configList{obid(configListW)};
    ConfigVersion cv{obid(cvW)};
    ConfigVersionList cvList{obid(cvListW)};
    ConfigPhaseLink cpl{obid(cplW)};
    ConfigPhaseLinkList cpll{obid(cpllW)};
    Phase phase{obid(phaseW)};
    PhaseList phaseList{obid(phaseListW)};
    PhaseVersion pv{obid(pvW)};
    PhaseVersionList pvList{obid(pvListW)};
    PhaseSystemLink psl{obid(pslW)};
    PhaseSystemLinkList psll{obid(psllW)};

    // The static type of these handles selects the overload, so their class matters as much as
    // their identity. On a config-phase link list find(pPv) reaches index 3 and find(pPhase) index
    // 4, and on a config version copy(pCfv) is a remote method while copy(pCv) belongs to the
    // client layer.
    Config pConfig{obid(aConfig)};
    ConfigVersion pCv{obid(aCv)};
    Phase pPhase{obid(aPhase)};
    PhaseVersion pPv{obid(aPv)};
    CustomFileVersion pCfv{obid(aCfv)};
    System pSystem{obid(aSystem)};
    SystemVersion pSv{obid(aSv)};
    Item pItem{obid(anItem)};
};

}  // namespace

// Configurations and configuration versions.
TEST_F(Levels, ConfigurationMethodTables) {
    // A row gives the class, the index, the signature, the kind of result, the class of the
    // returned object or list element (null for INT), the target, the call and the argument bytes.
    // The bytes follow parameter order: createPhaseVersionBefore("a", "b", pPhase) expects
    // txt("a") + txt("b") + id(aPhase). An empty string still takes its place, so
    // searchCustomFileVersion("vyenv", "") expects two texts. Rows point at fixture members and
    // their lambdas capture by reference, so the table must not outlive the test.
    std::vector<Row> const table = {
        {"Config", 1, "configVersions()", LIST, "ConfigVersion", &configW,
         [&] { return got(config->configVersions()); }, Bytes()},
        {"Config", 2, "nameStub(String const & newName)", INT, nullptr, &configW,
         [&] { return got(config->nameStub("renamed")); }, txt("renamed")},
        {"ConfigList", 1, "find(String const & name)", HANDLE, "Config", &configListW,
         [&] { return got(configList->find("main")); }, txt("main")},
        {"ConfigVersionList", 1, "find(VersionNumber const & nr)", HANDLE, "ConfigVersion", &cvListW,
         [&] { return got(cvList->find(VersionNumber("2.5"))); }, txt("2.5")},
        {"ConfigVersion", 1, "phaseVersions()", LIST, "PhaseVersion", &cvW, [&] { return got(cv->phaseVersions()); },
         Bytes()},
        {"ConfigVersion", 2, "phaseVersionLinks()", LIST, "ConfigPhaseLink", &cvW,
         [&] { return got(cv->phaseVersionLinks()); }, Bytes()},
        {"ConfigVersion", 3, "derivedConfigVersions()", LIST, "ConfigVersion", &cvW,
         [&] { return got(cv->derivedConfigVersions()); }, Bytes()},
        {"ConfigVersion", 4, "deriveStub()", HANDLE, "ConfigVersion", &cvW, [&] { return got(cv->deriveStub()); },
         Bytes()},
        {"ConfigVersion", 5, "copyStub(ConfigVersion const & other)", INT, nullptr, &cvW,
         [&] { return got(cv->copyStub(pCv)); }, id(aCv)},
        {"ConfigVersion", 6, "freezeStub(String const & comments)", INT, nullptr, &cvW,
         [&] { return got(cv->freezeStub("frozen for 2.0")); }, txt("frozen for 2.0")},
        {"ConfigVersion", 7, "findPhaseVersion(String const & name, PhaseType const & type)", HANDLE, "PhaseVersion",
         &cvW, [&] { return got(cv->findPhaseVersion("design", "DES")); }, txt("design") + txt("DES")},
        {"ConfigVersion", 8, "findPhaseVersion(Phase const & phase)", HANDLE, "PhaseVersion", &cvW,
         [&] { return got(cv->findPhaseVersion(pPhase)); }, id(aPhase)},
        {"ConfigVersion", 9, "findPhaseVersionLink(PhaseVersion const & version)", HANDLE, "ConfigPhaseLink", &cvW,
         [&] { return got(cv->findPhaseVersionLink(pPv)); }, id(aPv)},
        {"ConfigVersion", 10, "findPhaseVersionLink(Phase const & phase)", HANDLE, "ConfigPhaseLink", &cvW,
         [&] { return got(cv->findPhaseVersionLink(pPhase)); }, id(aPhase)},
        {"ConfigVersion", 11, "findPhaseVersionLink(String const & name, PhaseType const & type)", HANDLE,
         "ConfigPhaseLink", &cvW, [&] { return got(cv->findPhaseVersionLink("", "T")); }, txt("") + txt("T")},
        {"ConfigVersion", 12, "firstPhaseVersion()", HANDLE, "PhaseVersion", &cvW,
         [&] { return got(cv->firstPhaseVersion()); }, Bytes()},
        {"ConfigVersion", 13, "lastPhaseVersion()", HANDLE, "PhaseVersion", &cvW,
         [&] { return got(cv->lastPhaseVersion()); }, Bytes()},
        {"ConfigVersion", 14, "createPhaseVersion(String const & name, PhaseType const & type)", HANDLE,
         "PhaseVersion", &cvW, [&] { return got(cv->createPhaseVersion("test", "TST")); }, txt("test") + txt("TST")},
        {"ConfigVersion", 15,
         "createPhaseVersionBefore(String const & name, PhaseType const & type, Phase const & next)", HANDLE,
         "PhaseVersion", &cvW, [&] { return got(cv->createPhaseVersionBefore("a", "b", pPhase)); },
         txt("a") + txt("b") + id(aPhase)},
        {"ConfigVersion", 16,
         "createPhaseVersionBehind(String const & name, PhaseType const & type, Phase const & previous)", HANDLE,
         "PhaseVersion", &cvW, [&] { return got(cv->createPhaseVersionBehind("c", "d", pPhase)); },
         txt("c") + txt("d") + id(aPhase)},
        {"ConfigVersion", 17, "deriveStub(PhaseVersion const & version)", HANDLE, "PhaseVersion", &cvW,
         [&] { return got(cv->deriveStub(pPv)); }, id(aPv)},
        {"ConfigVersion", 18, "selectStub(PhaseVersion const & version, LinkObject::LinkStatus status)", INT,
         nullptr, &cvW, [&] { return got(cv->selectStub(pPv, linkStatus(-3))); }, id(aPv) + i32(-3)},
        {"ConfigVersion", 19, "deselectStub(PhaseVersion const & version)", INT, nullptr, &cvW,
         [&] { return got(cv->deselectStub(pPv)); }, id(aPv)},
        {"ConfigVersion", 20, "removeStub(PhaseVersion const & version)", INT, nullptr, &cvW,
         [&] { return got(cv->removeStub(pPv)); }, id(aPv)},
        {"ConfigVersion", 21, "derive(CustomFileVersion const & version)", HANDLE, "CustomFileVersion", &cvW,
         [&] { return got(cv->derive(pCfv)); }, id(aCfv)},
        {"ConfigVersion", 22, "copy(CustomFileVersion const & version)", HANDLE, "CustomFileVersion", &cvW,
         [&] { return got(cv->copy(pCfv)); }, id(aCfv)},
        {"ConfigVersion", 23, "select(CustomFileVersion const & version)", INT, nullptr, &cvW,
         [&] { return got(cv->select(pCfv)); }, id(aCfv)},
        {"ConfigVersion", 24, "deselect(CustomFileVersion const & version)", INT, nullptr, &cvW,
         [&] { return got(cv->deselect(pCfv)); }, id(aCfv)},
        {"ConfigVersion", 25, "remove(CustomFileVersion const & version)", INT, nullptr, &cvW,
         [&] { return got(cv->remove(pCfv)); }, id(aCfv)},
        {"ConfigVersion", 26, "searchCustomFileVersion(String const & name, FileType const & type)", HANDLE,
         "CustomFileVersion", &cvW, [&] { return got(cv->searchCustomFileVersion("vyenv", "")); },
         txt("vyenv") + txt("")},
        {"ConfigVersion", 27, "createCustomFileVersion(String const & name, FileType const & type)", HANDLE,
         "CustomFileVersion", &cvW, [&] { return got(cv->createCustomFileVersion("new", "ENV")); },
         txt("new") + txt("ENV")},
    };
    // The numbers are method counts, one above the last index in the table, since index 0 is the
    // fetch and has no row. ConfigVersion has rows 1 to 27 and therefore 28 here; ConfigList has
    // one row and therefore 2. Adding a remote method means adding its row and raising its class's
    // count together.
    runRows(table, {{"Config", 3}, {"ConfigList", 2}, {"ConfigVersion", 28}, {"ConfigVersionList", 2}});
}

// Configuration-phase links: the link has only the fetch.
TEST_F(Levels, ConfigPhaseLinkMethodTables) {
    // The three find overloads share a name, so the index and the signature are what tell them
    // apart: 3 takes a version, 4 a phase, 5 a name and type. project() is a remote call on this
    // list, because its image carries just the config version and the links; the phase-system link
    // list has project as a stored attribute instead and so has no such row.
    std::vector<Row> const table = {
        {"ConfigPhaseLinkList", 1, "phaseVersions()", LIST, "PhaseVersion", &cpllW,
         [&] { return got(cpll->phaseVersions()); }, Bytes()},
        {"ConfigPhaseLinkList", 2, "project()", HANDLE, "Project", &cpllW, [&] { return got(cpll->project()); },
         Bytes()},
        {"ConfigPhaseLinkList", 3, "find(PhaseVersion const & version)", HANDLE, "ConfigPhaseLink", &cpllW,
         [&] { return got(cpll->find(pPv)); }, id(aPv)},
        {"ConfigPhaseLinkList", 4, "find(Phase const & phase)", HANDLE, "ConfigPhaseLink", &cpllW,
         [&] { return got(cpll->find(pPhase)); }, id(aPhase)},
        {"ConfigPhaseLinkList", 5, "find(String const & name, PhaseType const & type)", HANDLE, "ConfigPhaseLink",
         &cpllW, [&] { return got(cpll->find("impl", "IMP")); }, txt("impl") + txt("IMP")},
    };
    // ConfigPhaseLink appears here without a row in the table: its count of 1 is index 0 alone.
    // The list class has rows 1 to 5 and so counts 6.
    runRows(table, {{"ConfigPhaseLink", 1}, {"ConfigPhaseLinkList", 6}});
}

// Phases and phase versions.
TEST_F(Levels, PhaseMethodTables) {
    // The integer arguments vary on purpose of coverage: createSystem gets 1 and 0,
    // createSystemVersion gets 2 and -1, and each must arrive as that number rather than be
    // reduced to a yes or no. A VersionNumber travels as its text, so VersionNumber("3") expects
    // txt("3") after the config's identity. Where two handles are passed, as in deriveStub(pSv,
    // pCv), the order id(aSv) + id(aCv) shows which one went first.
    std::vector<Row> const table = {
        {"Phase", 1, "phaseVersions()", LIST, "PhaseVersion", &phaseW, [&] { return got(phase->phaseVersions()); },
         Bytes()},
        {"Phase", 2, "systems()", LIST, "System", &phaseW, [&] { return got(phase->systems()); }, Bytes()},
        {"Phase", 3, "phaseVersions(Config const & config)", LIST, "PhaseVersion", &phaseW,
         [&] { return got(phase->phaseVersions(pConfig)); }, id(aConfig)},
        {"Phase", 4, "moveBefore(Phase const & other)", INT, nullptr, &phaseW,
         [&] { return got(phase->moveBefore(pPhase)); }, id(aPhase)},
        {"Phase", 5, "moveBehind(Phase const & other)", INT, nullptr, &phaseW,
         [&] { return got(phase->moveBehind(pPhase)); }, id(aPhase)},
        {"Phase", 6, "findSystem(String const & name, SystemType const & type)", HANDLE, "System", &phaseW,
         [&] { return got(phase->findSystem("core", "LIB")); }, txt("core") + txt("LIB")},
        {"Phase", 7, "findSystem(Item const & item, SystemType const & type)", HANDLE, "System", &phaseW,
         [&] { return got(phase->findSystem(pItem, "LIB")); }, id(anItem) + txt("LIB")},
        {"Phase", 8, "createSystem(String const & name, ItemType const & itemType, SystemType const & type, int defineItem)",
         HANDLE, "System", &phaseW, [&] { return got(phase->createSystem("s", "it", "st", 1)); },
         txt("s") + txt("it") + txt("st") + i32(1)},
        {"Phase", 9, "createSystem(Item const & item, SystemType const & type, int defineItem)", HANDLE, "System",
         &phaseW, [&] { return got(phase->createSystem(pItem, "st", 0)); }, id(anItem) + txt("st") + i32(0)},
        {"Phase", 10, "selectedVersion(ConfigVersion const & context)", HANDLE, "PhaseVersion", &phaseW,
         [&] { return got(phase->selectedVersion(pCv)); }, id(aCv)},
        {"PhaseList", 1, "find(String const & name, PhaseType const & type)", HANDLE, "Phase", &phaseListW,
         [&] { return got(phaseList->find("design", "DES")); }, txt("design") + txt("DES")},
        {"PhaseList", 2, "first()", HANDLE, "Phase", &phaseListW, [&] { return got(phaseList->first()); }, Bytes()},
        {"PhaseList", 3, "last()", HANDLE, "Phase", &phaseListW, [&] { return got(phaseList->last()); }, Bytes()},
        {"PhaseVersionList", 1, "find(Config const & config, VersionNumber const & nr)", HANDLE, "PhaseVersion",
         &pvListW, [&] { return got(pvList->find(pConfig, VersionNumber("3"))); }, id(aConfig) + txt("3")},
        {"PhaseVersion", 1, "configVersions()", LIST, "ConfigVersion", &pvW, [&] { return got(pv->configVersions()); },
         Bytes()},
        {"PhaseVersion", 2, "configVersionLinks()", LIST, "ConfigPhaseLink", &pvW,
         [&] { return got(pv->configVersionLinks()); }, Bytes()},
        {"PhaseVersion", 3, "systemVersions()", LIST, "SystemVersion", &pvW, [&] { return got(pv->systemVersions()); },
         Bytes()},
        {"PhaseVersion", 4, "systemVersionLinks()", LIST, "PhaseSystemLink", &pvW,
         [&] { return got(pv->systemVersionLinks()); }, Bytes()},
        {"PhaseVersion", 5, "derivedPhaseVersions()", LIST, "PhaseVersion", &pvW,
         [&] { return got(pv->derivedPhaseVersions()); }, Bytes()},
        {"PhaseVersion", 6, "previous(ConfigVersion const & configV)", HANDLE, "PhaseVersion", &pvW,
         [&] { return got(pv->previous(pCv)); }, id(aCv)},
        {"PhaseVersion", 7, "next(ConfigVersion const & configV)", HANDLE, "PhaseVersion", &pvW,
         [&] { return got(pv->next(pCv)); }, id(aCv)},
        {"PhaseVersion", 8, "copyStub(PhaseVersion const & other)", INT, nullptr, &pvW,
         [&] { return got(pv->copyStub(pPv)); }, id(aPv)},
        {"PhaseVersion", 9, "freezeStub(String const & comments)", INT, nullptr, &pvW,
         [&] { return got(pv->freezeStub("")); }, txt("")},
        {"PhaseVersion", 10, "findSystemVersion(System const & system)", HANDLE, "SystemVersion", &pvW,
         [&] { return got(pv->findSystemVersion(pSystem)); }, id(aSystem)},
        {"PhaseVersion", 11, "findSystemVersion(String const & name, SystemType const & type)", HANDLE,
         "SystemVersion", &pvW, [&] { return got(pv->findSystemVersion("n", "t")); }, txt("n") + txt("t")},
        {"PhaseVersion", 12, "findSystemVersion(Item const & item, SystemType const & type)", HANDLE, "SystemVersion",
         &pvW, [&] { return got(pv->findSystemVersion(pItem, "t")); }, id(anItem) + txt("t")},
        {"PhaseVersion", 13, "findSystemVersionLink(SystemVersion const & version)", HANDLE, "PhaseSystemLink", &pvW,
         [&] { return got(pv->findSystemVersionLink(pSv)); }, id(aSv)},
        {"PhaseVersion", 14, "findSystemVersionLink(System const & system)", HANDLE, "PhaseSystemLink", &pvW,
         [&] { return got(pv->findSystemVersionLink(pSystem)); }, id(aSystem)},
        {"PhaseVersion", 15, "findSystemVersionLink(String const & name, SystemType const & type)", HANDLE,
         "PhaseSystemLink", &pvW, [&] { return got(pv->findSystemVersionLink("n", "")); }, txt("n") + txt("")},
        {"PhaseVersion", 16, "findSystemVersionLink(Item const & item, SystemType const & type)", HANDLE,
         "PhaseSystemLink", &pvW, [&] { return got(pv->findSystemVersionLink(pItem, "t")); }, id(anItem) + txt("t")},
        {"PhaseVersion", 17,
         "createSystemVersion(String const & name, ItemType const & itemType, SystemType const & type, ConfigVersion const & configVersion, int itemDef)",
         HANDLE, "SystemVersion", &pvW, [&] { return got(pv->createSystemVersion("n", "it", "st", pCv, 2)); },
         txt("n") + txt("it") + txt("st") + id(aCv) + i32(2)},
        {"PhaseVersion", 18,
         "createSystemVersion(Item const & item, SystemType const & type, ConfigVersion const & configVersion, int itemDef)",
         HANDLE, "SystemVersion", &pvW, [&] { return got(pv->createSystemVersion(pItem, "st", pCv, -1)); },
         id(anItem) + txt("st") + id(aCv) + i32(-1)},
        {"PhaseVersion", 19, "deriveStub(SystemVersion const & version, ConfigVersion const & configVersion)", HANDLE,
         "SystemVersion", &pvW, [&] { return got(pv->deriveStub(pSv, pCv)); }, id(aSv) + id(aCv)},
        {"PhaseVersion", 20, "copyStub(SystemVersion const & version, ConfigVersion const & configVersion)", HANDLE,
         "SystemVersion", &pvW, [&] { return got(pv->copyStub(pSv, pCv)); }, id(aSv) + id(aCv)},
        {"PhaseVersion", 21, "selectStub(SystemVersion const & version, LinkObject::LinkStatus status)", INT, nullptr,
         &pvW, [&] { return got(pv->selectStub(pSv, linkStatus(4))); }, id(aSv) + i32(4)},
        {"PhaseVersion", 22, "deselectStub(SystemVersion const & version)", INT, nullptr, &pvW,
         [&] { return got(pv->deselectStub(pSv)); }, id(aSv)},
        {"PhaseVersion", 23, "removeStub(SystemVersion const & version)", INT, nullptr, &pvW,
         [&] { return got(pv->removeStub(pSv)); }, id(aSv)},
        {"PhaseVersion", 24, "derive(CustomFileVersion const & version)", HANDLE, "CustomFileVersion", &pvW,
         [&] { return got(pv->derive(pCfv)); }, id(aCfv)},
        {"PhaseVersion", 25, "copy(CustomFileVersion const & version)", HANDLE, "CustomFileVersion", &pvW,
         [&] { return got(pv->copy(pCfv)); }, id(aCfv)},
        {"PhaseVersion", 26, "select(CustomFileVersion const & version)", INT, nullptr, &pvW,
         [&] { return got(pv->select(pCfv)); }, id(aCfv)},
        {"PhaseVersion", 27, "deselect(CustomFileVersion const & version)", INT, nullptr, &pvW,
         [&] { return got(pv->deselect(pCfv)); }, id(aCfv)},
        {"PhaseVersion", 28, "remove(CustomFileVersion const & version)", INT, nullptr, &pvW,
         [&] { return got(pv->remove(pCfv)); }, id(aCfv)},
        {"PhaseVersion", 29,
         "searchCustomFileVersion(String const & name, FileType const & type, ConfigVersion const & configVersion)",
         HANDLE, "CustomFileVersion", &pvW, [&] { return got(pv->searchCustomFileVersion("vyenv", "", pCv)); },
         txt("vyenv") + txt("") + id(aCv)},
        {"PhaseVersion", 30, "createCustomFileVersion(String const & name, FileType const & type)", HANDLE,
         "CustomFileVersion", &pvW, [&] { return got(pv->createCustomFileVersion("f", "T")); }, txt("f") + txt("T")},
    };
    // Here too the fetch at index 0 is counted in: PhaseVersion has 30 rows and counts 31, Phase
    // has 10 and counts 11, PhaseList 3 and 4, PhaseVersionList 1 and 2. Overloads take an index
    // each, so findSystemVersionLink alone accounts for four of the phase version's.
    runRows(table, {{"Phase", 11}, {"PhaseList", 4}, {"PhaseVersion", 31}, {"PhaseVersionList", 2}});
}

// Phase-system links: the link has only the fetch.
TEST_F(Levels, PhaseSystemLinkMethodTables) {
    // The last two find overloads both end with the type and differ in how the system is named:
    // index 4 sends a text first, index 5 the identity of an item. The result class is the link in
    // all four find rows, whereas systemVersions() returns the versions at the far end of the
    // links.
    std::vector<Row> const table = {
        {"PhaseSystemLinkList", 1, "systemVersions()", LIST, "SystemVersion", &psllW,
         [&] { return got(psll->systemVersions()); }, Bytes()},
        {"PhaseSystemLinkList", 2, "find(SystemVersion const & version)", HANDLE, "PhaseSystemLink", &psllW,
         [&] { return got(psll->find(pSv)); }, id(aSv)},
        {"PhaseSystemLinkList", 3, "find(System const & system)", HANDLE, "PhaseSystemLink", &psllW,
         [&] { return got(psll->find(pSystem)); }, id(aSystem)},
        {"PhaseSystemLinkList", 4, "find(String const & name, SystemType const & type)", HANDLE, "PhaseSystemLink",
         &psllW, [&] { return got(psll->find("name", "type")); }, txt("name") + txt("type")},
        {"PhaseSystemLinkList", 5, "find(Item const & item, SystemType const & type)", HANDLE, "PhaseSystemLink",
         &psllW, [&] { return got(psll->find(pItem, "type")); }, id(anItem) + txt("type")},
    };
    // The five rows of the list plus its fetch make 6, and the link itself has just the fetch.
    runRows(table, {{"PhaseSystemLink", 1}, {"PhaseSystemLinkList", 6}});
}

// What goes out through base handles: a slot the class republishes goes
// under its own name and index through every handle (the custom-file
// operations out of index order), an inherited one under the declaring
// class's, always on the derived object's identity.
TEST_F(Levels, CallsThroughBaseHandles) {
    // These handles are built from the identities the fixture's own handles use, so cvAsLevel and
    // cv address the same object. The handle's type decides which methods can be written, but the
    // object's class decides what is sent: copy through cvAsLevel goes out as ConfigVersion index
    // 22, and the same call through pvAsLevel as PhaseVersion index 25.
    CustomLevelVersion cvAsLevel(obid(cvW));
    CustomLevelVersion pvAsLevel(obid(pvW));
    Version cvAsVersion(obid(cvW));
    Version pvAsVersion(obid(pvW));
    // A phase version is an item finder as well as a custom level version. Its finder methods are
    // inherited as they are, so enclosingScope through this handle goes out as ItemFinder index 5
    // and not under a PhaseVersion index.
    ItemFinder pvAsFinder(obid(pvW));
    CustomLevel configAsLevel(obid(configW));
    Versionable phaseAsVersionable(obid(phaseW));
    ControlledObject cplAsControlled(obid(cplW));
    // The lambdas below dereference these handles, so a conversion to a base class that gave nil
    // has to end the test here, before any of them runs.
    ASSERT_FALSE(cvAsLevel.isNil() || pvAsLevel.isNil() || pvAsFinder.isNil() || cvAsVersion.isNil());

    // A row gives a label, the call, the expected identity, the declaring class, the index and the
    // argument bytes. Results are dropped because the request is what is compared. In the row that
    // copies all files, cvAsLevel is the argument of a call on cv, so cvW is expected both as the
    // target and in the bytes: passing an object through a base handle does not change its
    // identity.
    runThrough({
        {"config version copy, level handle", [&] { cvAsLevel->copy(pCfv); }, cvW, "ConfigVersion", 22, id(aCfv)},
        {"config version derive, level handle", [&] { cvAsLevel->derive(pCfv); }, cvW, "ConfigVersion", 21, id(aCfv)},
        {"config version select, level handle", [&] { cvAsLevel->select(pCfv); }, cvW, "ConfigVersion", 23, id(aCfv)},
        {"config version deselect, level handle", [&] { cvAsLevel->deselect(pCfv); }, cvW, "ConfigVersion", 24,
         id(aCfv)},
        {"config version remove, level handle", [&] { cvAsLevel->remove(pCfv); }, cvW, "ConfigVersion", 25, id(aCfv)},
        {"phase version copy, level handle", [&] { pvAsLevel->copy(pCfv); }, pvW, "PhaseVersion", 25, id(aCfv)},
        {"phase version derive, level handle", [&] { pvAsLevel->derive(pCfv); }, pvW, "PhaseVersion", 24, id(aCfv)},
        {"phase version select, level handle", [&] { pvAsLevel->select(pCfv); }, pvW, "PhaseVersion", 26, id(aCfv)},
        {"phase version deselect, level handle", [&] { pvAsLevel->deselect(pCfv); }, pvW, "PhaseVersion", 27,
         id(aCfv)},
        {"phase version remove, level handle", [&] { pvAsLevel->remove(pCfv); }, pvW, "PhaseVersion", 28, id(aCfv)},
        {"environment file of a config version", [&] { cv->findCustomFileVersion("vyenv", ""); }, cvW,
         "CustomLevelVersion", 4, txt("vyenv") + txt("")},
        {"environment file of a phase version", [&] { pv->findCustomFileVersion("vyenv", ""); }, pvW,
         "CustomLevelVersion", 4, txt("vyenv") + txt("")},
        {"environment file, level handle", [&] { pvAsLevel->findCustomFileVersion("vyenv", ""); }, pvW,
         "CustomLevelVersion", 4, txt("vyenv") + txt("")},
        {"level's copy of all files", [&] { cv->copyCustomFileVersions(cvAsLevel); }, cvW, "CustomLevelVersion", 8,
         id(cvW)},
        {"unfreeze of a phase version", [&] { pv->unfreeze(); }, pvW, "Version", 4, Bytes()},
        {"isLeaf, version handle", [&] { cvAsVersion->isLeaf(); }, cvW, "Version", 7, Bytes()},
        {"current context of a config version", [&] { cv->currentContext(); }, cvW, "Version", 1, Bytes()},
        {"finder of a phase version", [&] { pv->findDefinition(pItem, pCv); }, pvW, "ItemFinder", 4,
         id(anItem) + id(aCv)},
        {"finder handle on a phase version", [&] { pvAsFinder->enclosingScope(pCv); }, pvW, "ItemFinder", 5,
         id(aCv)},
        {"keepers of a phase version", [&] { pv->keepers(); }, pvW, "ItemFinder", 1, Bytes()},
        {"custom files of a config", [&] { config->findCustomFile("f", "t"); }, configW, "CustomLevel", 2,
         txt("f") + txt("t")},
        {"custom level handle on a config", [&] { configAsLevel->customFiles(); }, configW, "CustomLevel", 1, Bytes()},
        {"create custom file of a phase", [&] { phase->createCustomFile("f", ""); }, phaseW, "CustomLevel", 3,
         txt("f") + txt("")},
        {"versions of a config", [&] { config->versions(); }, configW, "Versionable", 1, Bytes()},
        {"versionable handle on a phase", [&] { phaseAsVersionable->versions(); }, phaseW, "Versionable", 1, Bytes()},
        {"versions of a config version list", [&] { cvList->versions(); }, cvListW, "VersionList", 1, Bytes()},
        {"versions of a phase version list", [&] { pvList->versions(); }, pvListW, "VersionList", 1, Bytes()},
        {"config list's child right", [&] { configList->findNewChildRight("dev"); }, configListW, "ControlledList", 3,
         txt("dev")},
        {"phase list's child rights", [&] { phaseList->newChildRights(); }, phaseListW, "ControlledList", 1, Bytes()},
        {"config-phase link list's child rights", [&] { cpll->newChildRights(); }, cpllW, "ControlledList", 1,
         Bytes()},
        {"phase-system link list's child right", [&] { psll->findNewChildRight("r"); }, psllW, "ControlledList", 3,
         txt("r")},
        {"status of a config-phase link", [&] { cpl->status(linkStatus(2)); }, cplW, "LinkObject", 1, i32(2)},
        {"status of a phase-system link", [&] { psl->status(linkStatus(5)); }, pslW, "LinkObject", 1, i32(5)},
        {"controlled class of a link", [&] { cplAsControlled->controlledClass(); }, cplW, "ControlledObject", 1,
         Bytes()},
        {"permission of a phase version", [&] { pv->supports(static_cast<Controlled::Action>(1)); }, pvW,
         "Controlled", 2, i32(1)},
        {"property of a phase", [&] { phase->getPropertyValue("fileSystemPath"); }, phaseW, "PropertyObject", 5,
         txt("fileSystemPath")},
        {"lock of a config version", [&] { cv->lockForWrite("edit"); }, cvW, "RepositoryObject", 1, txt("edit")},
        {"lock of a phase version list", [&] { pvList->unlock(); }, pvListW, "RepositoryObject", 3, Bytes()},
    });
}

// Each class's packed image with all its base sections in reading order:
// every accessor of every section, the shared controlled-object part read
// once, the phase version's empty finder record between its level-version
// and version sections, and the link lists' outliers (the phase-system
// list's project after its sequence, here of count 0).
TEST_F(Levels, ImagesUnpackAllBaseSections) {
    // Identities for the fields of the base sections. The same b builds the sections and is handed
    // to the expect helpers, so what is stored and what is expected come from one source. The
    // identities created below fill the fields of each class's own section.
    BaseIds const b;
    WireObid const project = fresh("Project");
    WireObid const config2 = fresh("Config");
    WireObid const cv2 = fresh("ConfigVersion");
    WireObid const cvl = fresh("ConfigVersionList");
    WireObid const links = fresh("ConfigPhaseLinkList");
    WireObid const link = fresh("ConfigPhaseLink");
    WireObid const phase2 = fresh("Phase");
    // A second phase is needed because a phase links to two others. With one identity for both
    // fields, a reader that swapped firstLinkedPhase and secondLinkedPhase would still pass.
    WireObid const phase3 = fresh("Phase");
    WireObid const pv2 = fresh("PhaseVersion");
    WireObid const pvl = fresh("PhaseVersionList");
    WireObid const systems = fresh("SystemList");
    WireObid const system = fresh("System");
    WireObid const sv = fresh("SystemVersion");
    // The phase version's own link list, kept distinct from b.fileLinks, which its level-version
    // base returns from linkList(). The two attributes have similar roles in the image but come
    // from different sections.
    WireObid const sysLinks = fresh("PhaseSystemLinkList");

    // Each entry holds the class name, the image and a check that gets the identity the image is
    // stored under. with() puts the class's further sections after the shared controlled ones, and
    // their order in the braces is the order in which the proxy reads them. Nearly every field
    // gets an identity of its own, so a field read from the wrong place shows up as a wrong
    // identity rather than passing by chance.
    loadImages({
        {"Config",
         with(controlledSections(b), {customLevelSection(b), versionableSection(b),
                                      {"Config", txt("release") + id(project) + id(cvl)}}),
         [&](OBID const &w) {
             // A config has two attributes that are easy to confuse: versionList() comes from its
             // versionable base and configVersionList() from its own section. They hold
             // b.versionList and cvl, so reading one for the other fails the check.
             Config h(w);
             expectControlledPart(h, b);
             EXPECT_EQ(obid(b.customFiles), idOf(h->customFileList()));
             EXPECT_EQ(obid(b.versionList), idOf(h->versionList()));
             EXPECT_EQ(String("release"), h->configName());
             EXPECT_EQ(obid(project), idOf(h->project()));
             EXPECT_EQ(obid(cvl), idOf(h->configVersionList()));
             // The state is checked after the accessors, since reading an attribute is what makes
             // the proxy load. An image that fails to unpack leaves the proxy NOT_LOADED, so this
             // line also shows that the reading got through all the sections.
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
        {"ConfigList",
         with(controlledListSections(b), {{"ConfigList", id(project) + peer::bareHandles({config2, configW})}}),
         [&](OBID const &w) {
             ConfigList h(w);
             expectControlledListPart(h, b);
             EXPECT_EQ(obid(project), idOf(h->project()));
             // An ASSERT guards the indexing below: with a shorter sequence the element reads
             // would go past its end. Inside a lambda it returns from the lambda alone, so the
             // rest of the test still runs. The elements keep the order in which they were packed,
             // config2 first and configW second.
             ASSERT_EQ(2, h->configs().length());
             EXPECT_EQ(obid(config2), idOf(h->configs()[0]));
             EXPECT_EQ(obid(configW), idOf(h->configs()[1]));
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
        {"ConfigVersion",
         with(controlledSections(b), {customLevelVersionSection(b), versionSection(b),
                                      {"ConfigVersion", id(project) + id(config2) + id(links) + id(cv2)}}),
         [&](OBID const &w) {
             // The level-version section comes before the version section, and the class's own
             // record holds four identities in the order project, config, link list and related
             // version. linkList() reads the custom-file links of the base, phaseLinkList() the
             // phase links of this class.
             ConfigVersion h(w);
             expectControlledPart(h, b);
             EXPECT_EQ(obid(b.customLevel), idOf(h->customLevel()));
             EXPECT_EQ(obid(b.fileLinks), idOf(h->linkList()));
             expectVersionPart(h, b);
             EXPECT_EQ(obid(project), idOf(h->project()));
             EXPECT_EQ(obid(config2), idOf(h->config()));
             EXPECT_EQ(obid(links), idOf(h->phaseLinkList()));
             EXPECT_EQ(obid(cv2), idOf(h->relatedConfigVersion()));
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
        {"ConfigVersionList",
         with(controlledListSections(b),
              {versionListSection(b), {"ConfigVersionList", id(project) + id(config2) + peer::bareHandles({cv2})}}),
         [&](OBID const &w) {
             // versionable() comes from the version-list base and config() from this class's own
             // section, with different identities in the two. The project and the config stand
             // before the sequence, so both are read before its length is known.
             ConfigVersionList h(w);
             expectControlledListPart(h, b);
             EXPECT_EQ(obid(b.versionable), idOf(h->versionable()));
             EXPECT_EQ(obid(project), idOf(h->project()));
             EXPECT_EQ(obid(config2), idOf(h->config()));
             ASSERT_EQ(1, h->configVersions().length());
             EXPECT_EQ(obid(cv2), idOf(h->configVersions()[0]));
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
        {"ConfigPhaseLink",
         with(controlledSections(b),
              {linkObjectSection(7), {"ConfigPhaseLink", id(cv2) + id(phase2) + id(pv2) + id(project)}}),
         [&](OBID const &w) {
             // The status lies in the LinkObject section, ahead of the four identities of the link
             // itself. It is cast back to int so that the check compares the number that was
             // packed, 7, without needing an enumerator for it.
             ConfigPhaseLink h(w);
             expectControlledPart(h, b);
             EXPECT_EQ(7, static_cast<int>(h->linkStatus()));
             EXPECT_EQ(obid(cv2), idOf(h->configVersion()));
             EXPECT_EQ(obid(phase2), idOf(h->phase()));
             EXPECT_EQ(obid(pv2), idOf(h->phaseVersion()));
             EXPECT_EQ(obid(project), idOf(h->project()));
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
        {"ConfigPhaseLinkList",
         with(controlledListSections(b),
              {{"LinkList", Bytes()}, {"ConfigPhaseLinkList", id(cv2) + peer::bareHandles({link, cplW})}}),
         [&](OBID const &w) {
             // The LinkList record carries no bytes, yet it has to be in the image: the reader
             // expects a record for that base before it reaches the list's own. The record after
             // it holds the config version and then the two links.
             ConfigPhaseLinkList h(w);
             expectControlledListPart(h, b);
             EXPECT_EQ(obid(cv2), idOf(h->configVersion()));
             ASSERT_EQ(2, h->configPhaseLinks().length());
             EXPECT_EQ(obid(link), idOf(h->configPhaseLinks()[0]));
             EXPECT_EQ(obid(cplW), idOf(h->configPhaseLinks()[1]));
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
        {"Phase",
         with(controlledSections(b),
              {customLevelSection(b), versionableSection(b),
               {"Phase", txt("design.x") + txt("DES") + id(project) + id(pvl) + id(systems) + id(phase2) +
                             id(phase3)}}),
         [&](OBID const &w) {
             // The phase's own record starts with two texts, name and type, before its five
             // identities. The dot in "design.x" is part of the name and has to come back with it.
             // As with a config, versionList() belongs to the versionable base and
             // phaseVersionList() to the phase.
             Phase h(w);
             expectControlledPart(h, b);
             EXPECT_EQ(obid(b.customFiles), idOf(h->customFileList()));
             EXPECT_EQ(obid(b.versionList), idOf(h->versionList()));
             EXPECT_EQ(String("design.x"), h->phaseName());
             EXPECT_EQ(String("DES"), h->phaseType());
             EXPECT_EQ(obid(project), idOf(h->project()));
             EXPECT_EQ(obid(pvl), idOf(h->phaseVersionList()));
             EXPECT_EQ(obid(systems), idOf(h->systemList()));
             EXPECT_EQ(obid(phase2), idOf(h->firstLinkedPhase()));
             EXPECT_EQ(obid(phase3), idOf(h->secondLinkedPhase()));
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
        {"PhaseList",
         with(controlledListSections(b), {{"PhaseList", id(project) + peer::bareHandles({phase2, phase3, phaseW})}}),
         [&](OBID const &w) {
             PhaseList h(w);
             expectControlledListPart(h, b);
             EXPECT_EQ(obid(project), idOf(h->project()));
             ASSERT_EQ(3, h->phases().length());
             // The second and third elements are checked because reaching them correctly means
             // that the elements before them were read with the right size.
             EXPECT_EQ(obid(phase3), idOf(h->phases()[1]));
             EXPECT_EQ(obid(phaseW), idOf(h->phases()[2]));
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
        {"PhaseVersion",
         with(controlledSections(b),
              {customLevelVersionSection(b), {"ItemFinder", Bytes()}, versionSection(b),
               {"PhaseVersion", id(project) + id(phase2) + id(config2) + id(sysLinks) + id(pv2)}}),
         [&](OBID const &w) {
             // Compared with a config version's image, this one has the ItemFinder record between
             // the two version sections. The record has no fields, so no accessor can show that it
             // was read; what shows it is that the version section and the phase version's own
             // fields after it come out right. In the own record the phase comes before the
             // config.
             PhaseVersion h(w);
             expectControlledPart(h, b);
             EXPECT_EQ(obid(b.customLevel), idOf(h->customLevel()));
             EXPECT_EQ(obid(b.fileLinks), idOf(h->linkList()));
             expectVersionPart(h, b);
             EXPECT_EQ(obid(project), idOf(h->project()));
             EXPECT_EQ(obid(phase2), idOf(h->phase()));
             EXPECT_EQ(obid(config2), idOf(h->config()));
             EXPECT_EQ(obid(sysLinks), idOf(h->systemLinkList()));
             EXPECT_EQ(obid(pv2), idOf(h->relatedPhaseVersion()));
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
        {"PhaseVersionList",
         with(controlledListSections(b),
              {versionListSection(b), {"PhaseVersionList", id(project) + id(phase2) + peer::bareHandles({pv2, pvW})}}),
         [&](OBID const &w) {
             // Laid out like the config version list, with the phase in the place of the config:
             // project, phase, then the sequence. The second element is pvW, which is checked by
             // identity alone.
             PhaseVersionList h(w);
             expectControlledListPart(h, b);
             EXPECT_EQ(obid(b.versionable), idOf(h->versionable()));
             EXPECT_EQ(obid(project), idOf(h->project()));
             EXPECT_EQ(obid(phase2), idOf(h->phase()));
             ASSERT_EQ(2, h->phaseVersions().length());
             EXPECT_EQ(obid(pvW), idOf(h->phaseVersions()[1]));
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
        {"PhaseSystemLink",
         with(controlledSections(b),
              {linkObjectSection(-2), {"PhaseSystemLink", id(pv2) + id(system) + id(sv) + id(project)}}),
         [&](OBID const &w) {
             // A negative status has to keep its sign through the load, so -2 goes in and -2 is
             // expected back. In both link classes the project is the last field of the record,
             // while in the version classes it is the first.
             PhaseSystemLink h(w);
             expectControlledPart(h, b);
             EXPECT_EQ(-2, static_cast<int>(h->linkStatus()));
             EXPECT_EQ(obid(pv2), idOf(h->phaseVersion()));
             EXPECT_EQ(obid(system), idOf(h->system()));
             EXPECT_EQ(obid(sv), idOf(h->systemVersion()));
             EXPECT_EQ(obid(project), idOf(h->project()));
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
        {"PhaseSystemLinkList",
         with(controlledListSections(b),
              {{"LinkList", Bytes()}, {"PhaseSystemLinkList", id(pv2) + peer::bareHandles({}) + id(project)}}),
         [&](OBID const &w) {
             // Here the project follows the sequence, whereas the config-phase link list ends with
             // its sequence. An empty sequence still occupies its count in the image, and the
             // reader has to step over it: if it did not, the project would be read from the wrong
             // position.
             PhaseSystemLinkList h(w);
             expectControlledListPart(h, b);
             EXPECT_EQ(obid(pv2), idOf(h->phaseVersion()));
             EXPECT_EQ(0, h->systemLinks().length());
             EXPECT_EQ(obid(project), idOf(h->project()));
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
    });
}

// A base record missing from an image (the phase version's empty finder
// record included) fails the unpacking: 120025, and the proxy stays not
// loaded.
TEST_F(Levels, ImageWithoutABaseRecordIsNotLoaded) {
    // Apart from the record that is left out or misplaced, these images are built from the same
    // sections as the complete ones in the test above, so the failure can be put down to that
    // record.
    BaseIds const b;
    WireObid const project = fresh("Project");
    // The phase version's own fields are complete and in reading order: project, phase, config,
    // link list, related version. Both PhaseVersion cases share them, so neither can fail because
    // of its last section.
    Bytes const pvFields = id(project) + id(phaseW) + id(configW) + id(psllW) + id(pvW);
    // The cases leave out, in turn, a phase version's finder record, a config's versionable
    // section, a config version's level-version section and a link list's empty LinkList record.
    // The second PhaseVersion case has every record but in the wrong order, which shows that a
    // record is expected at its position and not searched for.
    struct {
        char const *cls;
        std::vector<peer::Section> sections;
    } const cases[] = {
        {"PhaseVersion", with(controlledSections(b), {customLevelVersionSection(b), versionSection(b),
                                                      {"PhaseVersion", pvFields}})},
        // the finder record after the version's: out of reading order
        {"PhaseVersion", with(controlledSections(b), {customLevelVersionSection(b), versionSection(b),
                                                      {"ItemFinder", Bytes()}, {"PhaseVersion", pvFields}})},
        {"Config", with(controlledSections(b), {customLevelSection(b), {"Config", txt("c") + id(project) + id(cvListW)}})},
        {"ConfigVersion", with(controlledSections(b), {versionSection(b), {"ConfigVersion", id(project) + id(configW) +
                                                                                              id(cpllW) + id(cvW)}})},
        {"PhaseSystemLinkList",
         with(controlledListSections(b), {{"PhaseSystemLinkList", id(pvW) + peer::bareHandles({}) + id(project)}})},
    };
    // The loop uses no ASSERT, so one failing class does not hide the others.
    for (auto const &c : cases) {
        SCOPED_TRACE(c.cls);
        // The handler collects message numbers, and the check below expects exactly one. Without
        // clearing, the second case would also see the message of the first.
        handler().clear();
        // A new object for each case, so that no proxy from an earlier round, with its load state,
        // stands in for this one. It matters most for the two cases of the same class.
        WireObid const w = fresh(c.cls);
        server.put(w, c.sections);
        // A handle of the common base serves every class in the list, so one loop body is enough.
        // The image is still that of the concrete class named in c.cls.
        RepositoryObject h(obid(w));
        // Called for its effect: reading an attribute starts the load that is meant to fail. The
        // name it returns says nothing about the outcome, so it is dropped.
        h->objectName();
        // The braces make a vector with one element, the message number, and comparing whole
        // vectors also rules out a second message following from the same failure.
        EXPECT_EQ(std::vector<int>{ORB_MSG_PACKED_IMAGE}, numbers());
        // NOT_LOADED matters beyond the message: the sections before the gap were readable, and a
        // proxy that counted as loaded after them would hand out fields that were never read.
        EXPECT_EQ(ORB_proxy::NOT_LOADED, h->loadState());
    }
}

// An enumeration whose read fails keeps what it held: the preset 0 on a
// first load, the last good value on a later one, while the attributes
// before it are read again.
TEST_F(Levels, EnumerationKeepsItsValueWhenItsReadFails) {
    // Each row below holds a label, the class, a good image, a cut image and a reader that returns
    // the enumeration as an int. The link's cut image has an empty LinkObject record, so the
    // status is the first thing missing. The version's has "1.2" and "label" and then ends, so two
    // attributes are read before the status fails. The kept value is therefore 0 if the cut image
    // comes first and 3 if the good one was loaded before it.
    BaseIds const b;
    WireObid const pv2 = fresh("PhaseVersion");
    WireObid const project = fresh("Project");
    // Each good image holds the enumeration at 3; each cut one ends where
    // the enumeration starts.
    runKeptEnumerations({
        {"link status", "ConfigPhaseLink",
         with(controlledSections(b), {linkObjectSection(3), {"ConfigPhaseLink", id(cvW) + id(phaseW) + id(pv2) + id(project)}}),
         with(controlledSections(b), {{"LinkObject", Bytes()}}),
         [](OBID const &w) { return static_cast<int>(ConfigPhaseLink(w)->linkStatus()); }},
        {"version status", "ConfigVersion",
         with(controlledSections(b), {customLevelVersionSection(b), {"Version", versionFields(b, 3)},
                                      {"ConfigVersion", id(project) + id(configW) + id(cpllW) + id(cvW)}}),
         with(controlledSections(b), {customLevelVersionSection(b), {"Version", txt("1.2") + txt("label")}}),
         [](OBID const &w) { return static_cast<int>(ConfigVersion(w)->status()); }},
    });
}

// Handle parameters: all of these classes' must not be nil, the same
// names that other classes accept empty included; the refusal comes
// before anything is sent.
TEST_F(Levels, NilHandleParametersAreRefused) {
    // Shows that the nil check also applies when the call comes in through a base handle: remove
    // with a nil file version is refused there under the parameter name "version", just as a
    // direct call would name it.
    CustomLevelVersion cvAsLevel(obid(cvW));
    // The last column is the name of the refused parameter, as it stands in the signature. A
    // refused call answers by its result kind: -1 for an int, a nil handle, or a sequence of
    // length 0. In the row with two nil arguments "version" is expected and not "configVersion",
    // so the parameters are checked from left to right and the first nil one is reported.
    runRefusedNils({
        {"create before", [&] { EXPECT_TRUE(cv->createPhaseVersionBefore("n", "t", Phase()).isNil()); }, "next"},
        {"create behind", [&] { EXPECT_TRUE(cv->createPhaseVersionBehind("n", "t", Phase()).isNil()); }, "previous"},
        {"copy stub", [&] { EXPECT_EQ(-1, cv->copyStub(ConfigVersion())); }, "other"},
        {"find phase version", [&] { EXPECT_TRUE(cv->findPhaseVersion(Phase()).isNil()); }, "phase"},
        {"find link by version", [&] { EXPECT_TRUE(cv->findPhaseVersionLink(PhaseVersion()).isNil()); }, "version"},
        {"select stub", [&] { EXPECT_EQ(-1, cv->selectStub(PhaseVersion(), linkStatus(1))); }, "version"},
        {"custom file through the level handle", [&] { EXPECT_EQ(-1, cvAsLevel->remove(CustomFileVersion())); },
         "version"},
        {"link list by phase", [&] { EXPECT_TRUE(cpll->find(Phase()).isNil()); }, "phase"},
        {"link list by version", [&] { EXPECT_TRUE(cpll->find(PhaseVersion()).isNil()); }, "version"},
        {"phases of a config", [&] { EXPECT_EQ(0, phase->phaseVersions(Config()).length()); }, "config"},
        {"move before", [&] { EXPECT_EQ(-1, phase->moveBefore(Phase())); }, "other"},
        {"system by item", [&] { EXPECT_TRUE(phase->findSystem(Item(), "t").isNil()); }, "item"},
        {"selected version", [&] { EXPECT_TRUE(phase->selectedVersion(ConfigVersion()).isNil()); }, "context"},
        {"version list by config", [&] { EXPECT_TRUE(pvList->find(Config(), VersionNumber("1")).isNil()); },
         "config"},
        {"previous", [&] { EXPECT_TRUE(pv->previous(ConfigVersion()).isNil()); }, "configV"},
        {"create system version", [&] { EXPECT_TRUE(pv->createSystemVersion("n", "i", "s", ConfigVersion(), 0).isNil()); },
         "configVersion"},
        {"derive stub, first of two nil", [&] { EXPECT_TRUE(pv->deriveStub(SystemVersion(), ConfigVersion()).isNil()); },
         "version"},
        {"search with context", [&] { EXPECT_TRUE(pv->searchCustomFileVersion("f", "", ConfigVersion()).isNil()); },
         "configVersion"},
        {"system link by system", [&] { EXPECT_TRUE(psll->find(System()).isNil()); }, "system"},
        {"system link by item", [&] { EXPECT_TRUE(psll->find(Item(), "t").isNil()); }, "item"},
    });
}

// A failed call answers the result kind's failure value, whichever way
// it fails.
TEST_F(Levels, FailedCallsAnswerTheFailureValue) {
    // select through this handle is sent as PhaseVersion index 26, which is why the answer for it
    // is installed under that class and index and not under CustomLevelVersion.
    CustomLevelVersion pvAsLevel(obid(pvW));
    // The installed answers are all good ones that differ from the failure values: 0 against -1, a
    // handle to aPv against nil, one element against length 0. If a stub took such a reply as
    // valid in spite of the failure, its expectation would not hold, so a match means the failure
    // was noticed.
    server.on("ConfigVersion", 5, [](peer::OrbRequest const &) { return xdrInt(0); });
    server.on("ConfigVersion", 7, [&](peer::OrbRequest const &) { return server.handle(aPv, false); });
    // One element is enough to tell a delivered list from the empty one that a failed call must
    // return.
    server.on("ConfigVersion", 1, [&](peer::OrbRequest const &) { return server.handles({aPv}, false); });
    server.on("PhaseVersion", 26, [](peer::OrbRequest const &) { return xdrInt(0); });
    underFailures({
        {"int", [&] { EXPECT_EQ(-1, cv->copyStub(pCv)); }},
        {"handle", [&] { EXPECT_TRUE(cv->findPhaseVersion("n", "t").isNil()); }},
        {"sequence", [&] { EXPECT_EQ(0, cv->phaseVersions().length()); }},
        {"republished int through the level handle", [&] { EXPECT_EQ(-1, pvAsLevel->select(pCfv)); }},
    });
}

// The operations the client layer writes answer 120071 while none is
// installed, sending nothing; the stubs under them are callable as they
// are (the tables above).
TEST_F(Levels, HandWrittenHalvesNeedTheClientLayer) {
    // freeze is called through Version handles, yet the name expected in the message is that of
    // the concrete class, ConfigVersion_proxy or PhaseVersion_proxy. The override of the derived
    // class is thus reached through the base.
    Version cvAsVersion(obid(cvW));
    Version pvAsVersion(obid(pvW));
    // Stays empty: it is there to satisfy the signatures of the two externals operations, which
    // answer before its contents could matter.
    ORB_Sequence<FileVersion> frozen;
    // The text is the name reported for the operation. It carries no signature, so derive() and
    // derive(pPv) share one name. The result kind can differ between overloads: a phase version's
    // copy(pPv) answers -1, its copy(pSv, pCv) a nil handle. The results of directory are not
    // checked, just the report. The overloads that take a custom file version are absent because
    // they are remote methods and need no client layer.
    runNotAvailable({
        {"Config_proxy::name", [&] { EXPECT_EQ(-1, config->name("new")); }},
        {"ConfigVersion_proxy::derive", [&] { EXPECT_TRUE(cv->derive().isNil()); }},
        {"ConfigVersion_proxy::copy", [&] { EXPECT_EQ(-1, cv->copy(pCv)); }},
        {"ConfigVersion_proxy::freeze", [&] { EXPECT_EQ(-1, cvAsVersion->freeze("c")); }},
        {"ConfigVersion_proxy::derive", [&] { EXPECT_TRUE(cv->derive(pPv).isNil()); }},
        {"ConfigVersion_proxy::select", [&] { EXPECT_EQ(-1, cv->select(pPv, linkStatus(1))); }},
        {"ConfigVersion_proxy::deselect", [&] { EXPECT_EQ(-1, cv->deselect(pPv)); }},
        {"ConfigVersion_proxy::remove", [&] { EXPECT_EQ(-1, cv->remove(pPv)); }},
        {"ConfigVersion_proxy::directory", [&] { cv->directory(); }},
        {"ConfigVersion_proxy::freezeWorkingExternals", [&] { EXPECT_EQ(-1, cv->freezeWorkingExternals("c", frozen)); }},
        {"ConfigVersion_proxy::unfreezeExternals", [&] { EXPECT_EQ(-1, cv->unfreezeExternals(frozen)); }},
        {"PhaseVersion_proxy::copy", [&] { EXPECT_EQ(-1, pv->copy(pPv)); }},
        {"PhaseVersion_proxy::freeze", [&] { EXPECT_EQ(-1, pvAsVersion->freeze("c")); }},
        {"PhaseVersion_proxy::derive", [&] { EXPECT_TRUE(pv->derive(pSv, pCv).isNil()); }},
        {"PhaseVersion_proxy::copy", [&] { EXPECT_TRUE(pv->copy(pSv, pCv).isNil()); }},
        {"PhaseVersion_proxy::select", [&] { EXPECT_EQ(-1, pv->select(pSv, linkStatus(1))); }},
        {"PhaseVersion_proxy::deselect", [&] { EXPECT_EQ(-1, pv->deselect(pSv)); }},
        {"PhaseVersion_proxy::remove", [&] { EXPECT_EQ(-1, pv->remove(pSv)); }},
        {"PhaseVersion_proxy::directory", [&] { pv->directory(pCv); }},
        {"PhaseVersion_proxy::freezeWorkingExternals", [&] { EXPECT_EQ(-1, pv->freezeWorkingExternals("c", frozen)); }},
    });
}
