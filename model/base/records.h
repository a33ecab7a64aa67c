#pragma once

#include "model/handles.h"
#include "orb/obid.h"
#include "base/clist.h"
#include "base/rtti.h"
#include "base/string.h"

class ORB_istream;
class ORB_ostream;
class PIProperty;
class PIPropItemRef;

// The records that travel inside the model's remote calls. The property
// records are the client's edit records of a property set: the set itself
// belongs to the client layer, which the model may not call; the records
// reach it through PIRecordOwner. Their stream forms are the wire format of
// saving properties.

// Change states of an edit record, the same on the wire.
enum PIChangeState { PI_UNCHANGED = 0, PI_NEW = 1, PI_REMOVED = 2, PI_CHANGED = 3 };

// What an edit record needs of the property set that holds it. The records
// keep the set's lists themselves as they are made, changed and deleted.
class PIRecordOwner {
public:
    virtual PropertyObject const &propertyObject() const = 0;
    virtual int editMode() const = 0;
    // While set, deleted records leave no removal records.
    virtual int clearing() const = 0;
    // Removing an entry that is not listed changes nothing.
    virtual void addProperty(PIProperty *property) = 0;
    virtual void dropProperty(PIProperty *property) = 0;
    virtual void addChangedProperty(PIProperty *property) = 0;
    virtual void dropChangedProperty(PIProperty *property) = 0;
    virtual void addChangedItemRef(PIPropItemRef *ref) = 0;
    virtual void dropChangedItemRef(PIPropItemRef *ref) = 0;
    // The record whose identity or origin is the value's identity, or null.
    virtual PIProperty *findProperty(PropertyValue const &value) = 0;

protected:
    virtual ~PIRecordOwner() {}
};

// Marks the constructors that make the removal record of a deleted record.
enum PIRemovalTag { PI_REMOVAL };

// The part every edit record has: the identity of the repository object it
// stands for (or one made on the client), the identity of the record it
// was copied from (nil unless copied from another object), its change
// state, and the property set holding it (not owned, never on the wire).
class PIObject : public virtual RTTI {
public:
    PIObject() : state_(PI_UNCHANGED), owner_(nullptr) {}
    // Identities and state; the copy belongs to no set.
    PIObject(PIObject const &other) : RTTI(), id_(other.id_), origin_(other.origin_), state_(other.state_), owner_(nullptr) {}
    PIObject &operator=(PIObject const &other);
    ~PIObject() override;

    typeinfo const &_type() const override;
    void *_castTo(typeinfo const &type) override;
    virtual void setState(int state) { state_ = state; }

    OBID const &identity() const { return id_; }
    OBID const &origin() const { return origin_; }
    int state() const { return state_; }
    PIRecordOwner *owner() const { return owner_; }
    void setOwner(PIRecordOwner *owner) { owner_ = owner; }
    void setIdentity(OBID const &id) { id_ = id; }
    void setOrigin(OBID const &origin) { origin_ = origin; }

protected:
    // The removal record of a deleted one: identities, state 2, no owner.
    PIObject(PIObject const &source, PIRemovalTag);
    // The record of a repository object: as loaded (isNew 0), or copied
    // from another object into the owner's (isNew 1), which takes a fresh
    // identity and keeps the object's as its origin.
    PIObject(PIRecordOwner *owner, OBID const &objectId, int isNew);
    // A record made on the client, of the class named.
    PIObject(PIRecordOwner *owner, char const *className);

    // The shared part of the stream forms: identity, origin, state. A
    // failed read leaves the state as it was.
    void writePart(ORB_ostream &out) const;
    void readPart(ORB_istream &in);
    // For the records' own state rules.
    void assignState(int state) { state_ = state; }

private:
    OBID id_;
    OBID origin_;
    int state_;
    PIRecordOwner *owner_;
};

// One property: its name, its value text and the item references found in
// the value, which it owns.
class PIProperty : public PIObject {
public:
    PIProperty() {}
    // Identities, state, name and value; no references, no owner.
    PIProperty(PIProperty const &other);
    // The same fields; the target keeps its references and its owner.
    PIProperty &operator=(PIProperty const &other);
    PIProperty(PIProperty const &source, PIRemovalTag);
    // Both enter the owner's lists.
    PIProperty(PIRecordOwner *owner, PropertyValue const &value, int isNew);
    PIProperty(PIRecordOwner *owner, String const &name, String const &value);
    ~PIProperty() override;

    typeinfo const &_type() const override;
    void *_castTo(typeinfo const &type) override;
    // A change (3) marks every reference changed and recomputes its text.
    // A record goes on the owner's change list when it first leaves state
    // 0; a new record (1) stays new through changes.
    void setState(int state) override;
    // A text equal to the value changes nothing.
    virtual void setValue(String const &value);

