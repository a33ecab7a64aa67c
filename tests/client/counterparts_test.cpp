#include "client/clientmsgs.h"
#include "tests/client/versionsfixture.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace ctx;

// Two counterparts of the copy's other version: the first, the context's
// own system version core (or phase version impl), freezes a and d; the
// second, core2 (or impl2), cannot read its current context.
class Counterparts : public VersionsTest {
protected:
    void SetUp() override {
        VersionsTest::SetUp();
        server.put(system2, phaseSystemImage("core2", "lib", corp, project, phase));
        server.put(systemVersion2, phaseSystemVersionImage("core2", corp, versionImage(1), project, system2, config,
                                                           phase));
        server.put(phase2, phaseImage("impl2", corp, project));
        server.put(phaseVersion2, phaseVersionImage("impl2", corp, versionImage(1), project, phase2, config));
        server.on("Version", 1, [this](peer::OrbRequest const &r) {
            if (r.target == systemVersion2 || r.target == phaseVersion2) return Bytes();
            return server.handle(configVersion);
        });
        server.on("PhaseVersion", 3, [this](peer::OrbRequest const &r) {
            if (r.target == phaseVersion && bothSystems) return server.handles({systemVersion, systemVersion2});
            if (r.target == phaseVersion2) return server.handles({systemVersion2});
            return server.handles({systemVersion});
        });
        server.on("PhaseVersion", 10, [this](peer::OrbRequest const &r) {
            return server.handle(argumentNames(r, system2) ? systemVersion2 : systemVersion);
        });
        server.on("ConfigVersion", 1, [this](peer::OrbRequest const &) {
            return server.handles({phaseVersion, phaseVersion2});
        });
        server.on("ConfigVersion", 8, [this](peer::OrbRequest const &r) {
            return server.handle(argumentNames(r, phase2) ? phaseVersion2 : phaseVersion);
        });
        for (char const *name : {"a", "d"})
            home.write(working(name), "mine");
    }
    static bool argumentNames(peer::OrbRequest const &r, WireObid const &id) {
        Bytes const asked = r.argumentData();
        Bytes const key = id.bytes();
        return std::search(asked.begin(), asked.end(), key.begin(), key.end()) != asked.end();
    }
    // Both counterparts' versions and working files as before the call.
    void expectAllAsBefore() {
        EXPECT_EQ(1, statusOf(a));
        EXPECT_EQ(1, statusOf(d));
        EXPECT_EQ(2, statusOf(b));
        EXPECT_TRUE(writable(working("a")));
        EXPECT_TRUE(writable(working("d")));
    }

    bool bothSystems = false;
    WireObid const system2 = fresh("System"), systemVersion2 = fresh("SystemVersion"), phase2 = fresh("Phase"),
                   phaseVersion2 = fresh("PhaseVersion");
};

TEST_F(Counterparts, PhaseCopyRollsBackWhenTheSecondCannotReadItsContext) {
    bothSystems = true;
    size_t const from = mark();
    PhaseVersion const self(obid(phaseVersion));
    EXPECT_EQ(-1, self->copy(PhaseVersion(obid(phaseVersion))));
    EXPECT_EQ((std::vector<std::string>{"freeze a", "freeze d", "unfreeze a", "unfreeze d"}), log());
    EXPECT_FALSE(called(from, "PhaseVersion.8"));
    expectAllAsBefore();
    expectNewestMessage(CLM_MSG_CANNOT_COPY);
}

TEST_F(Counterparts, ConfigCopyRollsBackWhenTheSecondCannotReadItsContext) {
    size_t const from = mark();
    ConfigVersion const self(obid(configVersion));
    EXPECT_EQ(-1, self->copy(ConfigVersion(obid(configVersion))));
    EXPECT_EQ((std::vector<std::string>{"freeze a", "freeze d", "unfreeze a", "unfreeze d"}), log());
    EXPECT_FALSE(called(from, "ConfigVersion.5"));
    expectAllAsBefore();
    expectNewestMessage(CLM_MSG_CANNOT_COPY);
}

// Inside one phase version the same failure is the phase version's own:
// its collecting freeze rolls back what core froze before core2 failed.
TEST_F(Counterparts, PhaseFreezeRollsBackWhenASystemCannotReadItsContext) {
    bothSystems = true;
    size_t const from = mark();
    EXPECT_EQ(-1, PhaseVersion(obid(phaseVersion))->freeze("done"));
    EXPECT_EQ((std::vector<std::string>{"freeze a", "freeze d", "unfreeze a", "unfreeze d"}), log());
    EXPECT_FALSE(called(from, "PhaseVersion.9"));
    expectAllAsBefore();
}

// The server froze d, but d's working file went away meanwhile, so the
// client half of the freeze fails after the server's: d is frozen all the
// same and is rolled back with a.
TEST_F(Counterparts, AFreezeThatFailsAfterTheServerFrozeIsRolledBack) {
    server.on("ExternalFileVersion", 1, [this](peer::OrbRequest const &r) {
        Bytes const answer = changeStatus(r, 2, "freeze ");
        if (r.target == d) ::unlink(home.path(working("d")).c_str());
        return answer;
    });
    EXPECT_EQ(-1, SystemVersion(obid(systemVersion))->freeze("done"));
    EXPECT_EQ((std::vector<std::string>{"freeze a", "freeze d", "unfreeze a", "unfreeze d"}), log());
    EXPECT_EQ(1, statusOf(a));
    EXPECT_EQ(1, statusOf(d));
    EXPECT_TRUE(writable(working("a")));
}

}  // namespace
