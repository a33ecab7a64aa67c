/*
 * Keeps a property set's edit records in step with the set. Constructors enter a record in its
 * owner's lists, setters move its change state, and destructors leave removal records behind. An
 * edit to a property's value runs through setState(), which marks the property's references
 * changed and has them cut their text out of the new value again. A record without an owner
 * changes no list, so copies and removal records can be made and deleted freely. The stream
 * operators carry the fields but neither the owner nor the link from a reference to its property.
 */
#include "model/base/records.h"

#include "model/base/item.h"
#include "model/base/itemkeeper.h"
#include "model/base/propitemr.h"
#include "model/base/propobj.h"
#include "model/base/propval.h"
#include "model/levels/project.h"
#include "orb/proxy.h"
#include "orb/stream.h"

#include <cctype>
#include <string>

namespace {

// The two further words of the identity of the owner's object, which the
// identities made for its records carry; 0 and 0 without an object.
void ownerWords(PIRecordOwner const *owner, unsigned long &implem, unsigned long &extra) {
    implem = extra = 0;
    if (owner == nullptr)
        return;
    ORB_proxy const *object = owner->propertyObject()._proxy();
    if (object == nullptr)
        return;
    implem = object->identity().implem();
    extra = object->identity().extra();
}

}  // namespace

// The null owner matters: the derived destructors stop at it, so deleting a removal record does
// not produce another removal record.
PIObject::PIObject(PIObject const &source, PIRemovalTag)
    : RTTI(), id_(source.id_), origin_(source.origin_), state_(PI_REMOVED), owner_(nullptr) {}

// A loaded record takes the object's identity and stays unchanged. A copied one gets a generated
// identity of the same class and keeps the object's as its origin, which is how a copied reference
// can later find the copied property.
PIObject::PIObject(PIRecordOwner *owner, OBID const &objectId, int isNew) : state_(PI_UNCHANGED), owner_(owner) {
    if (isNew == 0) {
        id_ = objectId;
        return;
    }
    unsigned long implem, extra;
    ownerWords(owner, implem, extra);
    origin_ = objectId;
    id_ = OBID::generate(objectId.className(), implem, extra);
    state_ = PI_NEW;
}

PIObject::PIObject(PIRecordOwner *owner, char const *className) : state_(PI_NEW), owner_(owner) {
    // Without an object there are no words to make an identity of: the
    // record stays nil until the server gives it one.
    if (owner != nullptr && !owner->propertyObject().isNil()) {
        unsigned long implem, extra;
        ownerWords(owner, implem, extra);
        id_ = OBID::generate(className, implem, extra);
    }
}

// The owner stays as it was and is told nothing: a state that arrives by assignment puts the
// record on no change list.
PIObject &PIObject::operator=(PIObject const &other) {
    id_ = other.id_;
    origin_ = other.origin_;
    state_ = other.state_;
    return *this;
}

PIObject::~PIObject() {}

typeinfo const &PIObject::_type() const { return typeid(PIObject); }
// The answer is a bare pointer, so it has to be the address of exactly the part asked for. Each
// class answers for its own type and passes other types to its base.
void *PIObject::_castTo(typeinfo const &type) { return type == typeid(PIObject) ? this : RTTI::_castTo(type); }

void PIObject::writePart(ORB_ostream &out) const { out << id_ << origin_ << state_; }

void PIObject::readPart(ORB_istream &in) {
    // Read into a local so that a failed read cannot disturb state_. The state is then stored
    // directly, not through setState(), so reading enters no owner list.
    int state = state_;
    in >> id_ >> origin_ >> state;
    if (in.good())
        state_ = state;
}

PIProperty::PIProperty(PIProperty const &other) : RTTI(), PIObject(other), name_(other.name_), value_(other.value_) {}

PIProperty &PIProperty::operator=(PIProperty const &other) {
    PIObject::operator=(other);
    name_ = other.name_;
    value_ = other.value_;
    return *this;
}

// Name and value are kept, so the removal record still tells which property went after the
// original is gone.
PIProperty::PIProperty(PIProperty const &source, PIRemovalTag)
    : RTTI(), PIObject(source, PI_REMOVAL), name_(source.name_), value_(source.value_) {}

