#pragma once

#include "orb/obid.h"
#include "base/clist.h"
#include "base/refcount.h"
#include "base/rtti.h"

class Subscriber;

// The part that every client-side proxy has in common (a virtual base, so
// that a proxy with several proxy bases holds one of each): the remote
// object's identity, the load state of the attributes cached in the proxy
// (0 nil, 1 ask _state(), 2 loaded, 3 not loaded, 4 deleted on the server),
// the count of the handles that hold it and the subscribers that want to
// hear of it. The proxy base builds the rest on it.
class ORB_proxy : public virtual RTTI, public virtual RefCounted {
public:
    enum { NIL = 0, ASK_STATE = 1, LOADED = 2, NOT_LOADED = 3, DELETED = 4 };

    // Nil identity, state 0, not in the proxy table.
    ORB_proxy() : loadState_(NIL) {}
    // _init at once: the plain proxy of an untyped reference passes state 1.
    ORB_proxy(OBID const &id, int state);
    // Tells every subscriber proxyReleased, takes each off, and leaves the
    // proxy table when the table holds this proxy under its identity (a
    // proxy replaced there by a newer one of the same identity leaves the
    // newer one in place).
    ~ORB_proxy() override;

    typeinfo const &_type() const override;
    // Itself for ORB_proxy's type, else what RTTI answers.
    void *_castTo(typeinfo const &type) override;

    // Sets identity and state and enters the proxy in the proxy table,
    // replacing whatever proxy was there under that identity. A proxy that
    // was entered under another identity leaves that entry first.
    void _init(OBID const &id, int state);

    OBID const &identity() const { return identity_; }
    int loadState() const { return loadState_; }
    void setLoadState(int state) { loadState_ = state; }
    // The state as the object sees it; a proxy with an in-process servant
    // answers the servant's. Here, the stored state.
    virtual int _state() const;

    // State 4 and objectDeleted to every subscriber. Call these two through
    // a held reference: the subscribers are handed a reference of their
    // own, and a proxy that nobody else holds goes when that one is let go.
    void _invalidate();
    // objectChanged to every subscriber, unless the object is deleted.
    void _notifyChanged();

    // Only Subscriber keeps these lists: the newest subscriber first.
    void _addSubscriber(Subscriber *subscriber);
    void _removeSubscriber(Subscriber *subscriber);
    CList<Subscriber> const &_subscribers() const { return subscribers_; }

protected:
    OBID identity_;
    int loadState_;

private:
    ORB_proxy(ORB_proxy const &) = delete;
    ORB_proxy &operator=(ORB_proxy const &) = delete;

    enum Notification { CHANGED, DELETED_ON_SERVER, RELEASED };
    // Calls the notification on every subscriber, first to last, with a
    // reference to this proxy. It walks a copy of the list and skips those
    // that left meanwhile, so a subscriber may unsubscribe itself or
    // another, or be destroyed, from within the call.
    void _notify(Notification what);

    CList<Subscriber> subscribers_;  // borrowed: each unhooks when it goes
};
