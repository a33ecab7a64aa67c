/*
 * Runs ORB start and shutdown through ORB_init() and ORB_close() and looks at the process-wide
 * state they leave: the current administration, the program name, the logger key and the proxy
 * table. Since that state can outlast a test, the fixture closes the ORB after each one. Between
 * the two calls ORB_admin::current() gives the administration; after the close it is null and must
 * stay so.
 */
#include "orb/orbinit.h"

#include "orb/admin.h"
#include "orb/brokerid.h"
#include "orb/implementation.h"
#include "orb/objcache.h"
#include "orb/object.h"
#include "orb/proxy.h"
#include "orb/registry.h"
#include "environ/ubenv.h"
#include "environ/vyvar.h"
#include "ipc/tracelog.h"
#include "tests/support/envguard.h"
#include "tests/support/handler.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Argv {
    explicit Argv(std::initializer_list<char const *> words) {
        for (char const *w : words)
            store.push_back(w);
        // Pointers are taken only once store has stopped growing: a push_back() may move the
        // strings, and short ones commonly keep their characters inside the object.
        for (std::string &s : store)
            pointers.push_back(&s[0]);
        // The closing null is not counted in argc, as for main().
        pointers.push_back(nullptr);
        argc = static_cast<int>(store.size());
    }
    std::vector<std::string> store;
    std::vector<char *> pointers;
    // Public because ORB_init() lowers it when it takes switches out.
    int argc;
    char **argv() { return pointers.data(); }
};

// A proxy that caches a reference, as a generated one caches handles; it
// counts its destruction.
class CachingProxy : public virtual ORB_proxy {
public:
    CachingProxy(uint32_t serial, int &gone) : gone_(gone) {
        _init(OBID(0x00730000u + serial, 0x7f000001u, 0x5f200000u, "OiCaching", 0x00070001u, 0), NOT_LOADED);
    }
    ~CachingProxy() override { ++gone_; }
    void _clearCache() override { cached = ORB_object(); }

    ORB_object cached;

private:
    int &gone_;
};

class OrbInitTest : public ::testing::Test {
protected:
    void TearDown() override {
        ORB_close();
        Trace_Log::reset();
    }
    EnvGuard env;
    HandlerGuard guard;
};

}  // namespace

TEST_F(OrbInitTest, StartsOnceTakesTheSwitchesOutAndClosesAgain) {
    Argv args{"C:\\suite\\bin\\vyenv.exe", "-Vy_editor=vi", "-u"};
    ASSERT_EQ(0, ORB_init(args.argc, args.argv()));
    EXPECT_EQ(1, ORB_initialized());
    // The -Vy_editor switch went to the environment and the rest closed up: argc falls from 3 to 2
    // and -u moves from argv[2] to argv[1].
    EXPECT_EQ(2, args.argc);
    EXPECT_STREQ("-u", args.argv()[1]);
    EXPECT_STREQ("vi", VyUBEnvironment::instance()->get(String("Vy_editor"))->value);
    EXPECT_STREQ("vyenv.exe", Trace_Log::programName());

    ORB_admin *admin = ORB_admin::current();
    ASSERT_NE(nullptr, admin);
    Implementation *broker = admin->heldImplementation(ORB_brokerIdentity().implem());
    ASSERT_NE(nullptr, broker);
    EXPECT_FALSE(admin->broker().isNil());

    // Again: the same administration and broker entry, the program name
    // of this call.
    Argv again{"/opt/suite/bin/other"};
    ASSERT_EQ(0, ORB_init(again.argc, again.argv()));
    EXPECT_EQ(admin, ORB_admin::current());
    EXPECT_EQ(broker, admin->heldImplementation(ORB_brokerIdentity().implem()));
    EXPECT_STREQ("other", Trace_Log::programName());
    EXPECT_EQ(0, guard.count());

    ORB_close();
    EXPECT_EQ(0, ORB_initialized());
    EXPECT_EQ(nullptr, ORB_admin::current());
}

TEST_F(OrbInitTest, ProxyLetGoAfterCloseMakesNoNewAdministration) {
    Argv args{"vyenv"};
    ASSERT_EQ(0, ORB_init(args.argc, args.argv()));
    ORB_object held = ORB_admin::current()->broker()._object();
    ORB_close();
    // The handle is let go with the administration already gone; the release must not make
    // current() set up a new one.
    held = ORB_object();
    EXPECT_EQ(nullptr, ORB_admin::current());
}

TEST_F(OrbInitTest, LoggerKeyIsFoundOnceAndKept) {
    Argv first{"vyenv"};
    ASSERT_EQ(0, ORB_init(first.argc, first.argv()));
    EXPECT_EQ(nullptr, ORB_loggerKey());
    ORB_close();

    VyUBEnvironment::instance()->set(String("Vy_logger_key"), String("k1"), VyVar::PW);
    Argv second{"vyenv"};
    ASSERT_EQ(0, ORB_init(second.argc, second.argv()));
    ASSERT_NE(nullptr, ORB_loggerKey());
    EXPECT_STREQ("k1", ORB_loggerKey());
    EXPECT_NE(0u, Trace_Log::options() & Trace_Log::VERBOSE);
    ORB_close();

    // A key once found is kept across the close, so k2 goes unseen. Finding none is not kept: the
    // second start still looked.
    VyUBEnvironment::instance()->set(String("Vy_logger_key"), String("k2"), VyVar::PW);
    Argv third{"vyenv"};
    ASSERT_EQ(0, ORB_init(third.argc, third.argv()));
    EXPECT_STREQ("k1", ORB_loggerKey());
}

// Cached references in a cycle (two proxies holding each other, one
// holding itself) never reach a count of 0: closing the ORB clears every
// cache, so they go; a proxy still held outside only loses its cache.
TEST_F(OrbInitTest, CloseBreaksTheCyclesOfCachedReferences) {
    int gone = 0;
    CachingProxy *held = new CachingProxy(3, gone);
    // Declared after gone, so the last release of held still finds its counter.
    ORB_object keep(held);
    {
        CachingProxy *a = new CachingProxy(1, gone);
        CachingProxy *b = new CachingProxy(2, gone);
        CachingProxy *self = new CachingProxy(4, gone);
        a->cached = b;
        b->cached = a;
        self->cached = self;
        held->cached = a;
    }
    ASSERT_EQ(0, gone);
    // No ORB_init() ran in this test, so the clearing cannot hang on a started ORB. a is held by b
    // and by held, b by a, self by itself; with the caches emptied all three counts reach 0.
    ORB_close();
    EXPECT_EQ(3, gone);
    EXPECT_TRUE(held->cached.isNil());
    EXPECT_EQ(held, ORB_proxyTable().find(held->identity()));
    for (uint32_t serial : {1u, 2u, 4u})
        EXPECT_EQ(nullptr, ORB_proxyTable().find(OBID(0x00730000u + serial, 0x7f000001u, 0x5f200000u, "OiCaching",
                                                      0x00070001u, 0)));
    EXPECT_EQ(0, guard.count());
}