// With isNew 0 the record joins only the property list. A copy has state PI_NEW and joins the
// change list too. A nil value leaves name and text empty, yet the record is still entered.
PIProperty::PIProperty(PIRecordOwner *owner, PropertyValue const &value, int isNew)
    : PIObject(owner, value._identity(), isNew) {
    if (!value.isNil()) {
        name_ = value->propertyName();
        value_ = value->value();
    }
    if (owner != nullptr) {
        owner->addProperty(this);
        if (state() != PI_UNCHANGED)
            owner->addChangedProperty(this);
    }
}

PIProperty::PIProperty(PIRecordOwner *owner, String const &name, String const &value)
    : PIObject(owner, "PropertyValue"), name_(name), value_(value) {
    if (owner != nullptr) {
        owner->addProperty(this);
        owner->addChangedProperty(this);
    }
}

// The references go first, while this record and its owner can still be reached from their
// destructors. Then the record leaves the change list, is replaced there by a removal record if
// one is due, and leaves the property list.
PIProperty::~PIProperty() {
    // Each reference takes itself off the list as it goes.
    while (refs_.count() > 0) {
        PIPropItemRef *ref = refs_.last();
        unsigned int before = refs_.count();
        delete ref;
        // A reference whose property link does not point here has not removed itself. Taking its
        // entry off keeps the loop from deleting the same pointer again.
        if (refs_.count() == before)
            refs_.removeLast();
    }
    PIRecordOwner *set = owner();
    if (set == nullptr)
        return;
    if (state() != PI_UNCHANGED)
        set->dropChangedProperty(this);
    // A new record leaves no removal record, since its state never became unchanged and there is
    // nothing to take back. While the owner is clearing, none is made for any record.
    if (set->clearing() == 0 && state() != PI_NEW)
        set->addChangedProperty(new PIProperty(*this, PI_REMOVAL));
    set->dropProperty(this);
}

typeinfo const &PIProperty::_type() const { return typeid(PIProperty); }
void *PIProperty::_castTo(typeinfo const &type) { return type == typeid(PIProperty) ? this : PIObject::_castTo(type); }

void PIProperty::setState(int state) {
    // This runs before the test for an equal state: a second edit of a record already changed must
    // still refresh the text of its references.
    if (state == PI_CHANGED)
        for (unsigned int i = 0; i < refs_.count(); ++i) {
            refs_[static_cast<int>(i)]->setState(PI_CHANGED);
            refs_[static_cast<int>(i)]->updateText();
        }
    if (state == this->state())
        return;
    // Only the step out of PI_UNCHANGED enters the change list, so going from changed to removed
    // adds no second entry. A new record was entered by its constructor.
    if (this->state() == PI_UNCHANGED) {
        if (owner() != nullptr)
            owner()->addChangedProperty(this);
    } else if (this->state() == PI_NEW && state != PI_UNCHANGED) {
        return;
    }
    assignState(state);
}

void PIProperty::setValue(String const &value) {
    if (value == value_)
        return;
    // The value has to be replaced before setState(), because the references read it from there to
    // recompute their text.
    value_ = value;
    setState(PI_CHANGED);
}

void PIProperty::addItemRef(PIPropItemRef *ref) {
    // The test for a duplicate matters because the destructor deletes each entry: a reference
    // listed twice could be deleted twice.
    if (ref != nullptr && !refs_.contains(ref))
        refs_.append(ref);
}

void PIProperty::removeItemRef(PIPropItemRef *ref) { refs_.remove(ref); }

ORB_ostream &operator<<(ORB_ostream &out, PIProperty const &p) {
    p.writePart(out);
    return out << p.name_ << p.value_;
}

ORB_istream &operator>>(ORB_istream &in, PIProperty &p) {
    p.readPart(in);
    return in >> p.name_ >> p.value_;
}

// The copy has no property link because it is not in that property's list, so its destructor has
// nothing to remove there. The texts and the resolved item come along as they are.
PIPropItemRef::PIPropItemRef(PIPropItemRef const &other)
    : RTTI(), PIObject(other), propertyId_(other.propertyId_), itemType_(other.itemType_), kind_(other.kind_),
      qualifier_(other.qualifier_), start_(other.start_), length_(other.length_), text_(other.text_),
      compact_(other.compact_), item_(other.item_), property_(nullptr) {}

