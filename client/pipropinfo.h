#pragma once

#include "model/base/records.h"
#include "model/handles.h"
#include "base/clist.h"
#include "base/rtti.h"
#include "base/string.h"

class PIPropInfo;

// What shows a property set for the diagram it edits: the set opens only
// that diagram, and forgets the holder's pointer back when it goes.
class PIDiagramHolder {
public:
    virtual Diagram diagram() = 0;
    virtual void forgetPropInfo(PIPropInfo *set) = 0;

protected:
    virtual ~PIDiagramHolder() {}
};

// The client's working copy of the properties of one repository object:
// loaded in one call, edited locally as records, and saved as exactly the
// changed records in one call. The set owns its property records; the
// removal records are owned by the change list that holds them.
class PIPropInfo : public virtual RTTI, public PIRecordOwner {
public:
    PIPropInfo();
    // A copy starts closed and empty.
    PIPropInfo(PIPropInfo const &other);
    PIPropInfo &operator=(PIPropInfo const &) = delete;
    ~PIPropInfo() override;

    typeinfo const &_type() const override;
    void *_castTo(typeinfo const &type) override;

    // Closes the set, quitting the object's edit unless a holder shows it;
    // nothing is sent and no removal record is left.
    virtual void clear();
    // The source's properties become new records of this set; 0 or -1.
    virtual int copyProperties(PropertyObject const &source);
    virtual int open(PropertyObject const &object);
    virtual int openForEdit(PropertyObject const &object);
    // Edit mode without reading the properties.
    virtual int edit(PropertyObject const &object);
    // Sends the changed records; on failure nothing changes, so the save
    // can be repeated.
    virtual int save();
    PIProperty *findProperty(PropertyValue const &value) override;
    virtual PIProperty *findProperty(String const &name);
    virtual PIProperty *newProperty(PropertyValue const &value, int isNew);
    virtual PIProperty *newProperty(String const &name, String const &value);
    virtual String value(String const &name);
    // An empty value removes the property.
    virtual void setValue(String const &name, String const &value);
    virtual void removeProperty(String const &name);
    virtual PIPropItemRef *findItemRef(PropertyItemRef const &ref);
    // Null when the reference's property is not in the set: such a
    // reference is freed at once.
    virtual PIPropItemRef *newItemRef(PropertyItemRef const &ref, int isNew);
    virtual int load(PropertyObject const &object, int isNew);
    // After a successful save: every listed record unchanged, removal
    // records gone, lists empty.
    virtual void commit();

    // What the records keep up.
    PropertyObject const &propertyObject() const override { return object_; }
    int editMode() const override { return editMode_; }
    int clearing() const override { return clearing_; }
    void addProperty(PIProperty *property) override;
    void dropProperty(PIProperty *property) override;
    void addChangedProperty(PIProperty *property) override;
    void dropChangedProperty(PIProperty *property) override;
    void addChangedItemRef(PIPropItemRef *ref) override;
    void dropChangedItemRef(PIPropItemRef *ref) override;

    CList<PIProperty> const &properties() const { return properties_; }
    CList<PIProperty> const &changedProperties() const { return changedProperties_; }
    CList<PIPropItemRef> const &changedItemRefs() const { return changedItemRefs_; }

    // The holder is not owned; null detaches it.
    void setHolder(PIDiagramHolder *holder) { holder_ = holder; }
    PIDiagramHolder *holder() const { return holder_; }

private:
    // -1 when a holder shows another object than the one asked for.
    int holderRefuses(PropertyObject const &object) const;

    PropertyObject object_;
    int editMode_;
    int clearing_;
    PIDiagramHolder *holder_;
    CList<PIPropItemRef> changedItemRefs_;
    CList<PIProperty> properties_;
    CList<PIProperty> changedProperties_;
};
