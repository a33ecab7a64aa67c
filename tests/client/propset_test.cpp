/*
 * Exercises PIPropInfo, a set of PIProperty records whose PIPropItemRef references each cover a
 * range of their property's value. Every edit puts the touched records in the set's lists of
 * changes; a successful save sends those lists and commits them, while clear drops them unsent.
 * The first tests work on records alone, with no server. The PropertySets tests open a set on an
 * object served by a RepoPeer through a loopback router, then check both the records and the calls
 * and bytes the server received.
 */
#include "client/pipropinfo.h"

#include "client/clientmsgs.h"
#include "model/model.h"
#include "orb/obid.h"
#include "tests/client/ctxfixture.h"
#include "tests/support/loopconn.h"
#include "tests/support/handler.h"
#include "tests/support/repoids.h"
#include "tests/support/repopeer.h"
#include "tests/support/xdrbytes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using ctx::fresh;
using ctx::obid;
using ctx::rootSection;
using peer::Section;
using peer::WireObid;

using peer::REPOSITORY;

// Carries an identity made by the client over to the tests' wire form, field by field, so that the
// expected bytes of a save can include an id that is not known beforehand.
WireObid wire(OBID const &id) {
    WireObid w;
    w.serial = id.serial();
    w.host = id.host();
    w.time = id.time();
    w.className = id.className().chars();
    w.implementation = id.implem();
    w.extra = id.extra();
    return w;
}

// A std::string makes EXPECT_EQ compare characters, where two plain char pointers would be
// compared by address.
std::string text(String const &s) { return s.chars(); }

// The stream forms of the records, in the tests' own XDR.
Bytes propertyBytes(WireObid const &id, WireObid const &origin, int32_t state, char const *name, char const *value) {
    // The field order is the wire order; the save test compares whole messages, so a swapped field
    // fails there.
    return id.bytes() + origin.bytes() + xdrInt(state) + xdrText(name) + xdrText(value);
}
// Writes a reference as a save sends it. The second id, the one between kind and start, and the
// last one are always nil here, so this fits only references that have no origin and no resolved
// item.
Bytes refBytes(WireObid const &id, int32_t state, WireObid const &property, char const *type, int32_t kind,
               int32_t start, int32_t length, char const *refText, char const *compact) {
    WireObid const nil;
    return id.bytes() + nil.bytes() + xdrInt(state) + property.bytes() + xdrText(type) + xdrInt(kind) + nil.bytes() +
           xdrInt(start) + xdrInt(length) + xdrText(refText) + xdrText(compact) + nil.bytes();
}

// ---- records on their own: a set without an object, no server ----

TEST(PropertyRecords, ReferenceTextFollowsStartAndLength) {
    // A range that runs past the end is not clipped: start 1 and length 3 reach 4 in the three
    // characters of "abc", so the text is empty rather than "bc". Only -1 has a special meaning;
    // -2 as start or length also gives an empty text.
    struct Case {
        char const *value;
        int start, length;
        char const *text, *compact;
    } const cases[] = {
        {"a b", -1, -1, "a b", "ab"},       // the whole value
        {"ab c\td", 1, 4, "b c\t", "bc"},   // white space left out of the compact text
        {"abc", 1, -1, "bc", "bc"},         // up to the end
        {"abc", 3, -1, "", ""},             // start at the end
        {"abc", 3, 0, "", ""},
        {"abc", 1, 3, "", ""},              // past the end
        {"abc", -2, 1, "", ""},
        {"abc", 0, -2, "", ""},
        {"", -1, -1, "", ""},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " " + std::to_string(c.start) + "," + std::to_string(c.length));
        PIProperty property;
        property.setValueText(c.value);
        // The constructor enters the reference in the property's list, as the count below shows.
        // It has to come from new, because the property deletes it.
        PIPropItemRef *ref = new PIPropItemRef(&property, "Class", 1, c.start, c.length);
        EXPECT_EQ(c.text, text(ref->text()));
        EXPECT_EQ(c.compact, text(ref->compactText()));
        EXPECT_EQ(&property, ref->property());
        EXPECT_EQ(1, property.itemRefs().count());
    }  // the property deletes its reference
}