    String const &name() const { return name_; }
    String const &value() const { return value_; }
    void setName(String const &name) { name_ = name; }
    void setValueText(String const &value) { value_ = value; }
    CList<PIPropItemRef> const &itemRefs() const { return refs_; }
    void addItemRef(PIPropItemRef *ref);
    void removeItemRef(PIPropItemRef *ref);

    friend ORB_ostream &operator<<(ORB_ostream &out, PIProperty const &p);
    friend ORB_istream &operator>>(ORB_istream &in, PIProperty &p);

private:
    String name_;
    String value_;
    CList<PIPropItemRef> refs_;  // owned
};

// One reference from a stretch of a property's value text to an item.
class PIPropItemRef : public PIObject {
public:
    PIPropItemRef() : kind_(3), start_(0), length_(0), property_(nullptr) {}
    // Identities, state and every field; no owner, no property.
    PIPropItemRef(PIPropItemRef const &other);
    // The same fields; the target keeps its owner and its property.
    PIPropItemRef &operator=(PIPropItemRef const &other);
    PIPropItemRef(PIPropItemRef const &source, PIRemovalTag);
    // New references in the property's value, under the property's owner;
    // the second one has kind 3 and the qualifier.
    PIPropItemRef(PIProperty *property, String const &itemType, int kind, int start, int length);
    PIPropItemRef(PIProperty *property, String const &itemType, Item const &qualifier, int start, int length);
    // A reference loaded from the server (isNew 0) or copied from another
    // object (isNew 1); it joins the owner's record of its property when
    // the owner has one.
    PIPropItemRef(PIRecordOwner *owner, PropertyItemRef const &ref, int isNew);
    ~PIPropItemRef() override;

    typeinfo const &_type() const override;
    void *_castTo(typeinfo const &type) override;
    void setState(int state) override;
    virtual void setStart(int start);
    virtual void setLength(int length);
    virtual OBID itemId() const;
    void setKind(int kind);
    void setProperty(PIProperty *property) { property_ = property; }
    // The referenced item, looked up in the project of the owner's object
    // on first use; null when it cannot be found.
    Item item();
    // The text and compact text from the property's value, start and
    // length; forgets the resolved item.
    void updateText();

    // The server's kinds of a reference and the client's, each way.
    static int clientKind(int serverKind);
    static int serverKind(int clientKind);

    OBID const &propertyId() const { return propertyId_; }
    String const &itemType() const { return itemType_; }
    int kind() const { return kind_; }
    Item const &qualifier() const { return qualifier_; }
    int start() const { return start_; }
    int length() const { return length_; }
    String const &text() const { return text_; }
    String const &compactText() const { return compact_; }
    Item const &resolvedItem() const { return item_; }
    PIProperty *property() const { return property_; }

    // Plain field setters, for records that are not edited.
    void setPropertyId(OBID const &id) { propertyId_ = id; }
    void setItemType(String const &type) { itemType_ = type; }
    void setKindValue(int kind) { kind_ = kind; }
    void setQualifier(Item const &qualifier) { qualifier_ = qualifier; }
    void setStartValue(int start) { start_ = start; }
    void setLengthValue(int length) { length_ = length; }
    void setTexts(String const &text, String const &compact) {
        text_ = text;
        compact_ = compact;
    }
    void setResolvedItem(Item const &item) { item_ = item; }

    friend ORB_ostream &operator<<(ORB_ostream &out, PIPropItemRef const &r);
    friend ORB_istream &operator>>(ORB_istream &in, PIPropItemRef &r);

private:
    void enterNew(PIProperty *property);

    OBID propertyId_;
    String itemType_;
    int kind_;
    Item qualifier_;
    int start_;
    int length_;
    String text_;
    String compact_;
    Item item_;
    PIProperty *property_;  // not owned, never on the wire
};

// Two identities, as saving properties answers them for each item it
// touched.
struct ItemDelta {
    OBID first;
    OBID second;
};
ORB_ostream &operator<<(ORB_ostream &out, ItemDelta const &d);
ORB_istream &operator>>(ORB_istream &in, ItemDelta &d);

// What renaming an item's references changed: an item's old and new
// identity (ItemChange), and a file's (FileChange). Both nil by default.
struct IdentityChange {
    OBID oldId;
    OBID newId;
};
struct ItemChange : IdentityChange {};
struct FileChange : IdentityChange {};
ORB_ostream &operator<<(ORB_ostream &out, IdentityChange const &c);
ORB_istream &operator>>(ORB_istream &in, IdentityChange &c);
