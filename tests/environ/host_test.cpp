/*
 * Checks the home folder, user name and host data that Vy_Host hands out, including that the home
 * folder is worked out once and then remembered.
 */
#include "environ/host.h"

#include "tests/support/envguard.h"

#include <cctype>
#include <string>

#include <gtest/gtest.h>

TEST(Vy_Host, HomeFolderFromLogonVariables) {
    // Drive and path are joined when both are set, even if the drive is empty; if either is
    // missing, etc below VY_HOME is used, and without that the result is an empty string.
    struct {
        char const *drive, *path, *vyHome, *home;
    } cases[] = {
        {"c:", "\\users\\ann", "d:\\q", "c:\\users\\ann"},
        {"", "/home/ann", nullptr, "/home/ann"},
        {"c:", nullptr, "d:\\q", "d:\\q\\etc"},
        {nullptr, "\\users\\ann", "d:\\q", "d:\\q\\etc"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.home);
        // A new guard for each case clears the folder remembered from the one before.
        EnvGuard env;
        c.drive ? env.set("HOMEDRIVE", c.drive) : env.unset("HOMEDRIVE");
        c.path ? env.set("HOMEPATH", c.path) : env.unset("HOMEPATH");
        c.vyHome ? env.set("VY_HOME", c.vyHome) : env.unset("VY_HOME");
        EXPECT_STREQ(c.home, Vy_Host::homeDirectory());
        env.set("HOMEPATH", "\\changed");
        EXPECT_STREQ(c.home, Vy_Host::homeDirectory());  // found once
    }
}

TEST(Vy_Host, LongHomeFolderIsKeptWhole) {
    EnvGuard env;
    // The path has 301 characters, more than the 260 of MAX_PATH.
    std::string path = "/" + std::string(300, 'h');
    env.set("HOMEDRIVE", "");
    env.set("HOMEPATH", path.c_str());
    EXPECT_EQ(path, Vy_Host::homeDirectory());
}

TEST(Vy_Host, UserNameIsTheLowerCaseAccount) {
    EnvGuard env;
    std::string name = Vy_Host::userName();
    EXPECT_FALSE(name.empty());
    for (char c : name)
        EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c)));
}

TEST(Vy_Host, NameAndAddressSurviveCopies) {
    Vy_Host host;
    ASSERT_NE(nullptr, host.name());
    EXPECT_EQ(16u, host.addressLength());
    if (host.address() != 0) {
        for (char const *c = host.name(); *c; ++c)
            EXPECT_FALSE(std::isupper(static_cast<unsigned char>(*c)));
    }
    Vy_Host copy(host);
    Vy_Host assigned;
    assigned = copy;
    // Assigning an object to itself must not free the name before copying it.
    assigned = assigned;
    EXPECT_STREQ(host.name(), copy.name());
    EXPECT_STREQ(host.name(), assigned.name());
    // Different pointers show that the copy holds a name of its own.
    EXPECT_NE(host.name(), copy.name());
    EXPECT_EQ(host.address(), assigned.address());
}