TEST(PropertyRecords, KindTables) {
    // The two tables are not inverses. Server kind 1 becomes client kind 0, which goes back as 2;
    // client kinds 0, 1 and 2 do survive the trip out and back. Values outside the known ones fall
    // to 1 here and to 0 in the other table.
    int const toClient[][2] = {{0, 1}, {1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 1}, {-1, 1}};
    for (auto const &c : toClient)
        EXPECT_EQ(c[1], PIPropItemRef::clientKind(c[0])) << c[0];
    int const toServer[][2] = {{0, 2}, {1, 3}, {2, 4}, {3, 0}, {-1, 0}};
    for (auto const &c : toServer)
        EXPECT_EQ(c[1], PIPropItemRef::serverKind(c[0])) << c[0];
}

class RecordRules : public HandlerTest {
protected:
    // A record as loaded: made, then committed.
    PIProperty *loaded(char const *name, char const *value) {
        PIProperty *p = set.newProperty(name, value);
        // The commit turns the new record into an unchanged one and empties the lists of changes,
        // which is the condition a load leaves behind.
        set.commit();
        return p;
    }
    bool listed(PIProperty *p) const { return set.changedProperties().contains(p) != 0; }
    bool listed(PIPropItemRef *r) const { return set.changedItemRefs().contains(r) != 0; }

    PIPropInfo set;
};

TEST_F(RecordRules, StateChanges) {
    // A new record, state 1, stays new when asked to become changed or removed, since the server
    // does not hold it yet. Setting a listed record back to 0 changes its state but leaves it in
    // the list, as the rows from 1 to 0 and from 3 to 0 show.
    struct Case {
        int from, to, state;
        bool listed;
    } const cases[] = {
        {0, 3, 3, true},  {0, 0, 0, false}, {1, 3, 1, true},  {1, 2, 1, true},
        {1, 0, 0, true},  {3, 0, 0, true},  {3, 2, 2, true},  {3, 3, 3, true},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to));
        PIProperty *p = c.from == PI_NEW ? set.newProperty("p", "v") : loaded("p", "v");
        PIPropItemRef *r = new PIPropItemRef(p, "Class", 1, 0, 1);
        // The reference was made after the property's commit and is still new, so a second commit
        // is needed to bring both to unchanged.
        if (c.from != PI_NEW)
            set.commit();
        if (c.from == PI_CHANGED) {
            p->setState(PI_CHANGED);
            r->setState(PI_CHANGED);
        }
        p->setState(c.to);
        r->setState(c.to);
        EXPECT_EQ(c.state, p->state());
        EXPECT_EQ(c.state, r->state());
        EXPECT_EQ(c.listed, listed(p));
        EXPECT_EQ(c.listed, listed(r));
        // The row from 3 to 3 marks the record changed twice, yet it must be listed once, or a
        // save would send it twice.
        EXPECT_EQ(c.listed ? 1u : 0u, set.changedProperties().count());
        // Empties the shared set, so that the next row does not count this row's records. Both p
        // and r are gone after it.
        set.clear();
        EXPECT_EQ(0u, set.properties().count());
        EXPECT_EQ(0u, set.changedProperties().count());
        EXPECT_EQ(0u, set.changedItemRefs().count());
    }
}