// Texts are copied, not recomputed, so they may differ from what the target's own property would
// give until updateText() runs.
PIPropItemRef &PIPropItemRef::operator=(PIPropItemRef const &other) {
    PIObject::operator=(other);
    propertyId_ = other.propertyId_;
    itemType_ = other.itemType_;
    kind_ = other.kind_;
    qualifier_ = other.qualifier_;
    start_ = other.start_;
    length_ = other.length_;
    text_ = other.text_;
    compact_ = other.compact_;
    item_ = other.item_;
    return *this;
}

// Delegating to the copy constructor leaves owner and property null. Only the state then has to be
// set, and assignState() does it without the rules of setState().
PIPropItemRef::PIPropItemRef(PIPropItemRef const &source, PIRemovalTag) : PIPropItemRef(source) {
    assignState(PI_REMOVED);
}

PIPropItemRef::PIPropItemRef(PIProperty *property, String const &itemType, int kind, int start, int length)
    : PIObject(property != nullptr ? property->owner() : nullptr, "PropertyItemRef"), itemType_(itemType),
      kind_(kind), start_(start), length_(length), property_(nullptr) {
    enterNew(property);
}

PIPropItemRef::PIPropItemRef(PIProperty *property, String const &itemType, Item const &qualifier, int start,
                             int length)
    : PIObject(property != nullptr ? property->owner() : nullptr, "PropertyItemRef"), itemType_(itemType), kind_(3),
      qualifier_(qualifier), start_(start), length_(length), property_(nullptr) {
    enterNew(property);
}

// Shared end of both constructors for new references. The property link must be set before
// updateText(), which takes the value through it; without a property the texts stay empty.
void PIPropItemRef::enterNew(PIProperty *property) {
    if (property != nullptr) {
        propertyId_ = property->identity();
        property->addItemRef(this);
        property_ = property;
    }
    if (owner() != nullptr)
        owner()->addChangedItemRef(this);
    updateText();
}

PIPropItemRef::PIPropItemRef(PIRecordOwner *owner, PropertyItemRef const &ref, int isNew)
    : PIObject(owner, ref._identity(), isNew), kind_(3), start_(0), length_(0), property_(nullptr) {
    PropertyValue value;
    if (!ref.isNil()) {
        value = ref->property();
        propertyId_ = value._identity();
        itemType_ = ref->itemType();
        kind_ = clientKind(static_cast<int>(ref->kind()));
        qualifier_ = ref->qualItem();
        start_ = ref->start();
        length_ = ref->length();
    }
    if (owner != nullptr) {
        // findProperty() also matches a record's origin. When a set is copied, the server's
        // property identity is the origin of the copied record, so the reference finds it and then
        // takes over that record's fresh identity as propertyId_.
        PIProperty *holder = value.isNil() ? nullptr : owner->findProperty(value);
        if (holder != nullptr) {
            holder->addItemRef(this);
            property_ = holder;
            propertyId_ = holder->identity();
        }
        if (state() != PI_UNCHANGED)
            owner->addChangedItemRef(this);
    }
    updateText();
}

// Leaves the property's list first, which is what the loop in the property's destructor counts on.
// The change list is then treated as for a property: no trace of a new reference, a removal record
// for others unless the owner is clearing.
PIPropItemRef::~PIPropItemRef() {
    if (property_ != nullptr)
        property_->removeItemRef(this);
    PIRecordOwner *set = owner();
    if (set == nullptr)
        return;
    if (state() != PI_UNCHANGED)
        set->dropChangedItemRef(this);
    if (set->clearing() == 0 && state() != PI_NEW)
        set->addChangedItemRef(new PIPropItemRef(*this, PI_REMOVAL));
}

typeinfo const &PIPropItemRef::_type() const { return typeid(PIPropItemRef); }
void *PIPropItemRef::_castTo(typeinfo const &type) {
    return type == typeid(PIPropItemRef) ? this : PIObject::_castTo(type);
}

// Follows the same state rules as a property but leaves the text alone; callers that change the
// stretch or the value call updateText() themselves.
void PIPropItemRef::setState(int state) {
    if (state == this->state())
        return;
    if (this->state() == PI_UNCHANGED) {
        if (owner() != nullptr)
            owner()->addChangedItemRef(this);
    } else if (this->state() == PI_NEW && state != PI_UNCHANGED) {
        return;
    }
    assignState(state);
}

void PIPropItemRef::setStart(int start) {
    if (start == start_)
        return;
    start_ = start;
    setState(PI_CHANGED);
    updateText();
}

