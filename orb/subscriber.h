#pragma once

#include "base/hashtab.h"

class ORB_object;
class ORB_proxy;

// An observer of proxies: told when an object changed or was deleted on the
// server, and when a proxy goes away. It holds no reference on the proxies
// it watches (a set by address), and a proxy holds none on it: each takes
// itself off the other's books when it is destroyed. A server connection is
// one; it answers proxyReleased.
class Subscriber {
public:
    Subscriber();
    // Leaves the list of every proxy it watches; the proxies stay.
    virtual ~Subscriber();

    // The reference is good for the call only. A subscriber may subscribe
    // or unsubscribe any subscriber, or destroy another, from within.
    virtual void objectChanged(ORB_object const &object);
    virtual void objectDeleted(ORB_object const &object);
    virtual void proxyReleased(ORB_object const &object);

    // 0, or -1 for a nil reference or a proxy already watched. The new
    // subscriber is told first.
    int subscribe(ORB_object const &object);
    // 0, or -1 for a nil reference or a proxy not watched.
    int unsubscribe(ORB_object const &object);

    // The proxies watched; do not subscribe or unsubscribe during the walk.
    IdentSetIter<ORB_proxy> proxies() const { return IdentSetIter<ORB_proxy>(proxies_); }
    int isSubscribed(ORB_proxy const *proxy) const { return proxies_.contains(proxy); }

private:
    // A copy would be on no proxy's list.
    Subscriber(Subscriber const &) = delete;
    Subscriber &operator=(Subscriber const &) = delete;

    // Never cleared with a mode above 0: the set does not own the proxies.
    IdentSet<ORB_proxy> proxies_;
};