TEST_F(RecordRules, ValueChanges) {
    PIProperty *p = loaded("p", "one two");
    // Setting the value it already has is no change, so nothing gets listed.
    p->setValue("one two");
    EXPECT_EQ(PI_UNCHANGED, p->state());
    EXPECT_EQ(0u, set.changedProperties().count());

    PIPropItemRef *whole = new PIPropItemRef(p, "Class", 1, -1, -1);
    PIPropItemRef *second = new PIPropItemRef(p, "Class", 1, 4, 3);
    set.commit();
    // Made after the commit, so it is still new when the value changes below, unlike the two
    // references before it.
    PIPropItemRef *fresh = new PIPropItemRef(p, "Class", 1, 0, 3);
    EXPECT_EQ("two", text(second->text()));

    set.setValue("p", "uno dos");
    // The references keep their positions and not their words. In "uno  tres" position 4 is the
    // second space, so the range of three from there gives " tr" where it gave "two" before.
    set.setValue("p", "uno  tres");
    EXPECT_EQ(PI_CHANGED, p->state());
    EXPECT_EQ(1u, set.changedProperties().count());
    EXPECT_EQ(PI_CHANGED, whole->state());
    EXPECT_EQ(PI_CHANGED, second->state());
    EXPECT_EQ(PI_NEW, fresh->state());
    // The two loaded references and the new one, each listed once although the value changed
    // twice.
    EXPECT_EQ(3u, set.changedItemRefs().count());
    EXPECT_EQ("unotres", text(whole->compactText()));
    EXPECT_EQ(" tr", text(second->text()));

    // A new property stays new; so do its new references.
    PIProperty *n = set.newProperty("n", "x");
    PIPropItemRef *nr = new PIPropItemRef(n, "Class", 1, -1, -1);
    set.setValue("n", "y z");
    EXPECT_EQ(PI_NEW, n->state());
    EXPECT_EQ(PI_NEW, nr->state());
    EXPECT_EQ("yz", text(nr->compactText()));
    // The loaded property p, now changed, and the new property n.
    EXPECT_EQ(2u, set.changedProperties().count());

    // Start, length and kind mark a loaded reference changed only when
    // they differ.
    set.commit();
    second->setStart(4);
    second->setKind(1);
    EXPECT_EQ(PI_UNCHANGED, second->state());
    // Length 3 becomes 4, so the range from position 4 of "uno  tres" grows from " tr" to " tre".
    // The start and kind set above were equal to the old ones and marked nothing.
    second->setLength(4);
    EXPECT_EQ(PI_CHANGED, second->state());
    EXPECT_EQ(" tre", text(second->text()));
}

TEST_F(RecordRules, DeletingLeavesRemovalRecords) {
    PIProperty *p = loaded("p", "a b");
    new PIPropItemRef(p, "Class", 1, 0, 1);
    new PIPropItemRef(p, "Class", 1, 2, 1);
    set.commit();
    PIProperty *n = set.newProperty("n", "v");
    new PIPropItemRef(n, "Class", 1, 0, 1);

    set.removeProperty("n");  // new: leaves nothing
    EXPECT_EQ(0u, set.changedProperties().count());
    EXPECT_EQ(0u, set.changedItemRefs().count());

    // An empty value deletes the property instead of storing an empty text. The server knows this
    // one, so a save must still be able to tell it what went, both the property and its two
    // references.
    set.setValue("p", "");    // loaded: three removal records
    EXPECT_EQ(0u, set.properties().count());
    ASSERT_EQ(1u, set.changedProperties().count());
    EXPECT_EQ(PI_REMOVED, set.changedProperties().first()->state());
    EXPECT_EQ("p", text(set.changedProperties().first()->name()));
    // The removal record keeps the name for the save but belongs to no set, so it cannot be
    // reached through the properties any more.
    EXPECT_EQ(nullptr, set.changedProperties().first()->owner());
    ASSERT_EQ(2u, set.changedItemRefs().count());
    for (unsigned int i = 0; i < 2; ++i) {
        EXPECT_EQ(PI_REMOVED, set.changedItemRefs()[static_cast<int>(i)]->state());
        EXPECT_EQ(nullptr, set.changedItemRefs()[static_cast<int>(i)]->property());
    }
    // An empty value for an unknown name adds nothing, whereas any other text would make a new
    // property.
    set.setValue("missing", "");
    EXPECT_EQ(1u, set.changedProperties().count());

    set.commit();  // removal records deleted (the sanitizer build sees a leak or a double free)
    EXPECT_EQ(0u, set.changedProperties().count());
    EXPECT_EQ(0u, set.changedItemRefs().count());
}

