/*
 * Keeps a local set of property records for one object: open and load fill it from the repository,
 * save sends the records listed as changed, and commit settles them afterwards. The records report
 * themselves to the set through the add and drop methods, so the lists here follow what the
 * records do. Ownership decides what is freed: a changed entry whose owner is this set is a live
 * record and stays, any other is a removal record and is deleted. A holder, when set, limits which
 * object may be opened. The two hook classes at the top are separate from this and answer the
 * project of an item keeper and of a diagram.
 */
#include "client/pipropinfo.h"

#include "client/common.h"
#include "client/clientmsgs.h"
#include "model/model.h"
#include "orb/sequence.h"
#include "base/exchandler.h"
#include "base/message.h"

using client::handler;
using client::textOf;

namespace {

// No object to read or edit: the reason, then what could not be done.
int refusesNone(PropertyObject const &object, int cannot) {
    if (!object.isNil())
        return 0;
    handler()->raise(ERROR, CLM_MSG_NO_PROPERTY_OBJECT);
    handler()->raise(ERROR, cannot) << "?";
    return 1;
}

template <class T>
void appendOnce(CList<T> &list, T *entry) {
    // A record may report itself more than once. Listing it twice would make clear and commit
    // delete the same removal record twice.
    if (entry != nullptr && !list.contains(entry))
        list.append(entry);
}

// The hook of the item keepers: the base keeper has no project of its own
// and answers the one empty project shared by every caller.
class ItemKeeperClient : public client::Installed<ItemKeeper_proxy, ItemKeeper_client> {
public:
    Project project(ItemKeeper_proxy &) override {
        static Project const none;
        return none;
    }
};
ItemKeeperClient theItemKeeperClient;

// A diagram's items live in the project of its file version; the
// attribute answers after one load, whatever the load's outcome.
class DiagramClient : public client::Installed<Diagram_proxy, Diagram_client> {
public:
    Project project(Diagram_proxy &self) override { return self.fileProject(); }
};
DiagramClient theDiagramClient;

}  // namespace

PIPropInfo::PIPropInfo() : editMode_(0), clearing_(0), holder_(nullptr) {}

// The lists are left empty on purpose: the records belong to the source set, and two sets holding
// them would both delete them.
PIPropInfo::PIPropInfo(PIPropInfo const &) : RTTI(), PIRecordOwner(), editMode_(0), clearing_(0), holder_(nullptr) {}

PIPropInfo::~PIPropInfo() {
    // The holder lets go before the set is emptied, so it is not left pointing at a set that is
    // going away.
    if (holder_ != nullptr)
        holder_->forgetPropInfo(this);
    clear();
}

typeinfo const &PIPropInfo::_type() const { return typeid(PIPropInfo); }
void *PIPropInfo::_castTo(typeinfo const &type) { return type == typeid(PIPropInfo) ? this : RTTI::_castTo(type); }

void PIPropInfo::addProperty(PIProperty *property) { appendOnce(properties_, property); }
void PIPropInfo::dropProperty(PIProperty *property) { properties_.remove(property); }
void PIPropInfo::addChangedProperty(PIProperty *property) { appendOnce(changedProperties_, property); }
void PIPropInfo::dropChangedProperty(PIProperty *property) { changedProperties_.remove(property); }
void PIPropInfo::addChangedItemRef(PIPropItemRef *ref) { appendOnce(changedItemRefs_, ref); }
void PIPropInfo::dropChangedItemRef(PIPropItemRef *ref) { changedItemRefs_.remove(ref); }

// Compared by identity, so a different handle to the same object is accepted. A refusal adds no
// message of its own.
int PIPropInfo::holderRefuses(PropertyObject const &object) const {
    if (holder_ == nullptr)
        return 0;
    return holder_->diagram()._identity() == object._identity() ? 0 : -1;
}

