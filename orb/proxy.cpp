#include "orb/proxy.h"

#include "orb/objcache.h"
#include "orb/object.h"
#include "orb/registry.h"
#include "orb/subscriber.h"

ORB_proxy::ORB_proxy(OBID const &id, int state) : loadState_(NIL) { _init(id, state); }

ORB_proxy::~ORB_proxy() {
    // The references handed to the subscribers below must not bring the
    // count to 0 a second time.
    ref();
    _notify(RELEASED);
    {
        ORB_object self(this);
        while (!subscribers_.isEmpty()) {
            Subscriber *last = subscribers_.last();
            if (last->unsubscribe(self) != 0)
                subscribers_.removeLast();  // not in its set: drop the stray entry
        }
    }
    ObjectCache &table = ORB_proxyTable();
    if (table.find(identity_) == this)
        table.remove(identity_);
}

typeinfo const &ORB_proxy::_type() const { return typeid(ORB_proxy); }

void *ORB_proxy::_castTo(typeinfo const &type) {
    if (type == typeid(ORB_proxy))
        return this;
    return RTTI::_castTo(type);
}

void ORB_proxy::_init(OBID const &id, int state) {
    ObjectCache &table = ORB_proxyTable();
    if (!identity_.isNil() && table.find(identity_) == this)
        table.remove(identity_);
    identity_ = id;
    loadState_ = state;
    table.enter(this);
}

int ORB_proxy::_state() const { return loadState_; }

void ORB_proxy::_invalidate() {
    loadState_ = DELETED;
    _notify(DELETED_ON_SERVER);
}

void ORB_proxy::_notifyChanged() {
    if (loadState_ != DELETED)
        _notify(CHANGED);
}

void ORB_proxy::_addSubscriber(Subscriber *subscriber) { subscribers_.insert(0, subscriber); }

void ORB_proxy::_removeSubscriber(Subscriber *subscriber) { subscribers_.remove(subscriber); }

void ORB_proxy::_notify(Notification what) {
    if (subscribers_.isEmpty())
        return;
    CList<Subscriber> walk(subscribers_);
    ORB_object self(this);
    for (unsigned int i = 0; i < walk.count(); ++i) {
        Subscriber *subscriber = walk.at(int(i));
        if (!subscribers_.contains(subscriber))
            continue;
        switch (what) {
        case CHANGED: subscriber->objectChanged(self); break;
        case DELETED_ON_SERVER: subscriber->objectDeleted(self); break;
        case RELEASED: subscriber->proxyReleased(self); break;
        }
    }
}
