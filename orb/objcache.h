#pragma once

#include "base/hashtab.h"

class OBID;
class ORB_proxy;

// The ORB administration's table of live proxies, one per identity. It does
// not own them: the handles that hold a proxy do (by its reference count).
// Each proxy enters itself when it gets its identity and leaves when it is
// destroyed; destroying the table releases the slots only.
class ObjectCache : public HashTable {
public:
    ObjectCache();
    ~ObjectCache() override;

    // Keys are identities; elements are proxies, keyed by theirs.
    uint32_t hash(void const *key) const override;
    void const *keyOf(void *element) const override;
    int equal(void const *key1, void const *key2) const override;
    // A table of proxies is never copied: null.
    void *copyElement(void *element, int mode) override;
    // Releasing an element (clear or removeAt with a mode above 0) deletes
    // the proxy through its virtual destructor only when no handle holds
    // it; a proxy that is still held just leaves the table, and its last
    // handle deletes it.
    void destroyElement(void *element, int mode) override;

    ORB_proxy *find(OBID const &id) const;
    // Enters the proxy under its identity, replacing whatever proxy was
    // there under the same identity.
    void enter(ORB_proxy *proxy);
    // Takes the proxy of that identity out without destroying it: 0, or -1
    // when none is there.
    int remove(OBID const &id);

private:
    ObjectCache(ObjectCache const &) = delete;
    ObjectCache &operator=(ObjectCache const &) = delete;
};
