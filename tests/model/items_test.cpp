/*
 * Drives the client stubs of the item classes against a scripted server and compares bytes, since
 * names and values alone would not show an argument sent in the wrong place. A test first installs
 * a reply with server.on, then calls through one of the fixture's handles, then looks at the
 * recorded request, the decoded result and the count of reported messages. The tables hand rows of
 * such calls to shared runners, while the single tests spell out replies whose layout matters,
 * such as change records and lists cut short. Image tests go the other way: they put packed
 * sections under an identity and read the fields back through a handle. Request checks often take
 * the number of recorded calls beforehand, so that count has to be read before the call it belongs
 * to.
 */
#include "tests/model/tablefixture.h"

#include "model/base/records.h"
#include "orb/orbmsgs.h"

#include <climits>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// Items, item finders and keepers, work items, item properties and
// property references against the repository test server: every remote
// method by class, index and signature with the bytes it sends and the
// result it reads, the mix-ins addressed through derived objects, the
// rename's change records, packed images, nil parameters and what a failed
// call answers.

using namespace repo;
using peer::WireObid;

namespace {

// The tables pass plain numbers, negative ones included, so a row can state the same number twice:
// scope(-2) in the call and xdrInt(-2) in the expected bytes. What is checked is that the number
// arrives unchanged, not what an enumerator means.
Item::Scope scope(int value) { return static_cast<Item::Scope>(value); }
// Same idea as scope(): flags(-1) in a call must show up as xdrInt(-1) in the request, which also
// covers the sign.
Item::DecompositionFlags flags(int value) { return static_cast<Item::DecompositionFlags>(value); }

// A change record as it travels: the first identity, then the second.
Bytes change(WireObid const &first, WireObid const &second) { return first.bytes() + second.bytes(); }

// GoogleTest builds a new object of this class for each test, so replies kept in the sequences of
// one test are not seen by the next. The identities are declared before the handles because
// members are initialised in declaration order and each handle is built from its identity; moving
// a handle above its identity would read a member that is not yet constructed.
class Items : public TableTest {
protected:
    // The identities the calls are addressed to, one for each class under test. A few of them also
    // serve as field values in the packed images: refW in the reference list, itemRefW in the
    // store and storeW in the item reference.
    WireObid const itemW = fresh("Item");
    WireObid const finderW = fresh("ItemFinder");
    WireObid const keeperW = fresh("ItemKeeper");
    WireObid const workW = fresh("WorkItem");
    WireObid const propsW = fresh("ItemProperties");
    WireObid const refW = fresh("PropertyReference");
    WireObid const itemRefW = fresh("ItemPropertyReference");
    WireObid const refListW = fresh("PropertyReferenceList");
    WireObid const storeW = fresh("PropertyReferenceStore");
    // Parameters.
    WireObid const anItem = fresh("Item");
    // A second Item, separate from both anItem and itemW, so that a qualifier sent in the place of
    // the item, or the target sent in the place of either, gives different bytes.
    WireObid const aQualifier = fresh("Item");
    WireObid const aCv = fresh("ConfigVersion");
    // Mostly a parameter, but RenameCarriesTheChangeRecords also uses it as the target, to reach
    // the finder's operation through a derived object. aSv and diagram1 play the same double role
    // in CallsThroughBaseHandles.
    WireObid const aPv = fresh("PhaseVersion");
    WireObid const aSv = fresh("SystemVersion");
    // Two diagrams are needed to check the order of a sequence: ids({diagram1, diagram2}) differs
    // from the same two swapped.
    WireObid const diagram1 = fresh("Diagram");
    WireObid const diagram2 = fresh("Diagram");

    // Handles on the target identities above, in the same order. The calls in the tables go
    // through these, while the handles further down are only passed as arguments.
    Item item{obid(itemW)};
    ItemFinder finder{obid(finderW)};
    ItemKeeper keeper{obid(keeperW)};
    WorkItem work{obid(workW)};
    ItemProperties props{obid(propsW)};
    PropertyReference ref{obid(refW)};
    ItemPropertyReference itemRef{obid(itemRefW)};
    PropertyReferenceList refList{obid(refListW)};
    PropertyReferenceStore store{obid(storeW)};

    // Handles on the parameter identities. A row passes the handle in its call and writes the
    // identity's bytes in its expected arguments, for example pCv beside aCv.bytes().
    Item pItem{obid(anItem)};
    Item pQualifier{obid(aQualifier)};
    ConfigVersion pCv{obid(aCv)};
    PhaseVersion pPv{obid(aPv)};
    SystemVersion pSv{obid(aSv)};

    // Out-parameters of the decompositions and the rename, refilled by
    // each call that reads them.
    ORB_Sequence<SystemVersion> systems;
    ORB_Sequence<FileVersion> files;
    ORB_Sequence<ItemChange> changed;
    ORB_Sequence<FileChange> fileChanges;
};

}  // namespace

