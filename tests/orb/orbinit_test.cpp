#include "orb/orbinit.h"

#include "orb/admin.h"
#include "orb/implementation.h"
#include "environ/ubenv.h"
#include "environ/vyvar.h"
#include "ipc/tracelog.h"
#include "tests/orb/envguard.h"
#include "tests/support/handler.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Argv {
    explicit Argv(std::initializer_list<char const *> words) {
        for (char const *w : words)
            store.push_back(w);
        for (std::string &s : store)
            pointers.push_back(&s[0]);
        pointers.push_back(nullptr);
        argc = static_cast<int>(store.size());
    }
    std::vector<std::string> store;
    std::vector<char *> pointers;
    int argc;
    char **argv() { return pointers.data(); }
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

    VyUBEnvironment::instance()->set(String("Vy_logger_key"), String("k2"), VyVar::PW);
    Argv third{"vyenv"};
    ASSERT_EQ(0, ORB_init(third.argc, third.argv()));
    EXPECT_STREQ("k1", ORB_loggerKey());
}