void PIPropInfo::clear() {
    // Set before the first record is deleted and reset last, so a record that asks clearing() in
    // between can tell that the whole set is going.
    clearing_ = 1;
    // Must come before object_ and editMode_ are reset below. With a holder the object's edit is
    // left running.
    if (holder_ == nullptr && !object_.isNil() && editMode_ == 1)
        object_->quit();
    // The removal records are the entries no set owns; live records stay
    // with the properties below.
    for (int i = static_cast<int>(changedProperties_.count()) - 1; i >= 0; --i) {
        // Each entry leaves the list before it is deleted, so the list does not hold a dead
        // pointer; going from the end keeps the indexes still to be visited valid.
        PIProperty *entry = changedProperties_.at(i);
        changedProperties_.removeAt(i);
        if (entry->owner() != this)
            delete entry;
    }
    for (int i = static_cast<int>(changedItemRefs_.count()) - 1; i >= 0; --i) {
        PIPropItemRef *entry = changedItemRefs_.at(i);
        changedItemRefs_.removeAt(i);
        if (entry->owner() != this)
            delete entry;
    }
    while (properties_.count() > 0) {
        PIProperty *first = properties_.first();
        // Deleting a record normally takes it off the list through dropProperty. If the count has
        // not moved, the entry is removed by hand; otherwise the loop would meet the deleted
        // record again.
        unsigned int const before = properties_.count();
        delete first;
        if (properties_.count() == before)
            properties_.removeAt(0);
    }
    object_ = PropertyObject();
    editMode_ = 0;
    clearing_ = 0;
}

int PIPropInfo::load(PropertyObject const &object, int isNew) {
    if (object.isNil())
        return -1;
    ORB_Sequence<PropertyValue> values;
    ORB_Sequence<PropertyItemRef> refs;
    // Both sequences are fetched before a record is made, so a failed load adds nothing to the
    // set.
    if (object->loadProperties(values, refs) == -1)
        return -1;
    for (int i = values.length() - 1; i >= 0; --i)
        newProperty(values.at(i), isNew);
    // Has to follow the properties: newItemRef frees a reference whose property is not in the set
    // yet.
    for (int i = refs.length() - 1; i >= 0; --i)
        newItemRef(refs.at(i), isNew);
    return 0;
}

int PIPropInfo::open(PropertyObject const &object) {
    if (holderRefuses(object) != 0)
        return -1;
    if (!object_.isNil())
        clear();
    // Assigned before the nil test, so opening nil still closes the previous object. If the load
    // fails, the object stays set, without records and outside edit mode.
    object_ = object;
    if (refusesNone(object, CLM_MSG_CANNOT_READ_PROPERTIES))
        return -1;
    return load(object, 0);
}

int PIPropInfo::openForEdit(PropertyObject const &object) {
    if (holderRefuses(object) != 0)
        return -1;
    // Tested here although open tests it too: the message then speaks of editing, and a nil object
    // does not cost the set its present content.
    if (refusesNone(object, CLM_MSG_CANNOT_EDIT_PROPERTIES))
        return -1;
    if (open(object) == -1)
        return -1;
    // When the edit is refused, the properties just loaded remain readable and editMode_ stays 0,
    // so save turns them down.
    if (object_->edit() == -1)
        return -1;
    editMode_ = 1;
    return 0;
}

int PIPropInfo::edit(PropertyObject const &object) {
    if (holderRefuses(object) != 0)
        return -1;
    if (refusesNone(object, CLM_MSG_CANNOT_EDIT_PROPERTIES))
        return -1;
    if (!object_.isNil())
        clear();
    // Kept even if the edit below fails; editMode_ is then 0 and save refuses.
    object_ = object;
    if (object_->edit() == -1)
        return -1;
    editMode_ = 1;
    return 0;
}

int PIPropInfo::copyProperties(PropertyObject const &source) {
    if (object_.isNil()) {
        handler()->raise(ERROR, CLM_MSG_NO_PROPERTY_OBJECT);
        handler()->raise(ERROR, CLM_MSG_CANNOT_READ_PROPERTIES) << textOf(source);
        return -1;
    }
    // Adds to the records already present instead of replacing them, and object_ stays the target.
    // A nil source fails in load without a message.
    return load(source, 1);
}

int PIPropInfo::save() {
    if (object_.isNil()) {
        handler()->raise(ERROR, CLM_MSG_NO_PROPERTY_OBJECT);
        handler()->raise(ERROR, CLM_MSG_CANNOT_SAVE_PROPERTIES) << "?";
        return -1;
    }
    if (editMode_ == 0) {
        handler()->raise(ERROR, CLM_MSG_NOT_EDITING);
        handler()->raise(ERROR, CLM_MSG_CANNOT_SAVE_PROPERTIES) << textOf(object_);
        return -1;
    }
    ORB_Sequence<PIProperty> propertyChanges;
    for (int i = static_cast<int>(changedProperties_.count()) - 1; i >= 0; --i)
        propertyChanges.add(*changedProperties_.at(i));
    ORB_Sequence<PIPropItemRef> itemRefChanges;
    for (int i = static_cast<int>(changedItemRefs_.count()) - 1; i >= 0; --i)
        itemRefChanges.add(*changedItemRefs_.at(i));
    // Handed over empty, as this set keeps no list of item changes.
    ORB_Sequence<ItemDelta> itemChanges;
    if (object_->saveProperties(propertyChanges, itemRefChanges, itemChanges) == -1)
        return -1;
    // Edit mode is not left here, so further changes can be made and saved without opening the
    // object again.
    commit();
    return 0;
}