// Items, item finders and item keepers. Two empty out-sequences follow
// the int of each call that has them.
TEST_F(Items, ItemMethodTables) {
    // Each zero is the element count of a sequence without elements. A reply for a method with two
    // out-sequences is therefore the int followed by 0 and 0; without these the stub would run out
    // of bytes after the int, and the call would fail instead of answering it.
    Bytes const twoEmpty = xdrInt(0) + xdrInt(0);
    // A row gives the class, index and signature, the result kind and class, the expected argument
    // bytes, the call, the target and, where needed, extra reply bytes. Out-parameters appear in
    // the signature but add nothing to the arguments: getDecompositions on an Item sends the phase
    // version, a nil system version, 3 and the two file types, and nothing for its two resulting
    // sequences. The C++ method for "export" is exportItem because export is a C++ keyword; the
    // signature keeps the remote name.
    std::vector<Row> const table = {
        {"Item", 1, "generations()", LIST, "WorkItem", Bytes(), [&] { return got(item->generations()); }, &itemW},
        {"Item", 2, "qualifiedNameStub(char separator)", TEXT, nullptr, xdrInt(':'),
         [&] { return got(item->qualifiedNameStub(':')); }, &itemW},
        {"Item", 3,
         "getDecompositions(PhaseVersion phaseV, SystemVersion sysV, Item::DecompositionFlags flags, ORB_Sequence<String> const & fileTypes, ORB_Sequence<SystemVersion> & resultingSystems, ORB_Sequence<FileVersion> & resultingFiles)",
         INT, nullptr, aPv.bytes() + WireObid().bytes() + xdrInt(3) + texts({"c", ""}),
         [&] { return got(item->getDecompositions(pPv, SystemVersion(), flags(3), textsOf({"c", ""}), systems, files)); },
         &itemW, twoEmpty},
        {"Item", 4, "findItem(String const & name, ItemType const & type)", HANDLE, "Item", xdrText("x") + xdrText("T"),
         [&] { return got(item->findItem("x", "T")); }, &itemW},
        {"Item", 5, "findCreateItem(String const & name, ItemType const & type)", HANDLE, "Item", xdrText("y") + xdrText(""),
         [&] { return got(item->findCreateItem("y", "")); }, &itemW},

        {"ItemFinder", 1, "keepers()", LIST, "ItemKeeper", Bytes(), [&] { return got(finder->keepers()); }, &finderW},
        {"ItemFinder", 2, "findDefinition(String const & name, ItemType const & type, ConfigVersion const & context)",
         HANDLE, "WorkItem", xdrText("n") + xdrText("t") + aCv.bytes(), [&] { return got(finder->findDefinition("n", "t", pCv)); },
         &finderW},
        {"ItemFinder", 3,
         "findDefinition(Item const & qualifier, String const & name, ItemType const & type, ConfigVersion const & context)",
         HANDLE, "WorkItem", aQualifier.bytes() + xdrText("n") + xdrText("t") + aCv.bytes(),
         [&] { return got(finder->findDefinition(pQualifier, "n", "t", pCv)); }, &finderW},
        {"ItemFinder", 4, "findDefinition(Item const & item, ConfigVersion const & context)", HANDLE, "WorkItem",
         anItem.bytes() + aCv.bytes(), [&] { return got(finder->findDefinition(pItem, pCv)); }, &finderW},
        {"ItemFinder", 5, "enclosingScope(ConfigVersion const & context)", HANDLE, "ItemFinder", aCv.bytes(),
         [&] { return got(finder->enclosingScope(pCv)); }, &finderW},
        {"ItemFinder", 6,
         "renameRefsStub(Item const & ref, String const & newSpacedName, int useOld, ConfigVersion const & context)",
         INT, nullptr, anItem.bytes() + xdrText("new name") + xdrInt(1) + aCv.bytes(),
         [&] { return got(finder->renameRefsStub(pItem, "new name", 1, pCv)); }, &finderW},
        {"ItemFinder", 7,
         "renameRefsStub(Item const & ref, String const & newSpacedName, int useOld, ConfigVersion const & context, ORB_Sequence<Diagram> const & lockedFiles, ORB_Sequence<ItemChange> & changedItems, ORB_Sequence<FileChange> & fileChanges)",
         INT, nullptr, anItem.bytes() + xdrText("n") + xdrInt(0) + aCv.bytes() + ids({diagram1, diagram2}), [&] {
             // The two diagrams are the last thing sent. The sequences after them are only filled
             // from the reply, here with the two empty lists of twoEmpty, so they have no part in
             // the expected arguments.
             return got(finder->renameRefsStub(pItem, "n", 0, pCv, handlesOf<Diagram>({diagram1, diagram2}), changed,
                                               fileChanges));
         }, &finderW, twoEmpty},
        {"ItemFinder", 8,
         "getDecompositions(Item const & anItem, ConfigVersion const & aContext, Item::DecompositionFlags flags, ORB_Sequence<String> const & fileTypes, ORB_Sequence<SystemVersion> & resultingSystems, ORB_Sequence<FileVersion> & resultingFiles)",
         INT, nullptr, anItem.bytes() + aCv.bytes() + xdrInt(-1) + texts({}),
         [&] { return got(finder->getDecompositions(pItem, pCv, flags(-1), textsOf({}), systems, files)); }, &finderW,
         twoEmpty},

        {"ItemKeeper", 1, "definedItems()", LIST, "WorkItem", Bytes(), [&] { return got(keeper->definedItems()); },
         &keeperW},
        {"ItemKeeper", 2, "declareItem(String const & name, ItemType const & type, Item::Scope scope)", HANDLE,
         "WorkItem", xdrText("n") + xdrText("t") + xdrInt(2), [&] { return got(keeper->declareItem("n", "t", scope(2))); },
         &keeperW},
        {"ItemKeeper", 3,
         "declareItem(Item const & qualifier, String const & name, ItemType const & type, Item::Scope scope)", HANDLE,
         "WorkItem", aQualifier.bytes() + xdrText("n") + xdrText("t") + xdrInt(1),
         [&] { return got(keeper->declareItem(pQualifier, "n", "t", scope(1))); }, &keeperW},
        {"ItemKeeper", 4, "declareItem(Item const & item, Item::Scope scope)", HANDLE, "WorkItem", anItem.bytes() + xdrInt(0),
         [&] { return got(keeper->declareItem(pItem, scope(0))); }, &keeperW},
        {"ItemKeeper", 5, "findDeclareItem(String const & name, ItemType const & type, Item::Scope initalScope)", HANDLE,
         "WorkItem", xdrText("n") + xdrText("t") + xdrInt(3), [&] { return got(keeper->findDeclareItem("n", "t", scope(3))); },
         &keeperW},
        {"ItemKeeper", 6,
         "findDeclareItem(Item const & qualifier, String const & name, ItemType const & type, Item::Scope initialScope)",
         HANDLE, "WorkItem", aQualifier.bytes() + xdrText("n") + xdrText("t") + xdrInt(4),
         [&] { return got(keeper->findDeclareItem(pQualifier, "n", "t", scope(4))); }, &keeperW},
        {"ItemKeeper", 7, "findDeclareItem(Item const & item, Item::Scope initialScope)", HANDLE, "WorkItem",
         anItem.bytes() + xdrInt(-2), [&] { return got(keeper->findDeclareItem(pItem, scope(-2))); }, &keeperW},
        {"ItemKeeper", 8, "findDeclaration(String const & name, ItemType const & type, ConfigVersion const & context)",
         HANDLE, "WorkItem", xdrText("n") + xdrText("t") + aCv.bytes(), [&] { return got(keeper->findDeclaration("n", "t", pCv)); },
         &keeperW},
        {"ItemKeeper", 9,
         "findDeclaration(Item const & qualifier, String const & name, ItemType const & type, ConfigVersion const & context)",
         HANDLE, "WorkItem", aQualifier.bytes() + xdrText("n") + xdrText("t") + aCv.bytes(),
         [&] { return got(keeper->findDeclaration(pQualifier, "n", "t", pCv)); }, &keeperW},
        {"ItemKeeper", 10, "findDeclaration(Item const & item, ConfigVersion const & context)", HANDLE, "WorkItem",
         anItem.bytes() + aCv.bytes(), [&] { return got(keeper->findDeclaration(pItem, pCv)); }, &keeperW},
        {"ItemKeeper", 11, "import(Item const & item)", INT, nullptr, anItem.bytes(),
         [&] { return got(keeper->import(pItem)); }, &keeperW},
        {"ItemKeeper", 12, "export(Item const & item, int restricted)", INT, nullptr, anItem.bytes() + xdrInt(1),
         [&] { return got(keeper->exportItem(pItem, 1)); }, &keeperW},
        {"ItemKeeper", 13, "refer(Item const & item, int restricted)", INT, nullptr, anItem.bytes() + xdrInt(0),
         [&] { return got(keeper->refer(pItem, 0)); }, &keeperW},
        {"ItemKeeper", 14, "removeUnusedDeclarations()", INT, nullptr, Bytes(),
         [&] { return got(keeper->removeUnusedDeclarations()); }, &keeperW},
    };
    // Each number is one more than the highest index the table uses for that class: 5, 8 and 14
    // give 6, 9 and 15. Index 0 has no row. A row added with a new highest index needs its number
    // here raised to match.
    runRows(table, {{"Item", 6}, {"ItemFinder", 9}, {"ItemKeeper", 15}});
}