TEST_F(RecordRules, ClearLeavesNoRemovalRecords) {
    PIProperty *p = loaded("p", "a b");
    new PIPropItemRef(p, "Class", 1, 0, 1);
    set.commit();
    // Leaves one changed and one new property pending, so that clear meets both kinds. Unlike a
    // removal, clear must drop the loaded p without a record of it.
    set.setValue("p", "c d");
    set.setValue("q", "e");
    set.clear();
    EXPECT_EQ(0u, set.properties().count());
    EXPECT_EQ(0u, set.changedProperties().count());
    EXPECT_EQ(0u, set.changedItemRefs().count());
    EXPECT_EQ(0, set.clearing());
}

// Names need not be unique in a set: newProperty adds a second "p", and look-up by name answers
// the one made later. Copying a set into itself depends on this order. An unknown name reads as an
// empty value.
TEST_F(RecordRules, DuplicateNamesFindTheLast) {
    set.newProperty("p", "first");
    PIProperty *second = set.newProperty("p", "second");
    EXPECT_EQ(second, set.findProperty(String("p")));
    EXPECT_EQ("second", text(set.value("p")));
    EXPECT_EQ("", text(set.value("q")));
}

TEST_F(RecordRules, CopiesBelongToNoSet) {
    PIProperty *p = set.newProperty("p", "a b");
    PIPropItemRef *r = new PIPropItemRef(p, "Class", 1, -1, -1);
    // The copy takes the value but neither the owner nor the references; sharing those would have
    // two properties delete the same reference.
    PIProperty copy(*p);
    EXPECT_EQ(nullptr, copy.owner());
    EXPECT_EQ(0u, copy.itemRefs().count());
    EXPECT_EQ("a b", text(copy.value()));
    PIPropItemRef refCopy(*r);
    EXPECT_EQ(nullptr, refCopy.owner());
    EXPECT_EQ(nullptr, refCopy.property());
    // With no property to cut its text from, the copy has to carry the text itself.
    EXPECT_EQ("ab", text(refCopy.compactText()));
    // A copy's end touches neither the set nor the property.
}

TEST(ItemKeepers, BaseProjectIsTheSharedEmptyOne) {
    HandlerGuard guard;
    // No server is set up in this test, so project() must answer its nil project without a call
    // and without a message.
    ItemKeeper keeper(obid(fresh("ItemKeeper")));
    EXPECT_TRUE(keeper->project().isNil());
    EXPECT_EQ(0, guard.count());
}

// ---- property sets against the repository server ----

