#pragma once

#include "orb/obid.h"
#include "base/clist.h"
#include "base/refcount.h"
#include "base/rtti.h"

#include <memory>

class Implementation;
class ORB_interface;
class ImplementationDef;
class ORB_istream;
class ORB_object;
class ORB_ostream;
class Subscriber;
struct ORB_ClassDescriptor;

// The part that every client-side proxy has in common (a virtual base, so
// that a proxy with several proxy bases holds one of each): the remote
// object's identity, the load state of the attributes cached in the proxy
// (0 nil, 1 ask _state(), 2 loaded, 3 not loaded, 4 deleted on the server),
// the count of the handles that hold it and the subscribers that want to
// hear of it.
//
// Load states move so: a generated proxy made from an identity starts at 3
// and fetches its packed image on the first attribute access (2, or 3 when
// that failed); a change delta or the closing of its connection brings it
// back to 3, a deletion delta makes it 4. The plain proxy of an untyped
// reference stays at 1, asking _state() at each access through a handle.
class ORB_proxy : public virtual RTTI, public virtual RefCounted {
public:
    enum { NIL = 0, ASK_STATE = 1, LOADED = 2, NOT_LOADED = 3, DELETED = 4 };

    // Nil identity, state 0, not in the proxy table.
    ORB_proxy() : loadState_(NIL) {}
    // _init at once: the plain proxy of an untyped reference passes state 1.
    ORB_proxy(OBID const &id, int state);
    // A proxy for a new object: a fresh identity of the descriptor's class
    // (its key) with the two values of OBID::generate, loaded (state 2),
    // in the proxy table.
    ORB_proxy(ORB_ClassDescriptor const &descriptor, long implem, long extra);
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
    // The in-process servant a stub may call directly; null here (nothing
    // is served in this process).
    virtual ORB_interface *_local() const;
    // The ORB_proxy share of packing and unpacking an image: the proxy's
    // implementation, when there is one, has its serving connection record
    // the proxy, so that the proxy is marked unloaded when the connection
    // closes. Nothing is written or read; a derived class adds its own
    // section. Call them through a held reference: the recording hands out
    // a reference of its own.
    virtual void _packObject(ORB_ostream &out);
    virtual void _unpackObject(ORB_istream &in);
    // The state as the object sees it; a proxy with an in-process servant
    // answers the servant's. Here, the stored state.
    virtual int _state() const;
    // Loads the cached attributes and answers the new load state. Here the
    // stored state: a generated class answers ORB_fetch for its descriptor.
    virtual int _fetch();

    // Called before a cached attribute is read, when the state is not 2.
    // A proxy deleted on the server first gets ERROR 120062 and ERROR
    // 120015 with its identifier text, and is fetched all the same (the
    // server may know it again). The state becomes _fetch()'s; when that is
    // not 2 and this load added no message of its own, ERROR 120010, so a
    // failed load is never silent, whatever older messages are pending.
    // The cached values stay as they were.
    void _ensureLoaded();

    // Resets the cached attributes to their first values, letting go of
    // every handle they hold: cached handles form cycles (an object and
    // its corporate, a list and its holder) that no count ever breaks, so
    // the ORB clears them when it closes. Nothing here; a generated class
    // clears its own and then its bases'.
    virtual void _clearCache();

    // The implementation serving the object, from the ORB administration
    // (which may ask the broker, with its messages when that fails). Null
    // for the nil identity and when there is no administration: asking
    // never makes one, since a new administration would displace the
    // request router and support in place.
    Implementation *_implementation() const;
    // A new handle on that implementation for its caller, or null when
    // there is none.
    std::unique_ptr<ImplementationDef> _implementationDef() const;

    // The stream form of a handle holding this proxy: the identity, and on
    // a stream that carries objects a packed image after it, empty unless
    // the object is served in this process and not yet sent on this stream
    // (never, in this system). Nothing on a stream that is not writable; an
    // image that could not be made fails the stream (CODING_FAILED).
    ORB_ostream &_write(ORB_ostream &out);
    // After the identity was read and this proxy found or made: on a
    // readable stream that carries objects, reads the packed image that
    // follows. An image with content is unpacked, and the state becomes 2,
    // or 3 when the image did not read cleanly; an empty one leaves the
    // state alone.
    ORB_istream &_readState(ORB_istream &in);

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

// The stream form of any handle; each handle class's operator<< and
// operator>> is a few lines over these. A nil handle travels as the nil
// identity without an image.
ORB_ostream &ORB_writeHandle(ORB_ostream &out, ORB_proxy *proxy);
// ORB_findOrCreateProxy for a handle of the descriptor's class, with its
// messages; a proxy it makes for the identity but cannot answer (of an
// unrelated class) is not left in the proxy table without a holder.
void *ORB_findOrCreateTyped(ORB_ClassDescriptor const &descriptor, OBID const &id);

// Reads a handle of the descriptor's class: the identity, the proxy found
// or made for it (ORB_findOrCreateTyped, with its messages), then the
// image that follows on a stream that carries objects. The image is taken
// off the stream even when there is no proxy to unpack it into (a class
// not registered, a proxy of another class), so the values after it are
// read where they are. 0 with held holding the proxy and typed the proxy
// as the class's proxy type (both nil when there is none); -1 when the
// identity could not be read, leaving both as they were. The proxy is held
// while it unpacks, so one made for this read survives the references its
// unpacking hands out.
int ORB_readHandle(ORB_istream &in, ORB_ClassDescriptor const &descriptor, ORB_object &held, void *&typed);
