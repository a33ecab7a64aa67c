#include "model/base/records.h"

#include "model/base/item.h"
#include "orb/stream.h"

PIObject &PIObject::operator=(PIObject const &other) {
    id_ = other.id_;
    origin_ = other.origin_;
    state_ = other.state_;
    return *this;
}

PIObject::~PIObject() {}

typeinfo const &PIObject::_type() const { return typeid(PIObject); }
void *PIObject::_castTo(typeinfo const &type) { return type == typeid(PIObject) ? this : RTTI::_castTo(type); }

void PIObject::writePart(ORB_ostream &out) const { out << id_ << origin_ << state_; }

void PIObject::readPart(ORB_istream &in) {
    int state = state_;
    in >> id_ >> origin_ >> state;
    if (in.good())
        state_ = state;
}

typeinfo const &PIProperty::_type() const { return typeid(PIProperty); }
void *PIProperty::_castTo(typeinfo const &type) { return type == typeid(PIProperty) ? this : PIObject::_castTo(type); }

ORB_ostream &operator<<(ORB_ostream &out, PIProperty const &p) {
    p.writePart(out);
    return out << p.name_ << p.value_;
}

ORB_istream &operator>>(ORB_istream &in, PIProperty &p) {
    p.readPart(in);
    return in >> p.name_ >> p.value_;
}

typeinfo const &PIPropItemRef::_type() const { return typeid(PIPropItemRef); }
void *PIPropItemRef::_castTo(typeinfo const &type) {
    return type == typeid(PIPropItemRef) ? this : PIObject::_castTo(type);
}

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
ORB_ostream &operator<<(ORB_ostream &out, IdentityChange const &c) { return out << c.oldId << c.newId; }
ORB_istream &operator>>(ORB_istream &in, IdentityChange &c) { return in >> c.oldId >> c.newId; }