// Item properties, property references and work items.
TEST_F(Items, PropertyReferenceMethodTables) {
    // Indexes count separately within each class, so index 2 means qualifiedNameStub for a work
    // item and referredUpdateTime for a property reference. The separator here is '.', where the
    // item's row uses ':', and the status is sent as -4 to cover a negative enumeration value. The
    // list's find() passes two empty texts, which must still go out as two texts and not be left
    // out.
    std::vector<Row> const table = {
        {"WorkItem", 1, "properties()", HANDLE, "ItemProperties", Bytes(), [&] { return got(work->properties()); },
         &workW},
        {"WorkItem", 2, "qualifiedNameStub(char separator)", TEXT, nullptr, xdrInt('.'),
         [&] { return got(work->qualifiedNameStub('.')); }, &workW},
        {"WorkItem", 3, "qualifiedDeclarations()", LIST, "WorkItem", Bytes(),
         [&] { return got(work->qualifiedDeclarations()); }, &workW},
        {"ItemProperties", 1, "workItem()", HANDLE, "WorkItem", Bytes(), [&] { return got(props->workItem()); },
         &propsW},
        {"PropertyReference", 1, "referredProperties(ConfigVersion const & ctx)", LIST, "PropertyValue", aCv.bytes(),
         [&] { return got(ref->referredProperties(pCv)); }, &refW},
        {"PropertyReference", 2, "referredUpdateTime(ConfigVersion const & ctx)", DATE, nullptr, aCv.bytes(),
         [&] { return got(ref->referredUpdateTime(pCv)); }, &refW},
        {"ItemPropertyReference", 1, "referredItemKeeper(ConfigVersion const & ctx)", HANDLE, "ItemKeeper", aCv.bytes(),
         [&] { return got(itemRef->referredItemKeeper(pCv)); }, &itemRefW},
        {"ItemPropertyReference", 2,
         "status(ItemPropertyReference::ItemPropRefStatus newStatus, ConfigVersion const & ctx)", INT, nullptr,
         xdrInt(-4) + aCv.bytes(),
         [&] { return got(itemRef->status(static_cast<ItemPropertyReference::ItemPropRefStatus>(-4), pCv)); },
         &itemRefW},
        {"ItemPropertyReference", 3, "snapshot(ConfigVersion const & ctx)", INT, nullptr, aCv.bytes(),
         [&] { return got(itemRef->snapshot(pCv)); }, &itemRefW},
        {"PropertyReferenceList", 1, "find(String const & name, String const & type)", HANDLE, "PropertyReference",
         xdrText("") + xdrText(""), [&] { return got(refList->find("", "")); }, &refListW},
    };
    // The numbers again lie one above the highest index in the table. PropertyReferenceStore has
    // no row at all, so it stands here with 1, leaving just index 0.
    runRows(table, {{"WorkItem", 4},
                    {"ItemProperties", 2},
                    {"PropertyReference", 3},
                    {"ItemPropertyReference", 4},
                    {"PropertyReferenceList", 2},
                    {"PropertyReferenceStore", 1}});
}