class PropertySets : public HandlerTest {
protected:
    // Serves an object with two properties, path and color, and two references. The stray
    // reference names a value that the load does not include, so a set has no property to attach
    // it to.
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        server.put(po, {rootSection("Tools"), {"PropertyObject", {}}});
        putValue(pathValue, "path", "a b");
        putValue(colorValue, "color", "red");
        putRef(pathRef, -1, -1, 4, pathValue);
        putRef(strayRef, 0, 1, 0, fresh("PropertyValue"));
        // Answers the load with a result, the values and the references. The result is read at
        // each call, so a test can make a later load fail by setting loadResult; saveResult works
        // the same way.
        server.on("PropertyObject", 2, [this](peer::OrbRequest const &) {
            return xdrInt(loadResult) + server.handles({pathValue, colorValue}) + server.handles({pathRef, strayRef});
        });
        server.on("PropertyObject", 3, [this](peer::OrbRequest const &) { return xdrInt(saveResult) + xdrInt(0); });
        server.on("PropertyItemRef", 1, [](peer::OrbRequest const &) { return peer::RepoPeer::nilHandle(); });
        // Methods 4 and 5 are called when a set enters and leaves edit mode; the tests count them
        // to see that each edit is given up once.
        server.on("RepositoryObject", 4, [](peer::OrbRequest const &) { return xdrInt(0); });
        server.on("RepositoryObject", 5, [](peer::OrbRequest const &) { return xdrInt(0); });
    }
    void putValue(WireObid const &id, char const *name, char const *value) {
        server.put(id, {rootSection(name), {"PropertyValue", xdrText(name) + xdrText(value) + po.bytes()}});
    }
    // The kind is in the server's numbering. The stored text is "x", yet a loaded reference reads
    // "a b", because the client cuts the text from the property's value.
    void putRef(WireObid const &id, int32_t start, int32_t length, int32_t kind, WireObid const &value) {
        server.put(id, {rootSection("ref"),
                        {"PropertyItemRef", xdrInt(start) + xdrInt(length) + xdrText("x") + xdrInt(kind) +
                                                xdrText("Class") + po.bytes() + value.bytes() + WireObid().bytes()}});
    }
    // The raw arguments of each save in the order received, failed ones included.
    std::vector<Bytes> saved() const {
        std::vector<Bytes> out;
        for (peer::OrbRequest const &r : server.calls("PropertyObject", 3))
            out.push_back(r.argumentData());
        return out;
    }
    size_t calls(char const *className, uint32_t method) const { return server.calls(className, method).size(); }

    WireObid const po = fresh("PropertyObject"), pathValue = fresh("PropertyValue"),
                   colorValue = fresh("PropertyValue"), pathRef = fresh("PropertyItemRef"),
                   strayRef = fresh("PropertyItemRef");
    PropertyObject const object{obid(po)};
    int32_t loadResult = 0, saveResult = 0;
    peer::RepoPeer server;
    // Built from server.orb(), so it must stay declared after server: members are initialised in
    // the order of their declaration and destroyed in reverse, which also ends the router first.
    LoopbackRouter router{server.orb(), loopServer(REPOSITORY, "repository", "tcp")};
};

TEST_F(PropertySets, OpenLoadsLastToFirst) {
    PIPropInfo set;
    ASSERT_EQ(0, set.open(object));
    ASSERT_EQ(2u, set.properties().count());
    EXPECT_EQ("color", text(set.properties()[0]->name()));  // the last value is made first
    PIProperty *path = set.findProperty(String("path"));
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(obid(pathValue), path->identity());
    EXPECT_EQ(PI_UNCHANGED, path->state());
    ASSERT_EQ(1u, path->itemRefs().count());  // the stray reference is freed
    PIPropItemRef *ref = path->itemRefs().first();
    EXPECT_EQ(ref, set.findItemRef(PropertyItemRef(obid(pathRef))));
    EXPECT_EQ(nullptr, set.findItemRef(PropertyItemRef(obid(strayRef))));
    // The server's kind 4 became the client's kind 2.
    EXPECT_EQ(2, ref->kind());
    EXPECT_EQ(obid(pathValue), ref->propertyId());
    EXPECT_EQ("ab", text(ref->compactText()));
    EXPECT_EQ(0u, set.changedProperties().count());
    EXPECT_EQ(0u, set.changedItemRefs().count());
    // One look-up for each reference sent, the stray one included, so it is made in full before it
    // is dropped.
    EXPECT_EQ(2u, calls("PropertyItemRef", 1));
    // Not in edit mode: the item is not looked up.
    EXPECT_TRUE(ref->item().isNil());
    EXPECT_EQ(0u, calls("PropertyObject", 8));
    EXPECT_EQ(-1, set.save());
    // A refusal raises two messages, first the cause and then the operation that failed.
    EXPECT_EQ((std::vector<int>{CLM_MSG_NOT_EDITING, CLM_MSG_CANNOT_SAVE_PROPERTIES}), numbers());
    set.clear();
    EXPECT_EQ(0u, calls("RepositoryObject", 5));  // never in edit mode
}

