#include "orb/subscriber.h"

#include "orb/object.h"
#include "orb/proxy.h"
#include "base/clist.h"

namespace {

// The load state of a proxy in state 1 is the one _state() gives; it is
// settled before the proxy enters or leaves a set.
ORB_proxy *settled(ORB_object const &object) {
    ORB_proxy *proxy = object.proxy();
    if (proxy && proxy->loadState() == ORB_proxy::ASK_STATE)
        proxy->setLoadState(proxy->_state());
    return proxy;
}

}  // namespace

Subscriber::Subscriber() : proxies_(2) {}

Subscriber::~Subscriber() {
    // Taking this subscriber off a proxy's list runs no code of others, but
    // the walk goes over a copy all the same, so that no change to the set
    // while it goes can make it skip a proxy and leave a dangling entry.
    CList<ORB_proxy> watched;
    IdentSetIter<ORB_proxy> each(proxies_);
    for (ORB_proxy *proxy = each.first(); proxy; proxy = each.next())
        watched.append(proxy);
    for (unsigned int i = 0; i < watched.count(); ++i)
        watched.at(int(i))->_removeSubscriber(this);
}

void Subscriber::objectChanged(ORB_object const &) {}

void Subscriber::objectDeleted(ORB_object const &) {}

void Subscriber::proxyReleased(ORB_object const &) {}

int Subscriber::subscribe(ORB_object const &object) {
    ORB_proxy *proxy = settled(object);
    if (!proxy || proxies_.contains(proxy))
        return -1;
    proxies_.add(proxy);
    proxy->_addSubscriber(this);
    return 0;
}

int Subscriber::unsubscribe(ORB_object const &object) {
    ORB_proxy *proxy = settled(object);
    if (!proxy || !proxies_.contains(proxy))
        return -1;
    proxies_.remove(proxy);
    proxy->_removeSubscriber(this);
    return 0;
}
