/*
 * Adapts HashTable to proxies keyed by the identity each one holds, so that identity must not
 * change while the proxy is entered.
 */
#include "orb/objcache.h"

#include "orb/obid.h"
#include "orb/proxy.h"

ObjectCache::ObjectCache() : HashTable(2) {}

ObjectCache::~ObjectCache() {}

uint32_t ObjectCache::hash(void const *key) const { return hashOBID(*static_cast<OBID const *>(key)); }

void const *ObjectCache::keyOf(void *element) const {
    return &static_cast<ORB_proxy *>(element)->identity();
}

int ObjectCache::equal(void const *key1, void const *key2) const {
    return static_cast<OBID const *>(key1)->compare(*static_cast<OBID const *>(key2)) == 0;
}

void *ObjectCache::copyElement(void *, int) { return nullptr; }

void ObjectCache::destroyElement(void *element, int) {
    ORB_proxy *proxy = static_cast<ORB_proxy *>(element);
    if (proxy->refCount() == 0)
        delete proxy;
}

// findSlot gives a slot even without a match; it then holds null, which is the answer.
ORB_proxy *ObjectCache::find(OBID const &id) const { return static_cast<ORB_proxy *>(at(findSlot(&id))); }

void ObjectCache::enter(ORB_proxy *proxy) {
    int slot = findSlot(&proxy->identity());
    if (at(slot) == proxy)
        return;
    if (at(slot) != nullptr) {
        // Mode 0 takes the old proxy out without destroying it; the slot is looked up again
        // because a removal may rearrange the table.
        removeAt(slot, 0);
        slot = findSlot(&proxy->identity());
    }
    insertAt(slot, proxy);
}

int ObjectCache::remove(OBID const &id) {
    int slot = findSlot(&id);
    if (at(slot) == nullptr)
        return -1;
    removeAt(slot, 0);
    return 0;
}