void PIPropInfo::commit() {
    // A listed entry that no set owns is a removal record; a live record
    // stays with the properties whatever its state.
    for (int i = static_cast<int>(changedProperties_.count()) - 1; i >= 0; --i) {
        PIProperty *entry = changedProperties_.at(i);
        // Taken off the list before the entry is deleted or reset, which also leaves the list
        // empty at the end.
        changedProperties_.removeAt(i);
        if (entry->owner() != this)
            delete entry;
        else
            entry->setState(PI_UNCHANGED);
    }
    for (int i = static_cast<int>(changedItemRefs_.count()) - 1; i >= 0; --i) {
        PIPropItemRef *entry = changedItemRefs_.at(i);
        changedItemRefs_.removeAt(i);
        if (entry->owner() != this)
            delete entry;
        else
            entry->setState(PI_UNCHANGED);
    }
}

PIProperty *PIPropInfo::findProperty(PropertyValue const &value) {
    if (value.isNil())
        return nullptr;
    OBID const &id = value._identity();
    for (int i = static_cast<int>(properties_.count()) - 1; i >= 0; --i) {
        PIProperty *p = properties_.at(i);
        // A record answers to either identity, its own or that of its origin.
        if (p->identity() == id || p->origin() == id)
            return p;
    }
    return nullptr;
}

PIProperty *PIPropInfo::findProperty(String const &name) {
    // Searches from the end, so if two records carry the same name the one added last is found.
    for (int i = static_cast<int>(properties_.count()) - 1; i >= 0; --i)
        if (properties_.at(i)->name() == name)
            return properties_.at(i);
    return nullptr;
}

// Nothing is listed here: the record is given the set as its owner, and entering it is left to the
// record, through addProperty.
PIProperty *PIPropInfo::newProperty(PropertyValue const &value, int isNew) {
    return new PIProperty(this, value, isNew);
}

PIProperty *PIPropInfo::newProperty(String const &name, String const &value) {
    return new PIProperty(this, name, value);
}

String PIPropInfo::value(String const &name) {
    PIProperty *p = findProperty(name);
    // A missing property and one with an empty value both read as "", which matches setValue
    // treating an empty value as removal.
    return p != nullptr ? p->value() : String();
}

void PIPropInfo::setValue(String const &name, String const &value) {
    if (value.isEmpty()) {
        removeProperty(name);
        return;
    }
    PIProperty *p = findProperty(name);
    if (p != nullptr)
        p->setValue(value);
    else
        newProperty(name, value);
}

// An unknown name finds a null pointer, and deleting that does nothing.
void PIPropInfo::removeProperty(String const &name) { delete findProperty(name); }

PIPropItemRef *PIPropInfo::findItemRef(PropertyItemRef const &ref) {
    if (ref.isNil())
        return nullptr;
    OBID const &id = ref._identity();
    // The set has no list of all its references, only of the changed ones, so the search goes
    // through the properties that hold them.
    for (int i = static_cast<int>(properties_.count()) - 1; i >= 0; --i) {
        CList<PIPropItemRef> const &refs = properties_.at(i)->itemRefs();
        for (int j = static_cast<int>(refs.count()) - 1; j >= 0; --j)
            if (refs.at(j)->identity() == id || refs.at(j)->origin() == id)
                return refs.at(j);
    }
    return nullptr;
}

PIPropItemRef *PIPropInfo::newItemRef(PropertyItemRef const &ref, int isNew) {
    PIPropItemRef *made = new PIPropItemRef(this, ref, isNew);
    if (made->property() != nullptr)
        return made;
    // No property of the set holds it, so nothing would own it: it goes
    // now, and as it never was one of the set's records it leaves no
    // removal record.
    dropChangedItemRef(made);
    // Cut loose from the set before the delete, so that the record has no owner to report its own
    // end to.
    made->setOwner(nullptr);
    delete made;
    return nullptr;
}
