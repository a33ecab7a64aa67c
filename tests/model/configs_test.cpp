/*
 * Checks the client proxies of the configuration and phase classes against a test server that
 * answers in place of a real repository. The fixture creates wire identities and puts typed
 * handles on them; each test then describes its cases as data, either a call in a lambda beside
 * the class, index and bytes it has to produce, or a packed image beside the accessors that read
 * it back. Runners such as runRows() and loadImages() take those tables, so a new case is normally
 * a new entry and not new control flow. Expected bytes are put together by hand in argument order,
 * independently of the proxies. The tests depend on no order among themselves, since gtest builds
 * a new fixture for each.
 */
#include "tests/model/tablefixture.h"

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
using peer::WireObid;

namespace {

// Lets a case use one plain number on both sides: linkStatus(-3) goes into selectStub() while
// xdrInt(-3) stands in the expected bytes. The cast checks no range, so the numbers in the tables
// are there to be recognised after the trip and need not be meaningful link states.
LinkObject::LinkStatus linkStatus(int value) { return static_cast<LinkObject::LinkStatus>(value); }

// Holds the identities and handles the tests share. Members are initialised in declaration order,
// so the identities have to stay above the handles: config{obid(configW)} reads configW, and a
// handle moved above its identity would be built from an object not yet constructed. The
// identities are const members, so the addresses that rows take of them, such as &configW, stay
// valid and keep naming the same target for the whole test.
class Levels : public TableTest {
protected:
    // Targets: one object of each class, nothing stored (stubs never fetch).
    WireObid const configW = fresh("Config");
    WireObid const configListW = fresh("ConfigList");
    // Besides being the target behind cv, this identity is used for the base handles in the tests
    // below and as a field value inside some packed images. In those images only its bytes matter.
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
    // A second configuration version beside cvW. In ConfigVersion's copyStub() row the call is
    // made on cvW and the expected bytes are aCv's, so a stub that sent its own identity in place
    // of the argument would not match. The other parameters that share a class with a target, such
    // as aPhase and aPv, work the same way.
    WireObid const aCv = fresh("ConfigVersion");
    WireObid const aPhase = fresh("Phase");
    WireObid const aPv = fresh("PhaseVersion");
    WireObid const aCfv = fresh("CustomFileVersion");
    WireObid const aSystem = fresh("System");
    WireObid const aSv = fresh("SystemVersion");
    WireObid const anItem = fresh("Item");

    // Handles through which the calls are made. Each is built from the identity with the matching
    // name and the suffix W, which is also the identity a row gives as its target; a pair that got
    // out of step would make rows expect the call on the wrong object.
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