TEST_F(PropertySets, SaveSendsChangesLastToFirst) {
    PIPropInfo set;
    ASSERT_EQ(0, set.openForEdit(object));
    EXPECT_EQ(1u, calls("RepositoryObject", 4));
    // The order of these three edits matters: the save sends the changed records from last to
    // first, so the bytes below start with color, then added, then path.
    set.setValue("path", "c d");
    set.setValue("added", "v");
    set.setValue("color", "");
    PIProperty *added = set.findProperty(String("added"));
    ASSERT_NE(nullptr, added);
    // The client makes the identity of a new property itself, with the implementation taken from
    // the object that the set is open on.
    EXPECT_EQ("PropertyValue", text(added->identity().className()));
    EXPECT_EQ(obid(po).implem(), added->identity().implem());

    // Three properties, then one reference. Nobody touched pathRef, but it covers the whole of
    // path and so changed along with the value. It goes out with the client's kind 2 and not the 4
    // it was loaded with.
    Bytes const expected =
        xdrInt(3) + propertyBytes(colorValue, WireObid(), PI_REMOVED, "color", "red") +
        propertyBytes(wire(added->identity()), WireObid(), PI_NEW, "added", "v") +
        propertyBytes(pathValue, WireObid(), PI_CHANGED, "path", "c d") + xdrInt(1) +
        refBytes(pathRef, PI_CHANGED, pathValue, "Class", 2, -1, -1, "c d", "cd");

    // A failed save must keep its lists of changes, or the retry would send nothing and the edits
    // would be lost. All three calls therefore carry the same bytes.
    saveResult = -1;
    EXPECT_EQ(-1, set.save());
    EXPECT_EQ(-1, set.save());  // the same records again
    saveResult = 0;
    EXPECT_EQ(0, set.save());
    std::vector<Bytes> const sent = saved();
    ASSERT_EQ(3u, sent.size());
    for (Bytes const &b : sent)
        EXPECT_EQ(expected, b);

    EXPECT_EQ(0u, set.changedProperties().count());
    EXPECT_EQ(0u, set.changedItemRefs().count());
    // These are path and added; color was removed and its removal record went with the successful
    // save.
    ASSERT_EQ(2u, set.properties().count());
    for (unsigned int i = 0; i < 2; ++i)
        EXPECT_EQ(PI_UNCHANGED, set.properties()[static_cast<int>(i)]->state());
    EXPECT_EQ(PI_UNCHANGED, set.findProperty(String("path"))->itemRefs().first()->state());
    EXPECT_EQ(0, messageCount());

    // Nothing changed since: an empty save sends no record.
    EXPECT_EQ(0, set.save());
    // The call is still made, with a count of zero for properties and for references.
    EXPECT_EQ(xdrInt(0) + xdrInt(0), saved().back());
}

TEST_F(PropertySets, ClearQuitsOnceAndSendsNothing) {
    {
        PIPropInfo set;
        ASSERT_EQ(0, set.openForEdit(object));
        // Leaves a removal and a new property pending, which clear has to drop without sending
        // either.
        set.setValue("path", "");
        set.setValue("n", "v");
        set.clear();
        EXPECT_EQ(0u, set.changedProperties().count());
        EXPECT_EQ(0u, set.changedItemRefs().count());
        EXPECT_EQ(0, set.editMode());
        EXPECT_TRUE(set.propertyObject().isNil());
    }  // destroying a closed set quits nothing more
    // Counted after the block, so that a second call from the destructor would show up here.
    EXPECT_EQ(1u, calls("RepositoryObject", 5));
    EXPECT_EQ(0u, calls("PropertyObject", 3));
}

TEST_F(PropertySets, CopyIntoItself) {
    PIPropInfo set;
    ASSERT_EQ(0, set.openForEdit(object));
    ASSERT_EQ(0, set.copyProperties(object));
    // The two loaded properties stay and two new copies join them.
    ASSERT_EQ(4u, set.properties().count());
    // The name now fits both the loaded property and its copy; the look-up answers the later one,
    // the copy.
    PIProperty *copy = set.findProperty(String("path"));
    EXPECT_EQ(PI_NEW, copy->state());
    EXPECT_EQ(obid(pathValue), copy->origin());
    EXPECT_NE(obid(pathValue), copy->identity());
    // Look-up by server value also matches a record's origin, so the original's id leads to the
    // copy although the loaded property bears that id as its own identity.
    EXPECT_EQ(copy, set.findProperty(PropertyValue(obid(pathValue))));
    ASSERT_EQ(1u, copy->itemRefs().count());
    PIPropItemRef *ref = copy->itemRefs().first();
    EXPECT_EQ(PI_NEW, ref->state());
    EXPECT_EQ(obid(pathRef), ref->origin());
    // The copied reference must point at the copy's new id; with the original's it would be saved
    // against the wrong property.
    EXPECT_EQ(copy->identity(), ref->propertyId());
    EXPECT_EQ(2u, set.changedProperties().count());
    // Only the reference of path was copied; the stray one has no property here either.
    EXPECT_EQ(1u, set.changedItemRefs().count());
}