// The rename's seven-parameter stub: the locked diagrams go out as a
// sequence of identities; the change records come back into the caller's
// sequences, replacing what they held, each record two identities (an
// item's old and new one; a nil one stays nil).
TEST_F(Items, RenameCarriesTheChangeRecords) {
    // Six identities are not needed: old2 has no partner because its record carries a nil new
    // identity, which is the case of an item that has an old identity and no new one.
    WireObid const old1 = fresh("Item"), new1 = fresh("Item"), old2 = fresh("Item");
    WireObid const file1 = fresh("FileVersion"), file2 = fresh("FileVersion");
    // The reply read from left to right is the int result 2, the item count 2 with the pairs
    // (old1, new1) and (old2, nil), then the file count 1 with the pair (file1, file2). The first
    // two numbers are equal but separate: one is returned, the other says how many records follow.
    // The lambda refers to this test's locals, which are still alive when the call below runs it.
    server.on("ItemFinder", 7, [&](peer::OrbRequest const &) {
        return xdrInt(2) + xdrInt(2) + change(old1, new1) + change(old2, WireObid()) + xdrInt(1) +
               change(file1, file2);
    });
    // The sequences start with more records than the reply brings, three against two and two
    // against one. Appending would give lengths 5 and 3, and overwriting without shortening would
    // leave 3 and 2; only a real replacement gives the 2 and 1 checked below.
    ItemChange stale;
    stale.oldId = obid(file1);
    changed.add(stale);
    changed.add(stale);
    changed.add(stale);
    fileChanges.add(FileChange());
    fileChanges.add(FileChange());

    PhaseVersion pvAsFinder(obid(aPv));  // the mix-in on a derived object
    // Taken before the call, so that lastCall(before) is asked about the request made after this
    // point and not about an earlier one.
    size_t const before = server.calls().size();
    EXPECT_EQ(2, pvAsFinder->renameRefsStub(pItem, "spaced new name", 1, pCv, handlesOf<Diagram>({diagram2}),
                                            changed, fileChanges));
    peer::OrbRequest const r = lastCall(before);
    EXPECT_EQ("ItemFinder", r.className);
    // Index 7 is the overload with locked files and change records. The shorter overload of the
    // same name is index 6, so a mix-up between the two would show here.
    EXPECT_EQ(7u, r.method);
    EXPECT_EQ(aPv, r.target);
    EXPECT_EQ(anItem.bytes() + xdrText("spaced new name") + xdrInt(1) + aCv.bytes() + ids({diagram2}), r.argumentData());

    // ASSERT ends the test when the length is wrong, because the lines below index into the
    // sequence and must not read past its end.
    ASSERT_EQ(2, changed.length());
    EXPECT_EQ(obid(old1), changed[0].oldId);
    EXPECT_EQ(obid(new1), changed[0].newId);
    EXPECT_EQ(obid(old2), changed[1].oldId);
    // The nil half of a record has to come through as a nil identity, without shifting the fields
    // that follow it; the file record checked next would be wrong if it did.
    EXPECT_TRUE(changed[1].newId.isNil());
    ASSERT_EQ(1, fileChanges.length());
    EXPECT_EQ(obid(file1), fileChanges[0].oldId);
    EXPECT_EQ(obid(file2), fileChanges[0].newId);
    EXPECT_EQ(0, messageCount());

    // Nothing locked and nothing changed: empty sequences both ways.
    server.on("ItemFinder", 7, [](peer::OrbRequest const &) { return xdrInt(0) + xdrInt(0) + xdrInt(0); });
    // At this point changed still holds two records and fileChanges one, left by the first call.
    // The reply with both counts 0 must empty them, so the zero lengths below are a result of this
    // call and not the starting state.
    size_t const again = server.calls().size();
    EXPECT_EQ(0, finder->renameRefsStub(pItem, "", 0, pCv, ORB_Sequence<Diagram>(), changed, fileChanges));
    // The final xdrInt(0) is the count of the empty diagram sequence. An empty sequence is still
    // sent as its count, and the empty name is still sent as a text.
    EXPECT_EQ(anItem.bytes() + xdrText("") + xdrInt(0) + aCv.bytes() + xdrInt(0), lastCall(again).argumentData());
    EXPECT_EQ(0, changed.length());
    EXPECT_EQ(0, fileChanges.length());
    EXPECT_EQ(0, messageCount());
}

// A file-change list cut short is not taken: the caller's sequence keeps
// what it held and the call fails.
TEST_F(Items, RenameKeepsAFileListThatIsNotReadWhole) {
    WireObid const file1 = fresh("FileVersion");
    // The int 1 and the empty item list arrive whole. The file list then announces two records but
    // carries one, so the reader runs out of bytes in the last part of the reply. The call must
    // answer -1 even though a good int was already read.
    server.on("ItemFinder", 7, [&](peer::OrbRequest const &) {
        return xdrInt(1) + xdrInt(0) + xdrInt(2) + change(file1, file1);  // the second record missing
    });
    // The held record differs from the one in the reply in both halves: its new identity is aSv
    // and its old one nil, while the reply has file1 in both. A sequence that took over even the
    // one complete record would therefore fail the checks below.
    FileChange kept;
    kept.newId = obid(aSv);
    fileChanges.add(kept);
    EXPECT_EQ(-1, finder->renameRefsStub(pItem, "n", 0, pCv, ORB_Sequence<Diagram>(), changed, fileChanges));
    ASSERT_EQ(1, fileChanges.length());
    EXPECT_EQ(obid(aSv), fileChanges[0].newId);
    EXPECT_TRUE(fileChanges[0].oldId.isNil());
    EXPECT_LT(0, messageCount());
}

// The decompositions' out-sequences are read after the int, in order.
TEST_F(Items, DecompositionsFillTheOutSequences) {
    WireObid const sv1 = fresh("SystemVersion"), fv1 = fresh("FileVersion"), fv2 = fresh("FileVersion");
    // The layout is the int, then one system version, then two file versions. Lists of different
    // lengths make it visible if the two out-sequences were filled in the wrong order.
    server.on("Item", 3, [&](peer::OrbRequest const &) {
        return xdrInt(3) + server.handles({sv1}, false) + server.handles({fv1, fv2}, false);
    });
    // Puts the reply's last element into the sequence beforehand. Appending would give three
    // elements starting with fv2, whereas the expected result is two elements starting with fv1.
    files.add(FileVersion(obid(fv2)));
    EXPECT_EQ(3, item->getDecompositions(pPv, pSv, flags(3), ORB_Sequence<String>(), systems, files));
    // This time the system version is a real one, so its identity stands where the table's row has
    // the nil identity. The 3 is the flags value and the 0 the count of the empty file types.
    EXPECT_EQ(aPv.bytes() + aSv.bytes() + xdrInt(3) + xdrInt(0), server.calls().back().argumentData());
    ASSERT_EQ(1, systems.length());
    EXPECT_EQ(obid(sv1), idOf(systems[0]));
    ASSERT_EQ(2, files.length());
    EXPECT_EQ(obid(fv1), idOf(files[0]));
    EXPECT_EQ(obid(fv2), idOf(files[1]));
    EXPECT_EQ(0, messageCount());
}

