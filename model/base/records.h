#pragma once

#include "model/handles.h"
#include "orb/obid.h"
#include "base/rtti.h"
#include "base/string.h"

class ORB_istream;
class ORB_ostream;
class PIPropInfo;

// The records that travel inside the model's remote calls. The property
// records are the client's edit records of a property set: the set, their
// change lists and their editing rules belong to the client layer; here are
// their fields and their stream forms, which are the wire format of
// saving properties.

// Change states of an edit record, the same on the wire.
enum PIChangeState { PI_UNCHANGED = 0, PI_NEW = 1, PI_REMOVED = 2, PI_CHANGED = 3 };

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
    PIPropInfo *owner() const { return owner_; }
    void setOwner(PIPropInfo *owner) { owner_ = owner; }
    void setIdentity(OBID const &id) { id_ = id; }
    void setOrigin(OBID const &origin) { origin_ = origin; }

protected:
    // The shared part of the stream forms: identity, origin, state. A
    // failed read leaves the state as it was.
    void writePart(ORB_ostream &out) const;
    void readPart(ORB_istream &in);

private:
    OBID id_;
    OBID origin_;
    int state_;
    PIPropInfo *owner_;
};

// One property: its name and its value text.
class PIProperty : public PIObject {
public:
    PIProperty() {}
    typeinfo const &_type() const override;
    void *_castTo(typeinfo const &type) override;

    String const &name() const { return name_; }
    String const &value() const { return value_; }
    void setName(String const &name) { name_ = name; }
    void setValueText(String const &value) { value_ = value; }

    friend ORB_ostream &operator<<(ORB_ostream &out, PIProperty const &p);
    friend ORB_istream &operator>>(ORB_istream &in, PIProperty &p);

private:
    String name_;
    String value_;
};

// One reference from a stretch of a property's value text to an item.
class PIPropItemRef : public PIObject {
public:
    PIPropItemRef() : kind_(3), start_(0), length_(0) {}
    typeinfo const &_type() const override;
    void *_castTo(typeinfo const &type) override;

    OBID const &propertyId() const { return propertyId_; }
    String const &itemType() const { return itemType_; }
    int kind() const { return kind_; }
    Item const &qualifier() const { return qualifier_; }
    int start() const { return start_; }
    int length() const { return length_; }
    String const &text() const { return text_; }
    String const &compactText() const { return compact_; }
    Item const &resolvedItem() const { return item_; }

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
    OBID propertyId_;
    String itemType_;
    int kind_;
    Item qualifier_;
    int start_;
    int length_;
    String text_;
    String compact_;
    Item item_;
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