void PIPropItemRef::setLength(int length) {
    if (length == length_)
        return;
    length_ = length;
    setState(PI_CHANGED);
    updateText();
}

// The text does not depend on the kind, so unlike the start and length setters this one keeps the
// texts and the resolved item.
void PIPropItemRef::setKind(int kind) {
    if (kind == kind_)
        return;
    kind_ = kind;
    setState(PI_CHANGED);
}

OBID PIPropItemRef::itemId() const { return item_._identity(); }

// A found item is kept until updateText() forgets it. A failed look-up is not remembered, so the
// next call tries again. No look-up happens with empty compact text, without an owner or its
// object, or outside edit mode.
Item PIPropItemRef::item() {
    if (!item_.isNil() || compact_.isEmpty())
        return item_;
    PIRecordOwner *set = owner();
    if (set == nullptr || set->editMode() == 0 || set->propertyObject().isNil())
        return item_;
    ItemKeeper keeper = set->propertyObject()->itemKeeper();
    if (keeper.isNil())
        return item_;
    Project project = keeper->project();
    if (!project.isNil())
        item_ = project->findCreateItem(compact_, itemType_, qualifier_);
    return item_;
}

void PIPropItemRef::updateText() {
    String const value = property_ != nullptr ? property_->value() : String();
    long const n = static_cast<long>(value.length());
    // A start of -1 means the beginning and a length of -1 means up to the end. For the value "a b
    // c" with start 2 and length -1, n is 5 and l is 3, giving text "b c" and compact text "bc".
    long const s = start_ == -1 ? 0 : start_;
    long const l = length_ == -1 ? n - s : length_;
    item_ = Item();
    text_ = String();
    compact_ = String();
    // A stretch outside the value leaves texts and item empty. Comparing l with n - s, after s is
    // known to be below n, avoids forming a sum that could pass the range.
    if (s < 0 || s >= n || l < 0 || l > n - s)
        return;
    text_ = String(value.chars() + s, static_cast<unsigned int>(l));
    std::string compact;
    for (long i = 0; i < l; ++i) {
        // std::isspace() is defined only for values of unsigned char and EOF, so a plain char with
        // a negative value must be converted first.
        unsigned char c = static_cast<unsigned char>(value.chars()[s + i]);
        if (!std::isspace(c))
            compact += static_cast<char>(c);
    }
    compact_ = String(compact.c_str(), static_cast<unsigned int>(compact.size()));
}

// Not a strict inverse of serverKind(): server kinds 1 and 2 both become 0, and 0 goes back as 2.
// Any kind not listed becomes 1.
int PIPropItemRef::clientKind(int serverKind) {
    switch (serverKind) {
    case 1:
    case 2:
        return 0;
    case 4:
        return 2;
    default:
        return 1;
    }
}

int PIPropItemRef::serverKind(int clientKind) {
    switch (clientKind) {
    case 0:
        return 2;
    case 1:
        return 3;
    case 2:
        return 4;
    default:
        return 0;
    }
}

// The kind goes out as it is held, without serverKind(). The reader must take the fields in
// exactly this order.
ORB_ostream &operator<<(ORB_ostream &out, PIPropItemRef const &r) {
    r.writePart(out);
    return out << r.propertyId_ << r.itemType_ << r.kind_ << r.qualifier_ << r.start_ << r.length_ << r.text_
               << r.compact_ << r.item_;
}

ORB_istream &operator>>(ORB_istream &in, PIPropItemRef &r) {
    r.readPart(in);
    return in >> r.propertyId_ >> r.itemType_ >> r.kind_ >> r.qualifier_ >> r.start_ >> r.length_ >> r.text_ >>
           r.compact_ >> r.item_;
}

// Each identity is written or read only while the stream takes it: the
// stream operators of OBID see to that.
ORB_ostream &operator<<(ORB_ostream &out, ItemDelta const &d) { return out << d.first << d.second; }
ORB_istream &operator>>(ORB_istream &in, ItemDelta &d) { return in >> d.first >> d.second; }
// ItemChange and FileChange add no fields, so they pass through this pair as their base type.
ORB_ostream &operator<<(ORB_ostream &out, IdentityChange const &c) { return out << c.oldId << c.newId; }
ORB_istream &operator>>(ORB_istream &in, IdentityChange &c) { return in >> c.oldId >> c.newId; }