// The separator of the qualified-name stubs travels as one 4-byte integer,
// every value of the type as the server must read it back.
TEST_F(Items, SeparatorTravelsAsAnInteger) {
    server.on("WorkItem", 2, [](peer::OrbRequest const &) { return xdrText("q"); });
    // The counter is an int because a char can never exceed CHAR_MAX, and a loop counting in char
    // would not end. The limits follow the platform: -128 to 127 where char is signed, 0 to 255
    // where it is not.
    for (int v = CHAR_MIN; v <= CHAR_MAX; ++v) {
        char const c = static_cast<char>(v);
        SCOPED_TRACE(v);
        size_t const before = server.calls().size();
        EXPECT_EQ(String("q"), work->qualifiedNameStub(c));
        // The expected number is made from the char and so follows its sign. The byte 0xFF, for
        // example, has to travel as -1 where char is signed and as 255 where it is unsigned.
        EXPECT_EQ(xdrInt(static_cast<int32_t>(c)), lastCall(before).argumentData());
    }
    EXPECT_EQ(0, messageCount());
}

// The mix-ins through derived objects go out as "ItemFinder" or
// "ItemKeeper" on the derived object's identity; the bases' operations
// under the declaring class. A keepers() element naming a system version
// is a system version's proxy seen as a keeper.
TEST_F(Items, CallsThroughBaseHandles) {
    // These handles have a base's type but are built on identities of derived classes: a system
    // version seen as keeper and as finder, a diagram as keeper, an item as a plain repository
    // object and an item reference as a property reference.
    ItemKeeper svAsKeeper(obid(aSv));
    ItemFinder svAsFinder(obid(aSv));
    ItemKeeper diagramAsKeeper(obid(diagram1));
    RepositoryObject itemAsRoot(obid(itemW));
    PropertyReference itemRefAsRef(obid(itemRefW));
    // The rows below call through these handles, so the test stops here if one of them could not
    // be made from a derived object's identity.
    ASSERT_FALSE(svAsKeeper.isNil() || svAsFinder.isNil() || diagramAsKeeper.isNil() || itemRefAsRef.isNil());

    // The reply's one element is the identity of a system version, although the declared element
    // type is ItemKeeper.
    server.on("ItemFinder", 1, [&](peer::OrbRequest const &) { return server.handles({aSv}, false); });
    ORB_Sequence<ItemKeeper> keepers = finder->keepers();
    ASSERT_EQ(1, keepers.length());
    // Narrowing succeeds only if the element's proxy was made for the class in the identity. A
    // proxy made for the declared element type would not be a system version.
    EXPECT_FALSE(SystemVersion::_narrow(keepers[0]._object()).isNil());
    ItemKeeper const fromKeepers = keepers[0];

    // A row holds a label, the call, the target, then the class, index and arguments expected on
    // the wire. The class must be the one that declares the method, because an index has meaning
    // only together with it: index 4 is findDefinition by item in ItemFinder but declareItem by
    // item in ItemKeeper. So findDefinition called on svAsKeeper goes out as ItemFinder 4, while
    // findDeclaration on the same handle goes out as ItemKeeper 10, both addressed to aSv.
    runThrough({
        {"declaration of a system version", [&] { svAsKeeper->findDeclaration(pItem, pCv); }, aSv, "ItemKeeper", 10,
         anItem.bytes() + aCv.bytes()},
        {"declaration through a keepers() element", [&] { fromKeepers->findDeclaration(pItem, pCv); }, aSv,
         "ItemKeeper", 10, anItem.bytes() + aCv.bytes()},
        {"definition through the keeper handle", [&] { svAsKeeper->findDefinition(pItem, pCv); }, aSv, "ItemFinder",
         4, anItem.bytes() + aCv.bytes()},
        {"definition through the finder handle", [&] { svAsFinder->findDefinition("n", "t", pCv); }, aSv,
         "ItemFinder", 2, xdrText("n") + xdrText("t") + aCv.bytes()},
        {"keeper's own virtual on a diagram", [&] { diagramAsKeeper->removeUnusedDeclarations(); }, diagram1,
         "ItemKeeper", 14, Bytes()},
        {"definition on a plain keeper", [&] { keeper->enclosingScope(pCv); }, keeperW, "ItemFinder", 5, aCv.bytes()},
        {"root's lock of an item", [&] { item->lockForRead("r"); }, itemW, "RepositoryObject", 2, xdrText("r")},
        {"root handle on an item", [&] { itemAsRoot->edit(); }, itemW, "RepositoryObject", 4, Bytes()},
        {"root's unlock of a work item", [&] { work->unlock(); }, workW, "RepositoryObject", 3, Bytes()},
        {"property of item properties", [&] { props->getPropertyValue("p"); }, propsW, "PropertyObject", 5,
         xdrText("p")},
        {"keeper of item properties", [&] { props->itemKeeper(); }, propsW, "PropertyObject", 8, Bytes()},
        {"set property of a store", [&] { store->setProperty("a", "b"); }, storeW, "PropertyObject", 6,
         xdrText("a") + xdrText("b")},
        {"permission of a reference", [&] { ref->hasPermission(static_cast<Controlled::Action>(2)); }, refW,
         "Controlled", 3, xdrInt(2)},
        {"referred properties of an item reference", [&] { itemRef->referredProperties(pCv); }, itemRefW,
         "PropertyReference", 1, aCv.bytes()},
        {"update time through the reference handle", [&] { itemRefAsRef->referredUpdateTime(pCv); }, itemRefW,
         "PropertyReference", 2, aCv.bytes()},
        {"check permission of an item reference", [&] { itemRef->checkPermission(static_cast<Controlled::Action>(0)); },
         itemRefW, "Controlled", 4, xdrInt(0)},
        {"child right of a reference list", [&] { refList->findNewChildRight("x"); }, refListW, "ControlledList", 3,
         xdrText("x")},
        {"rights of a reference list", [&] { refList->rights(); }, refListW, "Controlled", 1, Bytes()},
    });
}