    // Handles passed as arguments. Each wraps one of the parameter identities above, so a row can
    // pass pConfig to the call and write aConfig.bytes() as the expected encoding of the same
    // object.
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
    // A row gives the declaring class, the method's index in that class, its signature, the kind
    // of result, the class of the returned object or nullptr for a plain int, the expected
    // argument bytes, the call, and the target's identity. Overloads have indexes of their own, so
    // the argument type decides what goes out: findPhaseVersionLink() is 9 for a phase version, 10
    // for a phase and 11 for name and type. Several rows pass an empty string, as 11 and 26 do,
    // because it still has to be encoded as an argument and not left out.
    std::vector<Row> const table = {
        {"Config", 1, "configVersions()", LIST, "ConfigVersion", Bytes(), [&] { return got(config->configVersions()); },
         &configW},
        {"Config", 2, "nameStub(String const & newName)", INT, nullptr, xdrText("renamed"),
         [&] { return got(config->nameStub("renamed")); }, &configW},
        {"ConfigList", 1, "find(String const & name)", HANDLE, "Config", xdrText("main"),
         [&] { return got(configList->find("main")); }, &configListW},
        {"ConfigVersionList", 1, "find(VersionNumber const & nr)", HANDLE, "ConfigVersion", xdrText("2.5"),
         [&] { return got(cvList->find(VersionNumber("2.5"))); }, &cvListW},
        {"ConfigVersion", 1, "phaseVersions()", LIST, "PhaseVersion", Bytes(), [&] { return got(cv->phaseVersions()); },
         &cvW},
        {"ConfigVersion", 2, "phaseVersionLinks()", LIST, "ConfigPhaseLink", Bytes(),
         [&] { return got(cv->phaseVersionLinks()); }, &cvW},
        {"ConfigVersion", 3, "derivedConfigVersions()", LIST, "ConfigVersion", Bytes(),
         [&] { return got(cv->derivedConfigVersions()); }, &cvW},
        {"ConfigVersion", 4, "deriveStub()", HANDLE, "ConfigVersion", Bytes(), [&] { return got(cv->deriveStub()); },
         &cvW},
        {"ConfigVersion", 5, "copyStub(ConfigVersion const & other)", INT, nullptr, aCv.bytes(),
         [&] { return got(cv->copyStub(pCv)); }, &cvW},
        {"ConfigVersion", 6, "freezeStub(String const & comments)", INT, nullptr, xdrText("frozen for 2.0"),
         [&] { return got(cv->freezeStub("frozen for 2.0")); }, &cvW},
        {"ConfigVersion", 7, "findPhaseVersion(String const & name, PhaseType const & type)", HANDLE, "PhaseVersion",
         xdrText("design") + xdrText("DES"), [&] { return got(cv->findPhaseVersion("design", "DES")); }, &cvW},
        {"ConfigVersion", 8, "findPhaseVersion(Phase const & phase)", HANDLE, "PhaseVersion", aPhase.bytes(),
         [&] { return got(cv->findPhaseVersion(pPhase)); }, &cvW},
        {"ConfigVersion", 9, "findPhaseVersionLink(PhaseVersion const & version)", HANDLE, "ConfigPhaseLink", aPv.bytes(),
         [&] { return got(cv->findPhaseVersionLink(pPv)); }, &cvW},
        {"ConfigVersion", 10, "findPhaseVersionLink(Phase const & phase)", HANDLE, "ConfigPhaseLink", aPhase.bytes(),
         [&] { return got(cv->findPhaseVersionLink(pPhase)); }, &cvW},
        {"ConfigVersion", 11, "findPhaseVersionLink(String const & name, PhaseType const & type)", HANDLE,
         "ConfigPhaseLink", xdrText("") + xdrText("T"), [&] { return got(cv->findPhaseVersionLink("", "T")); }, &cvW},
        {"ConfigVersion", 12, "firstPhaseVersion()", HANDLE, "PhaseVersion", Bytes(),
         [&] { return got(cv->firstPhaseVersion()); }, &cvW},
        {"ConfigVersion", 13, "lastPhaseVersion()", HANDLE, "PhaseVersion", Bytes(),
         [&] { return got(cv->lastPhaseVersion()); }, &cvW},
        {"ConfigVersion", 14, "createPhaseVersion(String const & name, PhaseType const & type)", HANDLE, "PhaseVersion",
         xdrText("test") + xdrText("TST"), [&] { return got(cv->createPhaseVersion("test", "TST")); }, &cvW},
        {"ConfigVersion", 15,
         "createPhaseVersionBefore(String const & name, PhaseType const & type, Phase const & next)", HANDLE,
         "PhaseVersion", xdrText("a") + xdrText("b") + aPhase.bytes(),
         [&] { return got(cv->createPhaseVersionBefore("a", "b", pPhase)); }, &cvW},
        {"ConfigVersion", 16,
         "createPhaseVersionBehind(String const & name, PhaseType const & type, Phase const & previous)", HANDLE,
         "PhaseVersion", xdrText("c") + xdrText("d") + aPhase.bytes(),
         [&] { return got(cv->createPhaseVersionBehind("c", "d", pPhase)); }, &cvW},
        {"ConfigVersion", 17, "deriveStub(PhaseVersion const & version)", HANDLE, "PhaseVersion", aPv.bytes(),
         [&] { return got(cv->deriveStub(pPv)); }, &cvW},
        {"ConfigVersion", 18, "selectStub(PhaseVersion const & version, LinkObject::LinkStatus status)", INT, nullptr,
         aPv.bytes() + xdrInt(-3), [&] { return got(cv->selectStub(pPv, linkStatus(-3))); }, &cvW},
        {"ConfigVersion", 19, "deselectStub(PhaseVersion const & version)", INT, nullptr, aPv.bytes(),
         [&] { return got(cv->deselectStub(pPv)); }, &cvW},
        {"ConfigVersion", 20, "removeStub(PhaseVersion const & version)", INT, nullptr, aPv.bytes(),
         [&] { return got(cv->removeStub(pPv)); }, &cvW},
        {"ConfigVersion", 21, "derive(CustomFileVersion const & version)", HANDLE, "CustomFileVersion", aCfv.bytes(),
         [&] { return got(cv->derive(pCfv)); }, &cvW},
        {"ConfigVersion", 22, "copy(CustomFileVersion const & version)", HANDLE, "CustomFileVersion", aCfv.bytes(),
         [&] { return got(cv->copy(pCfv)); }, &cvW},
        {"ConfigVersion", 23, "select(CustomFileVersion const & version)", INT, nullptr, aCfv.bytes(),
         [&] { return got(cv->select(pCfv)); }, &cvW},
        {"ConfigVersion", 24, "deselect(CustomFileVersion const & version)", INT, nullptr, aCfv.bytes(),
         [&] { return got(cv->deselect(pCfv)); }, &cvW},
        {"ConfigVersion", 25, "remove(CustomFileVersion const & version)", INT, nullptr, aCfv.bytes(),
         [&] { return got(cv->remove(pCfv)); }, &cvW},
        {"ConfigVersion", 26, "searchCustomFileVersion(String const & name, FileType const & type)", HANDLE,
         "CustomFileVersion", xdrText("vyenv") + xdrText(""), [&] { return got(cv->searchCustomFileVersion("vyenv", "")); },
         &cvW},
        {"ConfigVersion", 27, "createCustomFileVersion(String const & name, FileType const & type)", HANDLE,
         "CustomFileVersion", xdrText("new") + xdrText("ENV"), [&] { return got(cv->createCustomFileVersion("new", "ENV")); },
         &cvW},
    };
    // The number beside each class is one more than its rows above, since the rows start at 1 and
    // index 0 belongs to the fetch: ConfigVersion has rows 1 to 27 and is given as 28, Config has
    // two rows and is given as 3. Adding or removing a remote method therefore means changing both
    // the table and this count.
    runRows(table, {{"Config", 3}, {"ConfigList", 2}, {"ConfigVersion", 28}, {"ConfigVersionList", 2}});
}

// Configuration-phase links: the link has only the fetch.
TEST_F(Levels, ConfigPhaseLinkMethodTables) {
    // The three find() overloads take indexes 3, 4 and 5, and the static type of the argument
    // alone picks between the first two. project() is a remote call on this list, whereas the
    // phase-system link list reads its project from its packed image, as the image test below
    // shows.
    std::vector<Row> const table = {
        {"ConfigPhaseLinkList", 1, "phaseVersions()", LIST, "PhaseVersion", Bytes(),
         [&] { return got(cpll->phaseVersions()); }, &cpllW},
        {"ConfigPhaseLinkList", 2, "project()", HANDLE, "Project", Bytes(), [&] { return got(cpll->project()); },
         &cpllW},
        {"ConfigPhaseLinkList", 3, "find(PhaseVersion const & version)", HANDLE, "ConfigPhaseLink", aPv.bytes(),
         [&] { return got(cpll->find(pPv)); }, &cpllW},
        {"ConfigPhaseLinkList", 4, "find(Phase const & phase)", HANDLE, "ConfigPhaseLink", aPhase.bytes(),
         [&] { return got(cpll->find(pPhase)); }, &cpllW},
        {"ConfigPhaseLinkList", 5, "find(String const & name, PhaseType const & type)", HANDLE, "ConfigPhaseLink",
         xdrText("impl") + xdrText("IMP"), [&] { return got(cpll->find("impl", "IMP")); }, &cpllW},
    };
    // ConfigPhaseLink is listed with 1 although it has no row, which stands for the fetch alone.
    // The list class has five rows and so is given as 6.
    runRows(table, {{"ConfigPhaseLink", 1}, {"ConfigPhaseLinkList", 6}});
}

// Phases and phase versions.
TEST_F(Levels, PhaseMethodTables) {
    // Arguments are expected one after another in signature order, with nothing between them.
    // createSystemVersion("n", "it", "st", pCv, 2) at index 17 has to send the three texts, then
    // aCv, then the int 2; the overload at 18 replaces the first two texts by an item and sends -1
    // last. For PhaseVersion, deriveStub() at 19 and copyStub() at 20 take the same two arguments
    // and give the same kind of result, so only the index tells those requests apart. The ints
    // vary between rows (0, 1, 2, 4, -1), so a constant sent in place of the argument would be
    // noticed.
    std::vector<Row> const table = {
        {"Phase", 1, "phaseVersions()", LIST, "PhaseVersion", Bytes(), [&] { return got(phase->phaseVersions()); },
         &phaseW},
        {"Phase", 2, "systems()", LIST, "System", Bytes(), [&] { return got(phase->systems()); }, &phaseW},
        {"Phase", 3, "phaseVersions(Config const & config)", LIST, "PhaseVersion", aConfig.bytes(),
         [&] { return got(phase->phaseVersions(pConfig)); }, &phaseW},
        {"Phase", 4, "moveBefore(Phase const & other)", INT, nullptr, aPhase.bytes(),
         [&] { return got(phase->moveBefore(pPhase)); }, &phaseW},
        {"Phase", 5, "moveBehind(Phase const & other)", INT, nullptr, aPhase.bytes(),
         [&] { return got(phase->moveBehind(pPhase)); }, &phaseW},
        {"Phase", 6, "findSystem(String const & name, SystemType const & type)", HANDLE, "System",
         xdrText("core") + xdrText("LIB"), [&] { return got(phase->findSystem("core", "LIB")); }, &phaseW},
        {"Phase", 7, "findSystem(Item const & item, SystemType const & type)", HANDLE, "System", anItem.bytes() + xdrText("LIB"),
         [&] { return got(phase->findSystem(pItem, "LIB")); }, &phaseW},
        {"Phase", 8,
         "createSystem(String const & name, ItemType const & itemType, SystemType const & type, int defineItem)", HANDLE,
         "System", xdrText("s") + xdrText("it") + xdrText("st") + xdrInt(1),
         [&] { return got(phase->createSystem("s", "it", "st", 1)); }, &phaseW},
        {"Phase", 9, "createSystem(Item const & item, SystemType const & type, int defineItem)", HANDLE, "System",
         anItem.bytes() + xdrText("st") + xdrInt(0), [&] { return got(phase->createSystem(pItem, "st", 0)); }, &phaseW},
        {"Phase", 10, "selectedVersion(ConfigVersion const & context)", HANDLE, "PhaseVersion", aCv.bytes(),
         [&] { return got(phase->selectedVersion(pCv)); }, &phaseW},
        {"PhaseList", 1, "find(String const & name, PhaseType const & type)", HANDLE, "Phase",
         xdrText("design") + xdrText("DES"), [&] { return got(phaseList->find("design", "DES")); }, &phaseListW},
        {"PhaseList", 2, "first()", HANDLE, "Phase", Bytes(), [&] { return got(phaseList->first()); }, &phaseListW},
        {"PhaseList", 3, "last()", HANDLE, "Phase", Bytes(), [&] { return got(phaseList->last()); }, &phaseListW},
        {"PhaseVersionList", 1, "find(Config const & config, VersionNumber const & nr)", HANDLE, "PhaseVersion",
         aConfig.bytes() + xdrText("3"), [&] { return got(pvList->find(pConfig, VersionNumber("3"))); }, &pvListW},
        {"PhaseVersion", 1, "configVersions()", LIST, "ConfigVersion", Bytes(),
         [&] { return got(pv->configVersions()); }, &pvW},
        {"PhaseVersion", 2, "configVersionLinks()", LIST, "ConfigPhaseLink", Bytes(),
         [&] { return got(pv->configVersionLinks()); }, &pvW},
        {"PhaseVersion", 3, "systemVersions()", LIST, "SystemVersion", Bytes(),
         [&] { return got(pv->systemVersions()); }, &pvW},
        {"PhaseVersion", 4, "systemVersionLinks()", LIST, "PhaseSystemLink", Bytes(),
         [&] { return got(pv->systemVersionLinks()); }, &pvW},
        {"PhaseVersion", 5, "derivedPhaseVersions()", LIST, "PhaseVersion", Bytes(),
         [&] { return got(pv->derivedPhaseVersions()); }, &pvW},
        {"PhaseVersion", 6, "previous(ConfigVersion const & configV)", HANDLE, "PhaseVersion", aCv.bytes(),
         [&] { return got(pv->previous(pCv)); }, &pvW},
        {"PhaseVersion", 7, "next(ConfigVersion const & configV)", HANDLE, "PhaseVersion", aCv.bytes(),
         [&] { return got(pv->next(pCv)); }, &pvW},
        {"PhaseVersion", 8, "copyStub(PhaseVersion const & other)", INT, nullptr, aPv.bytes(),
         [&] { return got(pv->copyStub(pPv)); }, &pvW},
        {"PhaseVersion", 9, "freezeStub(String const & comments)", INT, nullptr, xdrText(""),
         [&] { return got(pv->freezeStub("")); }, &pvW},
        {"PhaseVersion", 10, "findSystemVersion(System const & system)", HANDLE, "SystemVersion", aSystem.bytes(),
         [&] { return got(pv->findSystemVersion(pSystem)); }, &pvW},
        {"PhaseVersion", 11, "findSystemVersion(String const & name, SystemType const & type)", HANDLE, "SystemVersion",
         xdrText("n") + xdrText("t"), [&] { return got(pv->findSystemVersion("n", "t")); }, &pvW},
        {"PhaseVersion", 12, "findSystemVersion(Item const & item, SystemType const & type)", HANDLE, "SystemVersion",
         anItem.bytes() + xdrText("t"), [&] { return got(pv->findSystemVersion(pItem, "t")); }, &pvW},
        {"PhaseVersion", 13, "findSystemVersionLink(SystemVersion const & version)", HANDLE, "PhaseSystemLink", aSv.bytes(),
         [&] { return got(pv->findSystemVersionLink(pSv)); }, &pvW},
        {"PhaseVersion", 14, "findSystemVersionLink(System const & system)", HANDLE, "PhaseSystemLink", aSystem.bytes(),
         [&] { return got(pv->findSystemVersionLink(pSystem)); }, &pvW},
        {"PhaseVersion", 15, "findSystemVersionLink(String const & name, SystemType const & type)", HANDLE,
         "PhaseSystemLink", xdrText("n") + xdrText(""), [&] { return got(pv->findSystemVersionLink("n", "")); }, &pvW},
        {"PhaseVersion", 16, "findSystemVersionLink(Item const & item, SystemType const & type)", HANDLE,
         "PhaseSystemLink", anItem.bytes() + xdrText("t"), [&] { return got(pv->findSystemVersionLink(pItem, "t")); }, &pvW},
        {"PhaseVersion", 17,
         "createSystemVersion(String const & name, ItemType const & itemType, SystemType const & type, ConfigVersion const & configVersion, int itemDef)",
         HANDLE, "SystemVersion", xdrText("n") + xdrText("it") + xdrText("st") + aCv.bytes() + xdrInt(2),
         [&] { return got(pv->createSystemVersion("n", "it", "st", pCv, 2)); }, &pvW},
        {"PhaseVersion", 18,
         "createSystemVersion(Item const & item, SystemType const & type, ConfigVersion const & configVersion, int itemDef)",
         HANDLE, "SystemVersion", anItem.bytes() + xdrText("st") + aCv.bytes() + xdrInt(-1),
         [&] { return got(pv->createSystemVersion(pItem, "st", pCv, -1)); }, &pvW},
        {"PhaseVersion", 19, "deriveStub(SystemVersion const & version, ConfigVersion const & configVersion)", HANDLE,
         "SystemVersion", aSv.bytes() + aCv.bytes(), [&] { return got(pv->deriveStub(pSv, pCv)); }, &pvW},
        {"PhaseVersion", 20, "copyStub(SystemVersion const & version, ConfigVersion const & configVersion)", HANDLE,
         "SystemVersion", aSv.bytes() + aCv.bytes(), [&] { return got(pv->copyStub(pSv, pCv)); }, &pvW},
        {"PhaseVersion", 21, "selectStub(SystemVersion const & version, LinkObject::LinkStatus status)", INT, nullptr,
         aSv.bytes() + xdrInt(4), [&] { return got(pv->selectStub(pSv, linkStatus(4))); }, &pvW},
        {"PhaseVersion", 22, "deselectStub(SystemVersion const & version)", INT, nullptr, aSv.bytes(),
         [&] { return got(pv->deselectStub(pSv)); }, &pvW},
        {"PhaseVersion", 23, "removeStub(SystemVersion const & version)", INT, nullptr, aSv.bytes(),
         [&] { return got(pv->removeStub(pSv)); }, &pvW},
        {"PhaseVersion", 24, "derive(CustomFileVersion const & version)", HANDLE, "CustomFileVersion", aCfv.bytes(),
         [&] { return got(pv->derive(pCfv)); }, &pvW},
        {"PhaseVersion", 25, "copy(CustomFileVersion const & version)", HANDLE, "CustomFileVersion", aCfv.bytes(),
         [&] { return got(pv->copy(pCfv)); }, &pvW},
        {"PhaseVersion", 26, "select(CustomFileVersion const & version)", INT, nullptr, aCfv.bytes(),
         [&] { return got(pv->select(pCfv)); }, &pvW},
        {"PhaseVersion", 27, "deselect(CustomFileVersion const & version)", INT, nullptr, aCfv.bytes(),
         [&] { return got(pv->deselect(pCfv)); }, &pvW},
        {"PhaseVersion", 28, "remove(CustomFileVersion const & version)", INT, nullptr, aCfv.bytes(),
         [&] { return got(pv->remove(pCfv)); }, &pvW},
        {"PhaseVersion", 29,
         "searchCustomFileVersion(String const & name, FileType const & type, ConfigVersion const & configVersion)",
         HANDLE, "CustomFileVersion", xdrText("vyenv") + xdrText("") + aCv.bytes(),
         [&] { return got(pv->searchCustomFileVersion("vyenv", "", pCv)); }, &pvW},
        {"PhaseVersion", 30, "createCustomFileVersion(String const & name, FileType const & type)", HANDLE,
         "CustomFileVersion", xdrText("f") + xdrText("T"), [&] { return got(pv->createCustomFileVersion("f", "T")); }, &pvW},
    };
    // Again rows plus the fetch: Phase has rows 1 to 10 and is given as 11, PhaseList 3 and 4,
    // PhaseVersion 30 and 31, PhaseVersionList 1 and 2. The rows of four classes share one table,
    // but the indexes start again at 1 for each class.
    runRows(table, {{"Phase", 11}, {"PhaseList", 4}, {"PhaseVersion", 31}, {"PhaseVersionList", 2}});
}

// Phase-system links: the link has only the fetch.
TEST_F(Levels, PhaseSystemLinkMethodTables) {
    // The four find() overloads differ only in their arguments, and all of them answer a
    // PhaseSystemLink. Indexes 4 and 5 both end in the system type; the first argument is a text
    // in one and an object identity in the other, so the expected bytes differ from the start.
    std::vector<Row> const table = {
        {"PhaseSystemLinkList", 1, "systemVersions()", LIST, "SystemVersion", Bytes(),
         [&] { return got(psll->systemVersions()); }, &psllW},
        {"PhaseSystemLinkList", 2, "find(SystemVersion const & version)", HANDLE, "PhaseSystemLink", aSv.bytes(),
         [&] { return got(psll->find(pSv)); }, &psllW},
        {"PhaseSystemLinkList", 3, "find(System const & system)", HANDLE, "PhaseSystemLink", aSystem.bytes(),
         [&] { return got(psll->find(pSystem)); }, &psllW},
        {"PhaseSystemLinkList", 4, "find(String const & name, SystemType const & type)", HANDLE, "PhaseSystemLink",
         xdrText("name") + xdrText("type"), [&] { return got(psll->find("name", "type")); }, &psllW},
        {"PhaseSystemLinkList", 5, "find(Item const & item, SystemType const & type)", HANDLE, "PhaseSystemLink",
         anItem.bytes() + xdrText("type"), [&] { return got(psll->find(pItem, "type")); }, &psllW},
    };
    // As with the configuration-phase links, the link class is given as 1 for its fetch and the
    // list as 6 for its five rows and the fetch.
    runRows(table, {{"PhaseSystemLink", 1}, {"PhaseSystemLinkList", 6}});
}

// What goes out through base handles: a slot the class republishes goes
// under its own name and index through every handle (the custom-file
// operations out of index order), an inherited one under the declaring
// class's, always on the derived object's identity.
TEST_F(Levels, CallsThroughBaseHandles) {
    // This handle, cvAsVersion and the fixture's cv are all built from the identity cvW, and the
    // phase version likewise has several handles on pvW. Only the static type of the handle
    // differs, so what the cases below compare is the effect of calling through another interface
    // on the same object.
    CustomLevelVersion cvAsLevel(obid(cvW));
    CustomLevelVersion pvAsLevel(obid(pvW));
    Version cvAsVersion(obid(cvW));
    Version pvAsVersion(obid(pvW));
    ItemFinder pvAsFinder(obid(pvW));
    CustomLevel configAsLevel(obid(configW));
    Versionable phaseAsVersionable(obid(phaseW));
    ControlledObject cplAsControlled(obid(cplW));
    // The lambdas below call straight through these handles. A fatal assertion leaves the test
    // here, where a nil handle would otherwise turn up as a confusing failure in some later case.
    ASSERT_FALSE(cvAsLevel.isNil() || pvAsLevel.isNil() || pvAsFinder.isNil() || cvAsVersion.isNil());

    // An entry holds a label, the call, and the identity, class, index and argument bytes the
    // request must carry; the call's result is dropped, as only the request is of interest. The
    // same call through the same handle type goes out differently for different objects:
    // cvAsLevel->copy(pCfv) as ConfigVersion 22, pvAsLevel->copy(pCfv) as PhaseVersion 25. By
    // contrast findCustomFileVersion() is CustomLevelVersion 4 for both classes and through either
    // handle. In the copyCustomFileVersions() case the argument is the target itself, so cvW
    // appears both as the identity and as the argument bytes.
    runThrough({
        {"config version copy, level handle", [&] { cvAsLevel->copy(pCfv); }, cvW, "ConfigVersion", 22, aCfv.bytes()},
        {"config version derive, level handle", [&] { cvAsLevel->derive(pCfv); }, cvW, "ConfigVersion", 21, aCfv.bytes()},
        {"config version select, level handle", [&] { cvAsLevel->select(pCfv); }, cvW, "ConfigVersion", 23, aCfv.bytes()},
        {"config version deselect, level handle", [&] { cvAsLevel->deselect(pCfv); }, cvW, "ConfigVersion", 24,
         aCfv.bytes()},
        {"config version remove, level handle", [&] { cvAsLevel->remove(pCfv); }, cvW, "ConfigVersion", 25, aCfv.bytes()},
        {"phase version copy, level handle", [&] { pvAsLevel->copy(pCfv); }, pvW, "PhaseVersion", 25, aCfv.bytes()},
        {"phase version derive, level handle", [&] { pvAsLevel->derive(pCfv); }, pvW, "PhaseVersion", 24, aCfv.bytes()},
        {"phase version select, level handle", [&] { pvAsLevel->select(pCfv); }, pvW, "PhaseVersion", 26, aCfv.bytes()},
        {"phase version deselect, level handle", [&] { pvAsLevel->deselect(pCfv); }, pvW, "PhaseVersion", 27,
         aCfv.bytes()},
        {"phase version remove, level handle", [&] { pvAsLevel->remove(pCfv); }, pvW, "PhaseVersion", 28, aCfv.bytes()},
        {"environment file of a config version", [&] { cv->findCustomFileVersion("vyenv", ""); }, cvW,
         "CustomLevelVersion", 4, xdrText("vyenv") + xdrText("")},
        {"environment file of a phase version", [&] { pv->findCustomFileVersion("vyenv", ""); }, pvW,
         "CustomLevelVersion", 4, xdrText("vyenv") + xdrText("")},
        {"environment file, level handle", [&] { pvAsLevel->findCustomFileVersion("vyenv", ""); }, pvW,
         "CustomLevelVersion", 4, xdrText("vyenv") + xdrText("")},
        {"level's copy of all files", [&] { cv->copyCustomFileVersions(cvAsLevel); }, cvW, "CustomLevelVersion", 8,
         cvW.bytes()},
        {"unfreeze of a phase version", [&] { pv->unfreeze(); }, pvW, "Version", 4, Bytes()},
        {"isLeaf, version handle", [&] { cvAsVersion->isLeaf(); }, cvW, "Version", 7, Bytes()},
        {"current context of a config version", [&] { cv->currentContext(); }, cvW, "Version", 1, Bytes()},
        {"finder of a phase version", [&] { pv->findDefinition(pItem, pCv); }, pvW, "ItemFinder", 4,
         anItem.bytes() + aCv.bytes()},
        {"finder handle on a phase version", [&] { pvAsFinder->enclosingScope(pCv); }, pvW, "ItemFinder", 5,
         aCv.bytes()},
        {"keepers of a phase version", [&] { pv->keepers(); }, pvW, "ItemFinder", 1, Bytes()},
        {"custom files of a config", [&] { config->findCustomFile("f", "t"); }, configW, "CustomLevel", 2,
         xdrText("f") + xdrText("t")},
        {"custom level handle on a config", [&] { configAsLevel->customFiles(); }, configW, "CustomLevel", 1, Bytes()},
        {"create custom file of a phase", [&] { phase->createCustomFile("f", ""); }, phaseW, "CustomLevel", 3,
         xdrText("f") + xdrText("")},
        {"versions of a config", [&] { config->versions(); }, configW, "Versionable", 1, Bytes()},
        {"versionable handle on a phase", [&] { phaseAsVersionable->versions(); }, phaseW, "Versionable", 1, Bytes()},
        {"versions of a config version list", [&] { cvList->versions(); }, cvListW, "VersionList", 1, Bytes()},
        {"versions of a phase version list", [&] { pvList->versions(); }, pvListW, "VersionList", 1, Bytes()},
        {"config list's child right", [&] { configList->findNewChildRight("dev"); }, configListW, "ControlledList", 3,
         xdrText("dev")},
        {"phase list's child rights", [&] { phaseList->newChildRights(); }, phaseListW, "ControlledList", 1, Bytes()},
        {"config-phase link list's child rights", [&] { cpll->newChildRights(); }, cpllW, "ControlledList", 1,
         Bytes()},
        {"phase-system link list's child right", [&] { psll->findNewChildRight("r"); }, psllW, "ControlledList", 3,
         xdrText("r")},
        {"status of a config-phase link", [&] { cpl->status(linkStatus(2)); }, cplW, "LinkObject", 1, xdrInt(2)},
        {"status of a phase-system link", [&] { psl->status(linkStatus(5)); }, pslW, "LinkObject", 1, xdrInt(5)},
        {"controlled class of a link", [&] { cplAsControlled->controlledClass(); }, cplW, "ControlledObject", 1,
         Bytes()},
        {"permission of a phase version", [&] { pv->supports(static_cast<Controlled::Action>(1)); }, pvW,
         "Controlled", 2, xdrInt(1)},
        {"property of a phase", [&] { phase->getPropertyValue("fileSystemPath"); }, phaseW, "PropertyObject", 5,
         xdrText("fileSystemPath")},
        {"lock of a config version", [&] { cv->lockForWrite("edit"); }, cvW, "RepositoryObject", 1, xdrText("edit")},
        {"lock of a phase version list", [&] { pvList->unlock(); }, pvListW, "RepositoryObject", 3, Bytes()},
    });
}

// Each class's packed image with all its base sections in reading order:
// every accessor of every section, the shared controlled-object part read
// once, the phase version's empty finder record between its level-version
// and version sections, and the link lists' outliers (the phase-system
// list's project after its sequence, here of count 0).
TEST_F(Levels, ImagesUnpackAllBaseSections) {
    // Holds the identities used in the base sections. The same object goes to the functions that
    // build sections and to those that check them, such as controlledSections(b) and
    // expectControlledPart(h, b), so both sides agree without repeating the values. A new BaseIds
    // for the checks could not be relied on to match the images.
    BaseIds const b;
    // The identities from here on serve as field values in the classes' own sections. One image
    // often needs two objects of a class, or one that differs from the target, hence the second
    // names: Phase holds phase2 and phase3 as its two linked phases, and a reader that swapped
    // them would fail the comparison.
    WireObid const project = fresh("Project");
    WireObid const config2 = fresh("Config");
    WireObid const cv2 = fresh("ConfigVersion");
    WireObid const cvl = fresh("ConfigVersionList");
    WireObid const links = fresh("ConfigPhaseLinkList");
    WireObid const link = fresh("ConfigPhaseLink");
    WireObid const phase2 = fresh("Phase");
    WireObid const phase3 = fresh("Phase");
    WireObid const pv2 = fresh("PhaseVersion");
    WireObid const pvl = fresh("PhaseVersionList");
    WireObid const systems = fresh("SystemList");
    WireObid const system = fresh("System");
    WireObid const sv = fresh("SystemVersion");
    WireObid const sysLinks = fresh("PhaseSystemLinkList");

    // An entry is a class name, its sections, and a function that checks the loaded object through
    // the identity it is given. The base sections come first and the class's own section last, and
    // inside a section the fields stand in reading order. Since the fields carry no names here,
    // moving one in an image changes which accessor receives it.
    loadImages({
        {"Config",
         with(controlledSections(b), {customLevelSection(b), versionableSection(b),
                                      {"Config", xdrText("release") + project.bytes() + cvl.bytes()}}),
         [&](OBID const &w) {
             // Covers the controlled-object part, then one accessor from each of the two middle
             // sections (the custom file list and the version list), then Config's own fields. A
             // section that was skipped or read twice would shift what follows, so the later
             // comparisons also guard the earlier sections.
             Config h(w);
             expectControlledPart(h, b);
             EXPECT_EQ(obid(b.customFiles), idOf(h->customFileList()));
             EXPECT_EQ(obid(b.versionList), idOf(h->versionList()));
             EXPECT_EQ(String("release"), h->configName());
             EXPECT_EQ(obid(project), idOf(h->project()));
             EXPECT_EQ(obid(cvl), idOf(h->configVersionList()));
             // The load state comes last on purpose, here and in the other checks: it is looked at
             // after the accessors have been used, so it tells that the object was still loaded at
             // the end and that the values did not come from a load given up midway.
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
        {"ConfigList",
         with(controlledListSections(b), {{"ConfigList", project.bytes() + peer::bareHandles({config2, configW})}}),
         [&](OBID const &w) {
             ConfigList h(w);
             expectControlledListPart(h, b);
             EXPECT_EQ(obid(project), idOf(h->project()));
             // The length is asserted fatally before the elements are indexed. The assertion
             // returns only from this lambda, which skips the remaining checks of this one object.
             // The image puts config2 before configW and the two elements are compared in that
             // order, so the sequence has to keep its order.
             ASSERT_EQ(2, h->configs().length());
             EXPECT_EQ(obid(config2), idOf(h->configs()[0]));
             EXPECT_EQ(obid(configW), idOf(h->configs()[1]));
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
        {"ConfigVersion",
         with(controlledSections(b), {customLevelVersionSection(b), versionSection(b),
                                      {"ConfigVersion", project.bytes() + config2.bytes() + links.bytes() + cv2.bytes()}}),
         [&](OBID const &w) {
             // Between the controlled part and its own four fields this class has a level-version
             // section and a version section, with no finder record between them; the phase
             // version further down does have one. relatedConfigVersion() must give cv2, an
             // identity different from the object being loaded.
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
              {versionListSection(b), {"ConfigVersionList", project.bytes() + config2.bytes() + peer::bareHandles({cv2})}}),
         [&](OBID const &w) {
             // The version-list section supplies versionable(), and the list's own section then
             // gives the project, the configuration and the sequence. Project and configuration
             // lie before the sequence, so they have to be consumed first for its count to be read
             // at the right place.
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
              {linkObjectSection(7), {"ConfigPhaseLink", cv2.bytes() + phase2.bytes() + pv2.bytes() + project.bytes()}}),
         [&](OBID const &w) {
             // The 7 given to linkObjectSection() has to come back from linkStatus(). It is
             // compared as an int, so the check needs no named enumerator. The four identities
             // that follow belong to different classes, and each is compared with its own
             // accessor.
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
              {{"LinkList", Bytes()}, {"ConfigPhaseLinkList", cv2.bytes() + peer::bareHandles({link, cplW})}}),
         [&](OBID const &w) {
             // The LinkList section has no fields but still has to be in the image, between the
             // list sections and the class's own. The own section holds only the configuration
             // version and the sequence; unlike the other lists here it carries no project.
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
               {"Phase", xdrText("design.x") + xdrText("DES") + project.bytes() + pvl.bytes() + systems.bytes() + phase2.bytes() +
                             phase3.bytes()}}),
         [&](OBID const &w) {
             // Phase has the longest own section among these images: two texts followed by five
             // identities. The texts differ, and so do phase2 and phase3, so neighbouring fields
             // of the same type cannot change places without a mismatch.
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
         with(controlledListSections(b), {{"PhaseList", project.bytes() + peer::bareHandles({phase2, phase3, phaseW})}}),
         [&](OBID const &w) {
             // Three phases go in, and the second and third are compared after the length. The
             // target of the method tables, phaseW, is used here merely as an element and has
             // nothing to do with the list being loaded.
             PhaseList h(w);
             expectControlledListPart(h, b);
             EXPECT_EQ(obid(project), idOf(h->project()));
             ASSERT_EQ(3, h->phases().length());
             EXPECT_EQ(obid(phase3), idOf(h->phases()[1]));
             EXPECT_EQ(obid(phaseW), idOf(h->phases()[2]));
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
        {"PhaseVersion",
         with(controlledSections(b),
              {customLevelVersionSection(b), {"ItemFinder", Bytes()}, versionSection(b),
               {"PhaseVersion", project.bytes() + phase2.bytes() + config2.bytes() + sysLinks.bytes() + pv2.bytes()}}),
         [&](OBID const &w) {
             // The image has an empty ItemFinder section between the level-version and version
             // sections. customLevel() and linkList() read what lies before it,
             // expectVersionPart() what lies behind it, so the checks show that the empty record
             // was passed without disturbing either side. The next test leaves the record out, and
             // moves it, to show that it is required.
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
              {versionListSection(b), {"PhaseVersionList", project.bytes() + phase2.bytes() + peer::bareHandles({pv2, pvW})}}),
         [&](OBID const &w) {
             // Built like the configuration version list, with a phase in place of the
             // configuration. The last element is compared after the length, which shows that the
             // sequence was read to its end.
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
              {linkObjectSection(-2), {"PhaseSystemLink", pv2.bytes() + system.bytes() + sv.bytes() + project.bytes()}}),
         [&](OBID const &w) {
             // A negative status checks that the sign survives: the image holds -2, and the value
             // read back has to be -2 again after the cast to int.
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
              {{"LinkList", Bytes()}, {"PhaseSystemLinkList", pv2.bytes() + peer::bareHandles({}) + project.bytes()}}),
         [&](OBID const &w) {
             // The order differs from the other lists: the phase version, then the sequence, then
             // the project. With no elements in between, project() can only be right if the reader
             // takes the count of 0 and nothing more; reading too much or too little would give
             // another identity.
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
    BaseIds const b;
    WireObid const project = fresh("Project");
    // The same five fields, in the same order, as a complete phase version image has in its own
    // section. Both phase version cases use them, so those images are wrong only in their base
    // records.
    Bytes const pvFields = project.bytes() + phaseW.bytes() + configW.bytes() + psllW.bytes() + pvW.bytes();
    struct {
        // Used three times below: to create the identity, to store the image under it and, as the
        // trace text, to tell which class failed. Two cases share the name PhaseVersion, so for
        // that class the trace alone does not say which of them it was.
        char const *cls;
        // Each set of sections departs from a complete image in one respect. The first phase
        // version lacks the finder record; the second has all its records but with the finder
        // behind the version section, so presence without the right order is not enough. Config
        // lacks its versionable section, ConfigVersion its level-version section, and
        // PhaseSystemLinkList the empty LinkList record.
        std::vector<peer::Section> sections;
    } const cases[] = {
        {"PhaseVersion", with(controlledSections(b), {customLevelVersionSection(b), versionSection(b),
                                                      {"PhaseVersion", pvFields}})},
        // the finder record after the version's: out of reading order
        {"PhaseVersion", with(controlledSections(b), {customLevelVersionSection(b), versionSection(b),
                                                      {"ItemFinder", Bytes()}, {"PhaseVersion", pvFields}})},
        {"Config", with(controlledSections(b), {customLevelSection(b), {"Config", xdrText("c") + project.bytes() + cvListW.bytes()}})},
        {"ConfigVersion", with(controlledSections(b), {versionSection(b), {"ConfigVersion", project.bytes() + configW.bytes() +
                                                                                              cpllW.bytes() + cvW.bytes()}})},
        {"PhaseSystemLinkList",
         with(controlledListSections(b), {{"PhaseSystemLinkList", pvW.bytes() + peer::bareHandles({}) + project.bytes()}})},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.cls);
        // Messages from the case before would otherwise still be counted. The check below compares
        // the whole list of message numbers, so it holds only if the list starts empty for each
        // case.
        handler().clear();
        WireObid const w = fresh(c.cls);
        // The image has to be stored before the handle's first use, since that use is what reads
        // it. Each case has an identity of its own, so no earlier case can have left a proxy
        // loaded for it.
        server.put(w, c.sections);
        // The most general handle type is enough for all the classes in the table. The image is
        // still unpacked as the class the identity names, which is why a section belonging only to
        // the derived class can make the load fail.
        RepositoryObject h(obid(w));
        // Called only to make the proxy fetch its image; the name it answers is not used. Without
        // such an access there would be no unpacking to fail.
        h->objectName();
        // Comparing with a list of one element asks for exactly one message. A second message
        // following from the first would fail the check just as a missing one would.
        EXPECT_EQ(std::vector<int>{ORB_MSG_PACKED_IMAGE}, numbers());
        // The failed load must not leave the proxy marked as loaded, even though sections before
        // the missing one may have been read.
        EXPECT_EQ(ORB_proxy::NOT_LOADED, h->loadState());
    }
}

// An enumeration whose read fails keeps what it held: the preset 0 on a
// first load, the last good value on a later one, while the attributes
// before it are read again.
TEST_F(Levels, EnumerationKeepsItsValueWhenItsReadFails) {
    // An entry gives a label, the class, a complete image, a cut image, and a function that reads
    // the enumeration as an int. With the value 3 in the complete image, a first load from the cut
    // one has to leave 0, and a cut image arriving after a good one has to leave 3. Because the
    // two outcomes differ, neither a reset nor leftover data can pass for both.
    BaseIds const b;
    // The cut images end at different depths. For the link the LinkObject section is empty, as the
    // status is its first field. For the configuration version the Version section still holds two
    // texts, "1.2" and "label", so these can be read before the status fails. Nothing follows the
    // cut section in either image.
    WireObid const pv2 = fresh("PhaseVersion");
    WireObid const project = fresh("Project");
    // Each good image holds the enumeration at 3; each cut one ends where
    // the enumeration starts.
    runKeptEnumerations({
        {"link status", "ConfigPhaseLink",
         with(controlledSections(b), {linkObjectSection(3), {"ConfigPhaseLink", cvW.bytes() + phaseW.bytes() + pv2.bytes() + project.bytes()}}),
         with(controlledSections(b), {{"LinkObject", Bytes()}}),
         [](OBID const &w) { return static_cast<int>(ConfigPhaseLink(w)->linkStatus()); }},
        {"version status", "ConfigVersion",
         with(controlledSections(b), {customLevelVersionSection(b), {"Version", versionFields(b, 3)},
                                      {"ConfigVersion", project.bytes() + configW.bytes() + cpllW.bytes() + cvW.bytes()}}),
         with(controlledSections(b), {customLevelVersionSection(b), {"Version", xdrText("1.2") + xdrText("label")}}),
         [](OBID const &w) { return static_cast<int>(ConfigVersion(w)->status()); }},
    });
}

// Handle parameters: all of these classes' must not be nil, the same
// names that other classes accept empty included; the refusal comes
// before anything is sent.
TEST_F(Levels, NilHandleParametersAreRefused) {
    // An entry pairs the parameter name the refusal must report with the call and a label. The
    // name is the one in the remote signature, which is why previous() is refused for "configV"
    // but createSystemVersion() for "configVersion". The empty handles keep their types, since
    // Phase() and PhaseVersion() choose different overloads of find(). A refused call answers a
    // nil handle, -1 or an empty sequence according to its result. deriveStub() gets two nil
    // handles and reports "version", the first in argument order. The handle made here repeats one
    // refusal through the base interface, where the overriding class's slot has to refuse as well.
    CustomLevelVersion cvAsLevel(obid(cvW));
    runRefusedNils({
        {"next", [&] { EXPECT_TRUE(cv->createPhaseVersionBefore("n", "t", Phase()).isNil()); }, "create before"},
        {"previous", [&] { EXPECT_TRUE(cv->createPhaseVersionBehind("n", "t", Phase()).isNil()); }, "create behind"},
        {"other", [&] { EXPECT_EQ(-1, cv->copyStub(ConfigVersion())); }, "copy stub"},
        {"phase", [&] { EXPECT_TRUE(cv->findPhaseVersion(Phase()).isNil()); }, "find phase version"},
        {"version", [&] { EXPECT_TRUE(cv->findPhaseVersionLink(PhaseVersion()).isNil()); }, "find link by version"},
        {"version", [&] { EXPECT_EQ(-1, cv->selectStub(PhaseVersion(), linkStatus(1))); }, "select stub"},
        {"version", [&] { EXPECT_EQ(-1, cvAsLevel->remove(CustomFileVersion())); },
         "custom file through the level handle"},
        {"phase", [&] { EXPECT_TRUE(cpll->find(Phase()).isNil()); }, "link list by phase"},
        {"version", [&] { EXPECT_TRUE(cpll->find(PhaseVersion()).isNil()); }, "link list by version"},
        {"config", [&] { EXPECT_EQ(0, phase->phaseVersions(Config()).length()); }, "phases of a config"},
        {"other", [&] { EXPECT_EQ(-1, phase->moveBefore(Phase())); }, "move before"},
        {"item", [&] { EXPECT_TRUE(phase->findSystem(Item(), "t").isNil()); }, "system by item"},
        {"context", [&] { EXPECT_TRUE(phase->selectedVersion(ConfigVersion()).isNil()); }, "selected version"},
        {"config", [&] { EXPECT_TRUE(pvList->find(Config(), VersionNumber("1")).isNil()); }, "version list by config"},
        {"configV", [&] { EXPECT_TRUE(pv->previous(ConfigVersion()).isNil()); }, "previous"},
        {"configVersion", [&] { EXPECT_TRUE(pv->createSystemVersion("n", "i", "s", ConfigVersion(), 0).isNil()); },
         "create system version"},
        {"version", [&] { EXPECT_TRUE(pv->deriveStub(SystemVersion(), ConfigVersion()).isNil()); },
         "derive stub, first of two nil"},
        {"configVersion", [&] { EXPECT_TRUE(pv->searchCustomFileVersion("f", "", ConfigVersion()).isNil()); },
         "search with context"},
        {"system", [&] { EXPECT_TRUE(psll->find(System()).isNil()); }, "system link by system"},
        {"item", [&] { EXPECT_TRUE(psll->find(Item(), "t").isNil()); }, "system link by item"},
    });
}

// A failed call answers the result kind's failure value, whichever way
// it fails.
TEST_F(Levels, FailedCallsAnswerTheFailureValue) {
    // Gives the last case a call through the base interface: select() on this handle is
    // PhaseVersion 26, the index for which an answer is installed below.
    CustomLevelVersion pvAsLevel(obid(pvW));
    // The four answers installed here are good ones and deliberately unlike the failure values.
    // This call answers 0 when it works, so a -1 in the checks below can only come from the
    // client's handling of the failure. Class and index have to match the method tables;
    // copyStub() is ConfigVersion 5.
    server.on("ConfigVersion", 5, [](peer::OrbRequest const &) { return xdrInt(0); });
    // Answers a real phase version, so a nil result from findPhaseVersion() cannot simply be the
    // server's own answer. The lambda refers to the fixture's members by reference, which works
    // because they outlive the calls made in this test.
    server.on("ConfigVersion", 7, [&](peer::OrbRequest const &) { return server.handle(aPv, false); });
    // Answers a sequence of one element. The check expects length 0, so an answer that got through
    // in spite of the failure would show as length 1.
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
    // freeze() is called through Version handles, yet the expected names are
    // ConfigVersion_proxy::freeze and PhaseVersion_proxy::freeze: the call has to reach the
    // derived class's operation and not stop at the base.
    Version cvAsVersion(obid(cvW));
    Version pvAsVersion(obid(pvW));
    // An empty sequence is enough, as the operations are refused before its contents could matter.
    // An entry below pairs the operation's reported name with the call; overloads report the same
    // name, so derive() with and without a phase version both give ConfigVersion_proxy::derive.
    // The int operations answer -1 and those returning objects a nil handle, while directory() is
    // called without looking at its result. Many of these have a sibling ending in Stub in the
    // tables, such as name() and nameStub(), and the argument type matters too: select() with a
    // custom file version is a remote method, with a phase version it is one of these.
    ORB_Sequence<FileVersion> frozen;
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