TEST_F(PropertySets, FailuresAndRefusals) {
    // Each row must answer -1 and raise exactly these messages, the cause first and then the
    // operation. The last row opens the set successfully before the refused save.
    struct Case {
        char const *what;
        std::function<int(PIPropInfo &)> call;
        std::vector<int> messages;
    } const cases[] = {
        {"open of nothing", [](PIPropInfo &s) { return s.open(PropertyObject()); },
         {CLM_MSG_NO_PROPERTY_OBJECT, CLM_MSG_CANNOT_READ_PROPERTIES}},
        {"openForEdit of nothing", [](PIPropInfo &s) { return s.openForEdit(PropertyObject()); },
         {CLM_MSG_NO_PROPERTY_OBJECT, CLM_MSG_CANNOT_EDIT_PROPERTIES}},
        {"edit of nothing", [](PIPropInfo &s) { return s.edit(PropertyObject()); },
         {CLM_MSG_NO_PROPERTY_OBJECT, CLM_MSG_CANNOT_EDIT_PROPERTIES}},
        {"copy into a closed set", [this](PIPropInfo &s) { return s.copyProperties(object); },
         {CLM_MSG_NO_PROPERTY_OBJECT, CLM_MSG_CANNOT_READ_PROPERTIES}},
        {"save of a closed set", [](PIPropInfo &s) { return s.save(); },
         {CLM_MSG_NO_PROPERTY_OBJECT, CLM_MSG_CANNOT_SAVE_PROPERTIES}},
        {"save outside edit mode", [this](PIPropInfo &s) { return s.open(object) == 0 ? s.save() : 0; },
         {CLM_MSG_NOT_EDITING, CLM_MSG_CANNOT_SAVE_PROPERTIES}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        HandlerGuard guard;
        PIPropInfo set;
        EXPECT_EQ(-1, c.call(set));
        EXPECT_EQ(c.messages, guard.numbers());
    }

    // A failed load adds no record; a failed edit leaves the set open.
    loadResult = -1;
    PIPropInfo set;
    EXPECT_EQ(-1, set.open(object));
    EXPECT_EQ(0u, set.properties().count());
    // Replaces the answer given on entering edit mode, so that the load succeeds and only the edit
    // fails. The set then keeps its two properties and its object but is not in edit mode.
    server.on("RepositoryObject", 4, [](peer::OrbRequest const &) { return xdrInt(-1); });
    loadResult = 0;
    EXPECT_EQ(-1, set.openForEdit(object));
    EXPECT_EQ(2u, set.properties().count());
    EXPECT_EQ(0, set.editMode());
    EXPECT_FALSE(set.propertyObject().isNil());
}

// A diagram's image: the file-version chain with the project given, then
// the keeper's sections.
std::vector<Section> diagramImage(WireObid const &project) {
    WireObid const nil;
    Bytes const version = xdrText("1") + xdrText("") + xdrInt(1) + xdrText("") + xdrInt(0) + xdrInt(0) + xdrInt(0) +
                          nil.bytes() + nil.bytes() + nil.bytes();
    // Sections run from the base class to the most derived one. The project is the first id of the
    // FileVersion section, the only place where the caller's argument goes.
    return {rootSection("d"),
            {"PropertyObject", {}},
            {"Controlled", words({0}) + xdrInt(0) + nil.bytes()},
            {"ControlledObject", {}},
            {"Version", version},
            {"FileVersion", xdrInt(0) + project.bytes() + nil.bytes() + nil.bytes() + nil.bytes() + nil.bytes() +
                                nil.bytes()},
            {"ItemFinder", {}},
            {"ItemKeeper", {}},
            {"Diagram", {}}};
}

TEST_F(PropertySets, ItemsResolveInTheKeepersProject) {
    WireObid const diagram = fresh("Diagram"), project = fresh("Project"), item = fresh("Item"),
                   plainKeeper = fresh("ItemKeeper");
    server.put(diagram, diagramImage(project));
    // The handler below captures this by reference, so assigning another keeper later changes what
    // the server answers from then on.
    WireObid keeper = diagram;
    server.on("PropertyObject", 8, [&](peer::OrbRequest const &) { return server.handle(keeper, keeper == diagram); });
    server.on("Project", 18, [&](peer::OrbRequest const &) { return server.handle(item, false); });

    PIPropInfo set;
    ASSERT_EQ(0, set.openForEdit(object));
    PIPropItemRef *ref = set.findProperty(String("path"))->itemRefs().first();
    // The first request for the item asks the object for its keeper, then that keeper's project
    // for the item by compact text and type. The answer is kept in the reference, so the second
    // item() further down must not add a call.
    EXPECT_EQ(obid(item), ref->item()->identity());
    EXPECT_EQ(obid(item), ref->itemId());
    ref->item();
    ASSERT_EQ(1u, calls("Project", 18));
    Bytes const arguments = server.calls("Project", 18)[0].argumentData();
    XdrReader in(arguments);
    EXPECT_EQ("ab", in.text());
    EXPECT_EQ("Class", in.text());

    // A change of the text forgets the item; a keeper without a project of
    // its own leaves it unresolved.
    set.setValue("path", "e f");
    // Reads what is stored without a look-up; item() would start a new one and hide whether the
    // old item was forgotten.
    EXPECT_TRUE(ref->resolvedItem().isNil());
    keeper = plainKeeper;
    EXPECT_TRUE(ref->item().isNil());
    // The second keeper look-up comes from the changed text. It finds no project to ask, so the
    // count of project calls stays at one.
    EXPECT_EQ(2u, calls("PropertyObject", 8));
    EXPECT_EQ(1u, calls("Project", 18));
}

// A holder shows one diagram: the set opens nothing else, leaves the
// object's edit to it, and tells it when the set goes.
class Holder : public PIDiagramHolder {
public:
    explicit Holder(Diagram shown) : shown_(shown) {}
    Diagram diagram() override { return shown_; }
    // Keeps only the pointer, so that the test can compare it once the set has been deleted.
    void forgetPropInfo(PIPropInfo *set) override { forgotten = set; }
    PIPropInfo *forgotten = nullptr;

private:
    Diagram shown_;
};

TEST_F(PropertySets, HolderShowsOneDiagram) {
    WireObid const diagram = fresh("Diagram");
    server.put(diagram, diagramImage(WireObid()));
    Holder holder{Diagram(obid(diagram))};
    // Made with new so that the test picks the moment it goes. The holder has to outlive it, since
    // the set calls forgetPropInfo when it is destroyed.
    PIPropInfo *set = new PIPropInfo;
    set->setHolder(&holder);
    EXPECT_EQ(-1, set->open(object));
    EXPECT_EQ(-1, set->openForEdit(object));
    EXPECT_EQ(-1, set->edit(object));
    // Refusing an object other than the held diagram is silent: no message is raised and no load
    // reaches the server.
    EXPECT_EQ(0, messageCount());
    EXPECT_EQ(0u, calls("PropertyObject", 2));

    PropertyObject const shown{obid(diagram)};
    ASSERT_EQ(0, set->edit(shown));
    EXPECT_EQ(1, set->editMode());
    set->clear();
    // Edit mode was on, but the edit belongs to the holder, so clear must not end it on the server
    // as it does for a set without a holder.
    EXPECT_EQ(0u, calls("RepositoryObject", 5));
    delete set;
    EXPECT_EQ(set, holder.forgotten);
}

}  // namespace
