#include "orb/params.h"

#include "orb/implementation.h"
#include "base/msgids.h"
#include "environ/ubenv.h"
#include "environ/varnames.h"
#include "tests/support/envguard.h"
#include "tests/support/handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

ImpDescriptor repoDescriptor() {
    ImpDescriptor d;
    d.id = 0x00070001;
    d.name = "repo";
    d.host = "127.0.0.1";
    d.protocol = "tcp";
    d.flags = ImpDescriptor::HOST_FIXED;
    return d;
}

class ParametersTest : public HandlerTest {
protected:
    EnvGuard env_;
};

// What is set by name reads back by name, as the numbers the
// implementation holds, and the time-out in milliseconds.
TEST_F(ParametersTest, SetThenGetByName) {
    SharedImplementation imp(repoDescriptor());
    struct {
        char const *name;
        char const *text;
        char const *read;
    } cases[] = {
        {"orb_linger", "5", "5"},
        {"orb_report", " -12xyz", "-12"},  // blanks, sign, stops at the first non-digit
        {"orb_maxinstances", "2147483647", "2147483647"},
        {"orb_maxclients", "-2147483648", "-2147483648"},
        {"orb_timeout", "2250", "2250"},
        {"orb_timeout", "-1500", "-1500"},
        {"orb_timeout", "none", "60000"},  // no digits: 0 s, which reads as the default
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.text);
        EXPECT_EQ(0, imp.changeParameter(c.name, c.text));
        EXPECT_STREQ(c.read, imp.getParameter(c.name));
    }
    EXPECT_EQ(0, messageCount());
    EXPECT_EQ(5, imp.linger());
    EXPECT_EQ(-12, imp.report());
    EXPECT_EQ(2147483647, imp.maxInstances());
}

TEST_F(ParametersTest, TimeoutIsSplitIntoSecondsAndMicroseconds) {
    SharedImplementation imp(repoDescriptor());
    ASSERT_EQ(0, imp.changeParameter("orb_timeout", "2250"));
    EXPECT_EQ(Clock_Time(2, 250000), imp.timeout());
    VyVar *stored = VyUBEnvironment::instance()->find("Vy_orb_timeout__127.0.0.1");
    ASSERT_NE(nullptr, stored);
    EXPECT_STREQ("2250", stored->value);
    imp.setTimeout(Clock_Time(1, 500000));
    EXPECT_STREQ("1500", imp.getParameter("orb_timeout"));
}

// Names are matched byte for byte; a number that does not fit 32 bits is
// refused whole and the value stays as it was.
TEST_F(ParametersTest, UnknownNamesAndOutOfRangeNumbersFail) {
    SharedImplementation imp(repoDescriptor());
    ASSERT_EQ(0, imp.changeParameter("orb_maxclients", "4"));
    struct {
        char const *name;
        char const *text;
        int number;
    } cases[] = {
        {"ORB_LINGER", "1", 120064},
        {"orb_linger ", "1", 120064},
        {"", "1", 120064},
        {"orb_maxclients", "2147483648", 120066},
        {"orb_maxclients", "-2147483649", 120066},
        {"orb_maxclients", "4294967300", 120066},  // would wrap to 4
        {"orb_maxclients", "99999999999999999999999", 120066},
        {"orb_timeout", "2147483648", 120066},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.text);
        handler().clear();
        EXPECT_EQ(-1, imp.changeParameter(c.name, c.text));
        EXPECT_EQ(std::vector<int>{c.number}, numbers());
    }
    EXPECT_EQ(4, imp.maxClients());
    handler().clear();
    EXPECT_STREQ("", imp.getParameter("Orb_Linger"));
    EXPECT_EQ(std::vector<int>{120064}, numbers());
}

// A message raised while the value is read is followed by the
// parameter's own error, and no text is given.
TEST_F(ParametersTest, ReadingThatReportsGivesNoText) {
    env_.set("VY_ORB_TIMEOUT", "99999999999999999999");
    SharedImplementation imp(repoDescriptor());
    EXPECT_STREQ("", imp.getParameter("orb_timeout"));
    EXPECT_EQ((std::vector<int>{CUST_MSG_BAD_NUMBER, 120065}), numbers());
    handler().clear();
    EXPECT_STREQ("1", imp.getParameter("orb_linger"));  // the environment's default
    EXPECT_EQ(0, messageCount());
}

}  // namespace
