/*
 * Checks the table that leads from an identity to its proxy, and above all who deletes the
 * proxies. remove(), a second enter() and the table's destructor only let go of the pointer, while
 * clear() and removeAt(), as called here, release the proxy, which deletes it when no reference is
 * held. The counter destroyed tells these cases apart; it is shared by the tests, so one that
 * reads it sets it to 0 first.
 */
#include "orb/objcache.h"

#include "orb/obid.h"
#include "orb/proxy.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

int destroyed = 0;

class TestProxy : public ORB_proxy {
public:
    explicit TestProxy(OBID const &id) { identity_ = id; }
    ~TestProxy() override { ++destroyed; }
};

// Equal serials give equal identities in separate objects, so lookups must go by value.
OBID idOf(uint32_t serial) { return OBID(serial, 0x7F000001u, 1000, "Thing", 1, 0); }

}  // namespace

TEST(ObjectCache, FindsEveryProxyByItsIdentity) {
    ObjectCache cache;
    std::vector<TestProxy *> proxies;
    for (uint32_t i = 0; i < 100; ++i) {  // grows the table many times
        proxies.push_back(new TestProxy(idOf(i)));
        cache.enter(proxies.back());
    }
    EXPECT_EQ(100u, cache.count());
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(proxies[i], cache.find(idOf(i)));
    // The extra word takes no part in the key.
    EXPECT_EQ(proxies[5], cache.find(OBID(5, 0x7F000001u, 1000, "Thing", 1, 77)));
    EXPECT_EQ(nullptr, cache.find(idOf(1000)));
    // Serial, host and time match proxies[5], so hashOBID() gives the same value; only the
    // comparison of class names tells them apart.
    EXPECT_EQ(nullptr, cache.find(OBID(5, 0x7F000001u, 1000, "Other", 1, 0)));
    for (TestProxy *p : proxies)
        delete p;
}

TEST(ObjectCache, RemoveTakesTheProxyOutWithoutDestroyingIt) {
    destroyed = 0;
    ObjectCache cache;
    TestProxy a(idOf(1)), b(idOf(2));
    cache.enter(&a);
    cache.enter(&b);
    EXPECT_EQ(0, cache.remove(idOf(1)));
    EXPECT_EQ(-1, cache.remove(idOf(1)));
    EXPECT_EQ(-1, cache.remove(idOf(3)));
    EXPECT_EQ(nullptr, cache.find(idOf(1)));
    EXPECT_EQ(&b, cache.find(idOf(2)));
    EXPECT_EQ(0, destroyed);
}

TEST(ObjectCache, EnterReplacesTheProxyOfTheSameIdentity) {
    ObjectCache cache;
    TestProxy first(idOf(1)), second(idOf(1));
    cache.enter(&first);
    cache.enter(&second);
    // Entering the proxy that is already there must neither add an entry nor drop it.
    cache.enter(&second);
    EXPECT_EQ(1u, cache.count());
    EXPECT_EQ(&second, cache.find(idOf(1)));
}

TEST(ObjectCache, DestroyingTheTableLeavesTheProxies) {
    destroyed = 0;
    TestProxy a(idOf(1));
    {
        ObjectCache cache;
        cache.enter(&a);
    }
    EXPECT_EQ(0, destroyed);

    ObjectCache cache;
    cache.enter(new TestProxy(idOf(2)));
    cache.enter(new TestProxy(idOf(3)));
    cache.clear(1);  // releasing elements deletes them as proxies
    EXPECT_EQ(2, destroyed);
    EXPECT_EQ(0u, cache.count());
}

// Handles own their proxies through the reference count: releasing the
// table's elements deletes only a proxy no handle holds, and one that is
// held leaves the table alive.
TEST(ObjectCache, ReleasingTheElementsNeverDeletesAHeldProxy) {
    destroyed = 0;
    ObjectCache cache;
    TestProxy *held = new TestProxy(idOf(1));
    held->ref();
    TestProxy *heldToo = new TestProxy(idOf(2));
    heldToo->ref();
    cache.enter(held);
    cache.enter(heldToo);
    cache.enter(new TestProxy(idOf(3)));  // nobody holds it
    OBID second = idOf(2);
    cache.removeAt(cache.findSlot(&second), 1);
    EXPECT_EQ(0, destroyed);
    EXPECT_EQ(nullptr, cache.find(idOf(2)));
    // Two entries are left: held survives on its reference and only serial 3 is deleted.
    cache.clear(2);
    EXPECT_EQ(1, destroyed);
    EXPECT_EQ(0u, cache.count());
    EXPECT_EQ(idOf(1).compare(held->identity()), 0);  // still alive
    held->unref();
    heldToo->unref();
    // Each unref() here drops the last reference and deletes its proxy: 1 + 2 = 3.
    EXPECT_EQ(3, destroyed);
}