// Each class's packed image with all its base sections: the item after
// the root (its ORB part has no section), the mix-ins' empty records, the
// work item's two enumerations before its two dates, the item reference's
// section after the whole reference section, and the reference list's
// sequence before its handles.
TEST_F(Items, ImagesUnpackAllBaseSections) {
    BaseIds const b;
    WireObid const project = fresh("Project");
    WireObid const qualifier = fresh("Item");
    WireObid const system = fresh("System");
    WireObid const sv = fresh("SystemVersion");
    WireObid const ref2 = fresh("PropertyReference");
    WireObid const versionable = fresh("Versionable");

    // An entry holds the class, its sections from the root down to the class's own, and the
    // checks. Fields are packed in sequence without names, so the bytes must be written in the
    // order the class reads them. Neighbouring fields of the same type get different values, such
    // as "item" and "second", because two swapped reads would otherwise go unnoticed.
    loadImages({
        {"Item",
         {rootSection("root name", b.corporate), {"Item", xdrText("item") + xdrText("second") + project.bytes() + qualifier.bytes()}},
         [&](OBID const &w) {
             Item h(w);
             EXPECT_EQ(String("root name"), h->objectName());
             EXPECT_EQ(obid(b.corporate), idOf(h->corporate()));
             EXPECT_EQ(String("item"), h->itemName());
             EXPECT_EQ(String("second"), h->secondText());
             EXPECT_EQ(obid(project), idOf(h->project()));
             EXPECT_EQ(obid(qualifier), idOf(h->qualifier()));
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
             RepositoryObject root(w);  // the same object through the ordinary base
             // Both handles must share one proxy for the one identity, whatever type they were
             // asked for. The cast converts to the base type before comparing, since a base part
             // may lie at another address than the whole object.
             EXPECT_EQ(static_cast<RepositoryObject_proxy *>(h._proxy()), root._proxy());
         }},
        {"ItemFinder", {{"ItemFinder", Bytes()}},
         [&](OBID const &w) {
             ItemFinder h(w);
             // The section has no fields, so there is no value whose reading could bring about the
             // load; it is asked for directly.
             h->_fetch();
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
        {"ItemKeeper", {{"ItemFinder", Bytes()}, {"ItemKeeper", Bytes()}},
         [&](OBID const &w) {
             ItemKeeper h(w);
             // The keeper builds on the finder, so its image has the finder's empty section first
             // and its own second. Both must be present even though neither carries a byte.
             h->_fetch();
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
        {"WorkItem",
         {rootSection("work", b.corporate),
          {"WorkItem", xdrText("first") + xdrText("second") + xdrInt(5) + xdrInt(-6) + peer::xdrDate(1000) + peer::xdrDate(2000) +
                           project.bytes() + qualifier.bytes() + sv.bytes()}},
         [&](OBID const &w) {
             WorkItem h(w);
             EXPECT_EQ(String("work"), h->objectName());
             EXPECT_EQ(String("first"), h->firstText());
             EXPECT_EQ(String("second"), h->secondText());
             EXPECT_EQ(5, static_cast<int>(h->firstCode()));
             // The two codes are neighbours of the same type, so 5 and -6 tell them apart, and the
             // negative one shows that the sign survives.
             EXPECT_EQ(-6, static_cast<int>(h->secondCode()));
             EXPECT_EQ(1000, h->firstDate().seconds());
             EXPECT_EQ(2000, h->secondDate().seconds());
             EXPECT_EQ(obid(project), idOf(h->project()));
             EXPECT_EQ(obid(qualifier), idOf(h->item()));
             // The identity packed here belongs to a system version, which the field returns as a
             // keeper, the same derived-object case as in CallsThroughBaseHandles.
             EXPECT_EQ(obid(sv), idOf(h->keeper()));
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
        {"ItemProperties", with(propertyObjectSections(b), {{"ItemProperties", Bytes()}}),
         [&](OBID const &w) {
             ItemProperties h(w);
             // With an empty section of its own, this class has only its base's fields to compare;
             // they show that the sections ahead of it were read properly.
             expectPropertyObjectPart(h, b);
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
        {"PropertyReference",
         with(controlledSections(b),
              {{"PropertyReference", xdrText("a") + xdrText("b") + project.bytes() + system.bytes() + sv.bytes()}}),
         [&](OBID const &w) {
             PropertyReference h(w);
             expectControlledPart(h, b);
             EXPECT_EQ(String("a"), h->firstText());
             EXPECT_EQ(String("b"), h->secondText());
             EXPECT_EQ(obid(project), idOf(h->project()));
             EXPECT_EQ(obid(system), idOf(h->system()));
             EXPECT_EQ(obid(sv), idOf(h->systemVersion()));
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
        {"ItemPropertyReference",
         with(controlledSections(b),
              {{"PropertyReference", xdrText("a") + xdrText("b") + project.bytes() + system.bytes() + sv.bytes()},
               {"ItemPropertyReference", xdrInt(4) + versionable.bytes() + qualifier.bytes() + storeW.bytes()}}),
         [&](OBID const &w) {
             ItemPropertyReference h(w);
             expectControlledPart(h, b);
             EXPECT_EQ(String("b"), h->secondText());
             // One text and one handle from the reference section are enough here, as the entry
             // above checks that section in full. They show that it was read before the item
             // reference's own section.
             EXPECT_EQ(obid(sv), idOf(h->systemVersion()));
             EXPECT_EQ(4, static_cast<int>(h->refStatus()));
             EXPECT_EQ(obid(versionable), idOf(h->versionable()));
             EXPECT_EQ(obid(qualifier), idOf(h->item()));
             EXPECT_EQ(obid(storeW), idOf(h->store()));
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
        {"PropertyReferenceList",
         with(controlledListSections(b),
              {{"PropertyReferenceList", peer::bareHandles({ref2, refW}) + sv.bytes() + system.bytes() + project.bytes()}}),
         [&](OBID const &w) {
             PropertyReferenceList h(w);
             expectControlledListPart(h, b);
             // The list is packed as ref2 and then refW, and the order must be kept. The length is
             // asserted first because the next two lines index into the sequence.
             ASSERT_EQ(2, h->references().length());
             EXPECT_EQ(obid(ref2), idOf(h->references()[0]));
             EXPECT_EQ(obid(refW), idOf(h->references()[1]));
             // The handles follow in the order system version, system, project, the reverse of the
             // order in a PropertyReference section. The store's section below uses this reversed
             // order too, after its reference.
             EXPECT_EQ(obid(sv), idOf(h->systemVersion()));
             EXPECT_EQ(obid(system), idOf(h->system()));
             EXPECT_EQ(obid(project), idOf(h->project()));
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
        {"PropertyReferenceStore",
         with(propertyObjectSections(b),
              {{"PropertyReferenceStore", itemRefW.bytes() + sv.bytes() + system.bytes() + project.bytes()}}),
         [&](OBID const &w) {
             PropertyReferenceStore h(w);
             expectPropertyObjectPart(h, b);
             EXPECT_EQ(obid(itemRefW), idOf(h->reference()));
             EXPECT_EQ(obid(sv), idOf(h->systemVersion()));
             EXPECT_EQ(obid(system), idOf(h->system()));
             EXPECT_EQ(obid(project), idOf(h->project()));
             EXPECT_EQ(ORB_proxy::LOADED, h->loadState());
         }},
    });
}

// An enumeration whose read fails keeps what it held: the preset 0 on a
// first load, the last good value on a later one; one read before it is
// taken.
TEST_F(Items, EnumerationKeepsItsValueWhenItsReadFails) {
    BaseIds const b;
    WireObid const project = fresh("Project");
    Bytes const texts2 = xdrText("first") + xdrText("second");
    // Filler for the fields ahead of the one under test. aSv stands in both of the last two places
    // because these values are not compared; they only have to be there so that the section reads
    // through.
    Bytes const refFields = xdrText("a") + xdrText("b") + project.bytes() + aSv.bytes() + aSv.bytes();
    // The complete image, with 3 in both codes. That value can be told from the preset 0 and from
    // the 9 that the shortened images bring, so a result shows where it came from.
    std::vector<peer::Section> const work = {
        rootSection("w"), {"WorkItem", texts2 + xdrInt(3) + xdrInt(3) + peer::xdrDate(1) + peer::xdrDate(2) + project.bytes() +
                                           anItem.bytes() + aSv.bytes()}};
    // A row has a label, the class, a complete image, a shortened one and a reader for the value.
    // The first shortened image ends after the two texts, so the first code has no bytes. The
    // second goes on with 9, so the first code is read and the second has nothing left. The third
    // has an empty section of its own, so the status, its first field, is missing.
    runKeptEnumerations({
        {"work item, first code", "WorkItem", work, {rootSection("w"), {"WorkItem", texts2}},
         [](OBID const &w) { return static_cast<int>(WorkItem(w)->firstCode()); }},
        {"work item, second code after a good first", "WorkItem", work,
         {rootSection("w"), {"WorkItem", texts2 + xdrInt(9)}},
         [](OBID const &w) { return static_cast<int>(WorkItem(w)->secondCode()); }},
        {"item reference", "ItemPropertyReference",
         with(controlledSections(b), {{"PropertyReference", refFields},
                                      {"ItemPropertyReference", xdrInt(3) + aSv.bytes() + anItem.bytes() + storeW.bytes()}}),
         with(controlledSections(b), {{"PropertyReference", refFields}, {"ItemPropertyReference", Bytes()}}),
         [](OBID const &w) { return static_cast<int>(ItemPropertyReference(w)->refStatus()); }},
    });
    // The first code that was read whole is taken, the second kept.
    WireObid const w = fresh("WorkItem");
    // The same identity is given two images in turn, since the point is what a proxy that already
    // holds values does with a shorter image.
    server.put(w, work);
    WorkItem h(obid(w));
    // Besides checking the value, this read makes sure the complete image is loaded before it is
    // replaced. Without it the shortened image would be the first one read, and the second code
    // would show the preset 0 and not the kept 3.
    EXPECT_EQ(3, static_cast<int>(h->secondCode()));
    server.put(w, {rootSection("w"), {"WorkItem", texts2 + xdrInt(9)}});
    // Asks for a load again, so that the shortened image is read into the proxy that already holds
    // 3 and 3. The first code becomes 9 and the second stays 3.
    h->_fetch();
    EXPECT_EQ(9, static_cast<int>(h->firstCode()));
    EXPECT_EQ(3, static_cast<int>(h->secondCode()));
}

// Handle parameters: only the decompositions' "sysV" may be empty (sent as
// the nil identity); every other one is refused before anything is sent.
TEST_F(Items, NilHandleParameters) {
    // Only the request matters here and the answer is ignored. It must consist of the phase
    // version, the nil identity for the empty system version, the flags 0 and the count 0 of the
    // file types.
    size_t const before = server.calls().size();
    item->getDecompositions(pPv, SystemVersion(), flags(0), ORB_Sequence<String>(), systems, files);
    EXPECT_EQ(aPv.bytes() + WireObid().bytes() + xdrInt(0) + xdrInt(0), lastCall(before).argumentData());

    ORB_Sequence<Diagram> none;
    ORB_Sequence<String> noTypes;
    // The status value itself is of no importance, because the nil context has to stop the call
    // before anything is packed and sent.
    ItemPropertyReference::ItemPropRefStatus const s = static_cast<ItemPropertyReference::ItemPropRefStatus>(1);
    // A row holds the parameter name the message must give, the call with its expected failure
    // value, and a label. Names are those of the signatures, so the same kind of argument is
    // "context", "aContext" or "ctx" depending on the method. Where two arguments are nil the
    // first in parameter order is named: findDeclaration with neither item nor context reports
    // "item". With both versions empty, the decompositions report "phaseV", as an empty system
    // version is allowed.
    runRefusedNils({
        {"phaseV",
         [&] { EXPECT_EQ(-1, item->getDecompositions(PhaseVersion(), pSv, flags(3), noTypes, systems, files)); },
         "decompositions without a phase version"},
        {"phaseV",
         [&] { EXPECT_EQ(-1, item->getDecompositions(PhaseVersion(), SystemVersion(), flags(3), noTypes, systems, files)); },
         "decompositions with both empty"},
        {"context", [&] { EXPECT_TRUE(finder->findDefinition("n", "t", ConfigVersion()).isNil()); },
         "definition by name"},
        {"qualifier", [&] { EXPECT_TRUE(finder->findDefinition(Item(), "n", "t", pCv).isNil()); },
         "definition by qualifier"},
        {"item", [&] { EXPECT_TRUE(finder->findDefinition(Item(), pCv).isNil()); }, "definition by item"},
        {"context", [&] { EXPECT_TRUE(finder->enclosingScope(ConfigVersion()).isNil()); }, "enclosing scope"},
        {"ref", [&] { EXPECT_EQ(-1, finder->renameRefsStub(Item(), "n", 0, pCv)); }, "rename without a ref"},
        {"context",
         [&] { EXPECT_EQ(-1, finder->renameRefsStub(pItem, "n", 0, ConfigVersion(), none, changed, fileChanges)); },
         "rename without a context"},
        {"anItem", [&] { EXPECT_EQ(-1, finder->getDecompositions(Item(), pCv, flags(3), noTypes, systems, files)); },
         "finder's decompositions without an item"},
        {"aContext",
         [&] { EXPECT_EQ(-1, finder->getDecompositions(pItem, ConfigVersion(), flags(3), noTypes, systems, files)); },
         "finder's decompositions without a context"},
        {"qualifier", [&] { EXPECT_TRUE(keeper->declareItem(Item(), "n", "t", scope(1)).isNil()); },
         "declare by qualifier"},
        {"item", [&] { EXPECT_TRUE(keeper->findDeclareItem(Item(), scope(1)).isNil()); }, "find-declare by item"},
        {"context", [&] { EXPECT_TRUE(keeper->findDeclaration("n", "t", ConfigVersion()).isNil()); },
         "declaration by name"},
        {"item", [&] { EXPECT_TRUE(keeper->findDeclaration(Item(), ConfigVersion()).isNil()); }, "declaration by item"},
        {"item", [&] { EXPECT_EQ(-1, keeper->exportItem(Item(), 1)); }, "export"},
        {"ctx", [&] { EXPECT_EQ(0, ref->referredProperties(ConfigVersion()).length()); }, "referred properties"},
        {"ctx", [&] { EXPECT_EQ(0, ref->referredUpdateTime(ConfigVersion()).seconds()); }, "referred update time"},
        {"ctx", [&] { EXPECT_EQ(-1, itemRef->status(s, ConfigVersion())); }, "item reference status"},
        {"ctx", [&] { EXPECT_EQ(-1, itemRef->snapshot(ConfigVersion())); }, "snapshot"},
    });
}

// A failed call answers the result kind's failure value, whichever way it
// fails; out-parameters keep what they held.
TEST_F(Items, FailedCallsAnswerTheFailureValue) {
    // These are good replies that differ from the failure values: "x" against an empty text, 5
    // seconds against 0, a handle against nil, one element against none. A stub that wrongly used
    // the reply would therefore be noticed.
    server.on("WorkItem", 2, [](peer::OrbRequest const &) { return xdrText("x"); });
    server.on("PropertyReference", 2, [](peer::OrbRequest const &) { return peer::xdrDate(5); });
    server.on("ItemFinder", 5, [&](peer::OrbRequest const &) { return server.handle(finderW, false); });
    server.on("Item", 1, [&](peer::OrbRequest const &) { return server.handles({workW}, false); });
    // The good answer is 0, so the -1 expected below can only come from the failure.
    server.on("ItemKeeper", 11, [](peer::OrbRequest const &) { return xdrInt(0); });
    // Both lists in this reply are empty. If it were taken, it would clear the caller's sequences,
    // so finding the held records afterwards shows that it was not.
    server.on("ItemFinder", 7, [&](peer::OrbRequest const &) { return xdrInt(0) + xdrInt(0) + xdrInt(0); });
    underFailures({
        {"String", [&] { EXPECT_EQ(String(), work->qualifiedNameStub('.')); }},
        {"Date", [&] { EXPECT_EQ(0, ref->referredUpdateTime(pCv).seconds()); }},
        {"handle", [&] { EXPECT_TRUE(finder->enclosingScope(pCv).isNil()); }},
        {"sequence", [&] { EXPECT_EQ(0, item->generations().length()); }},
        {"int", [&] { EXPECT_EQ(-1, keeper->import(pItem)); }},
        {"int with out-sequences",
         [&] {
             // The sequences are made inside the call, so each run starts with exactly one record
             // in both and does not depend on what a run before it left behind.
             ORB_Sequence<ItemChange> held;
             ItemChange c;
             c.newId = obid(anItem);
             held.add(c);
             ORB_Sequence<FileChange> heldFiles;
             heldFiles.add(FileChange());
             EXPECT_EQ(-1, finder->renameRefsStub(pItem, "n", 0, pCv, ORB_Sequence<Diagram>(), held, heldFiles));
             ASSERT_EQ(1, held.length());
             EXPECT_EQ(obid(anItem), held[0].newId);
             EXPECT_EQ(1, heldFiles.length());
         }},
    });
}

// The operations the client layer writes answer 120071 while none is
// installed, sending nothing.
TEST_F(Items, HandWrittenHalvesNeedTheClientLayer) {
    // Passing this sequence and the two out-sequences selects the longer renameRefs; the call
    // without them takes the four-parameter one.
    ORB_Sequence<Diagram> none;
    // These are the names without the Stub ending, unlike the remote halves called in the tables.
    // Both renameRefs overloads are listed because each is an operation of its own, though they
    // share one name in the message. The lambdas also check the failure value of the result type:
    // -1, an empty text or a nil handle.
    runNotAvailable({
        {"ItemFinder_proxy::renameRefs", [&] { EXPECT_EQ(-1, finder->renameRefs(pItem, "n", 0, pCv)); }},
        {"ItemFinder_proxy::renameRefs",
         [&] { EXPECT_EQ(-1, finder->renameRefs(pItem, "n", 0, pCv, none, changed, fileChanges)); }},
        {"Item_proxy::qualifiedName", [&] { EXPECT_EQ(String(), item->qualifiedName('.')); }},
        {"WorkItem_proxy::qualifiedName", [&] { EXPECT_EQ(String(), work->qualifiedName('.')); }},
        {"ItemKeeper_proxy::project", [&] { EXPECT_TRUE(keeper->project().isNil()); }},
    });
}
