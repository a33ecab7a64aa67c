/*
 * Checks the lookup of editions by name and the edition that is current for the process. Names
 * match as a whole and without regard to case. The current edition comes from VY_PACKAGE on first
 * use and is then held until setCurrent replaces it or forgetCurrent drops it, so the tests
 * prepare the environment first and call forgetCurrent before and after. The last test covers
 * splitAt.
 */
#include "environ/package.h"

#include "environ/environ.h"
#include "environ/ubenv.h"
#include "environ/varnames.h"
#include "tests/support/envguard.h"

#include <gtest/gtest.h>

TEST(Package, EditionsAndNames) {
    ASSERT_EQ(6, Package::editionCount());
    Package const *oracle = Package::find("quorvantis-omt/ORACLE");
    ASSERT_NE(nullptr, oracle);
    EXPECT_EQ(5, oracle->target());
    EXPECT_EQ(4, oracle->method());
    EXPECT_STREQ("Quorvantis-OMT/Oracle", oracle->name());
    EXPECT_EQ(nullptr, Package::find("Quorvantis-OMT/Oracl"));
    EXPECT_EQ(nullptr, Package::find(nullptr));
    EXPECT_STREQ("<unknown>", Package("nothing").name());
    EXPECT_EQ(0, Package("nothing").method());
    EXPECT_EQ(8, Package("QUORVANTIS-OMT/SYBASE").target());
    EXPECT_STREQ("SSADM", Package::methodName(3));
    EXPECT_STREQ("ssadm", Package::methodDirName(3));
    EXPECT_STREQ("<unknown>", Package::methodName(0));
    EXPECT_STREQ("t_ora", Package::targetName(5));
    EXPECT_STREQ("t_w4gl", Package::targetName(3));
    EXPECT_STREQ("<unknown>", Package::targetName(9));
    EXPECT_STREQ("<unknown>", Package::targetName(0));
}

TEST(Package, CurrentFollowsTheEnvironmentOnce) {
    EnvGuard env;
    env.set("VeyraUserEnv", "");
    env.set("VY_PACKAGE", "quorvantis-omt/oracle");
    Package::forgetCurrent();
    EXPECT_EQ(5, Package::current().target());
    // The first call to current has already settled on target 5, so this change of the variable
    // goes unnoticed.
    VyUBEnvironment::instance()->set(Vy_package, "Quorvantis-OMT/Gen", VyVar::RW);
    EXPECT_EQ(5, Package::current().target());
    EXPECT_EQ(-1, Package::setCurrent("no such edition"));
    EXPECT_EQ(0, Package::setCurrent("QUORVANTIS-OMT/INGRES"));
    EXPECT_EQ(2, Package::current().target());
    // The variable receives the edition's own spelling, not the capitals passed in, and mode PW.
    EXPECT_STREQ("Quorvantis-OMT/Ingres;PW", Environ::get("VY_PACKAGE"));
    Package::forgetCurrent();
}

TEST(Package, SetCurrentRefusedByLockedVariable) {
    EnvGuard env;
    env.set("VeyraUserEnv", "");
    env.set("VY_PACKAGE", "Quorvantis-OMT/Oracle;RO");
    Package::forgetCurrent();
    EXPECT_EQ(-1, Package::setCurrent("Quorvantis-OMT/Gen"));
    EXPECT_EQ(5, Package::current().target());
    Package::forgetCurrent();
}

TEST(Package, SplitAt) {
    char const *rest = "unset";
    char *before = splitAt("host:port:x", ':', rest);
    ASSERT_NE(nullptr, before);
    EXPECT_STREQ("host", before);
    EXPECT_STREQ("port:x", rest);
    delete[] before;
    // Without a separator both results are null, so rest loses its earlier value.
    EXPECT_EQ(nullptr, splitAt("nothing", ':', rest));
    EXPECT_EQ(nullptr, rest);
    // A separator in front gives an allocated empty string, not null, which still needs delete[].
    before = splitAt(":x", ':', rest);
    EXPECT_STREQ("", before);
    EXPECT_STREQ("x", rest);
    delete[] before;
}
