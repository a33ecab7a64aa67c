#include "client/clientmsgs.h"
#include "client/usystemv.h"
#include "tests/client/versionsfixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ctx;

enum { CANNOT_COPY = 112127, CANNOT_DERIVE_IN = 112132, CANNOT_DESELECT = 112134 };

using LevelOps = VersionsTest;

// copy(other), deselect and derive(version) at the phase and configuration
// levels freeze the working externals below the version concerned before
// the stub, and unfreeze them when the stub fails; a freeze that fails
// stops before the stub with what it froze undone.
TEST_F(LevelOps, WorkingLevelsFreezeThenRollBackAFailedStub) {
    std::vector<std::string> const frozen{"freeze a", "freeze d"};
    std::vector<std::string> const undone{"freeze a", "freeze d", "unfreeze a", "unfreeze d"};
    std::vector<std::string> const stopped{"freeze a", "freeze d", "unfreeze a"};
    // Handles made afresh for each case, after its reset.
    PhaseVersion pv;
    ConfigVersion cv;
    SystemVersion sv;
    struct {
        char const *name;
        std::function<int()> call;
        char const *stub;
        int32_t stubAnswer;
        char const *failFreeze;
        int result;
        std::vector<std::string> log;
        bool stubCalled;
        int lastMessage;  // 0: none
    } const cases[] = {
        {"phase copy", [&] { return pv->copy(pv); }, "PhaseVersion.8", 0, "", 0, frozen, true, 0},
        {"phase copy, stub fails", [&] { return pv->copy(pv); }, "PhaseVersion.8", -1, "", -1, undone, true, 0},
        {"phase copy, d fails", [&] { return pv->copy(pv); }, "PhaseVersion.8", 0, "d", -1, stopped, false,
         CANNOT_COPY},
        {"phase deselect", [&] { return pv->deselect(sv); }, "PhaseVersion.22", 0, "", 0, frozen, true, 0},
        {"phase deselect, stub fails", [&] { return pv->deselect(sv); }, "PhaseVersion.22", -1, "", -1, undone, true,
         0},
        {"phase deselect, d fails", [&] { return pv->deselect(sv); }, "PhaseVersion.22", 0, "d", -1, stopped, false,
         CANNOT_DESELECT},
        {"phase derive", [&] { return pv->derive(sv, cv).isNil() ? -1 : 0; }, "PhaseVersion.19", 0, "", 0, frozen,
         true, 0},
        {"phase derive, stub answers nothing", [&] { return pv->derive(sv, cv).isNil() ? -1 : 0; },
         "PhaseVersion.19", -1, "", -1, undone, true, 0},
        {"phase derive, d fails", [&] { return pv->derive(sv, cv).isNil() ? -1 : 0; }, "PhaseVersion.19", 0, "d", -1,
         stopped, false, CANNOT_DERIVE_IN},
        {"config copy", [&] { return cv->copy(cv); }, "ConfigVersion.5", 0, "", 0, frozen, true, 0},
        {"config copy, stub fails", [&] { return cv->copy(cv); }, "ConfigVersion.5", -1, "", -1, undone, true, 0},
        {"config copy, d fails", [&] { return cv->copy(cv); }, "ConfigVersion.5", 0, "d", -1, stopped, false,
         CANNOT_COPY},
        {"config deselect", [&] { return cv->deselect(pv); }, "ConfigVersion.19", 0, "", 0, frozen, true, 0},
        {"config deselect, stub fails", [&] { return cv->deselect(pv); }, "ConfigVersion.19", -1, "", -1, undone,
         true, 0},
        {"config deselect, d fails", [&] { return cv->deselect(pv); }, "ConfigVersion.19", 0, "d", -1, stopped,
         false, CANNOT_DESELECT},
        {"config derive", [&] { return cv->derive(pv).isNil() ? -1 : 0; }, "ConfigVersion.17", 0, "", 0, frozen,
         true, 0},
        {"config derive, stub answers nothing", [&] { return cv->derive(pv).isNil() ? -1 : 0; },
         "ConfigVersion.17", -1, "", -1, undone, true, 0},
        {"config derive, d fails", [&] { return cv->derive(pv).isNil() ? -1 : 0; }, "ConfigVersion.17", 0, "d", -1,
         stopped, false, CANNOT_DERIVE_IN},
    };
    for (auto const &k : cases) {
        SCOPED_TRACE(k.name);
        resetCase();
        for (char const *name : {"a", "d"}) {
            ::chmod(home.path(working(name)).c_str(), 0644);
            home.write(working(name), "mine");
        }
        pv = handleOf<PhaseVersion>(phaseVersion);
        cv = handleOf<ConfigVersion>(configVersion);
        sv = handleOf<SystemVersion>(systemVersion);
        stubAnswer = k.stubAnswer;
        failFreeze = k.failFreeze;
        size_t const from = mark();
        EXPECT_EQ(k.result, k.call());
        EXPECT_EQ(k.log, log());
        EXPECT_EQ(k.stubCalled, called(from, k.stub));
        EXPECT_EQ(2, statusOf(b));
        EXPECT_EQ(1, statusOf(c));
        // A freeze leaves the working file read-only, a roll-back writable
        // again, and neither loses its contents.
        for (WireObid const *id : {&a, &d}) {
            std::string const file = working(nameOf(*id).c_str());
            EXPECT_EQ("mine", home.read(file));
            EXPECT_EQ(statusOf(*id) == 1, writable(file)) << file;
        }
        if (k.result == -1) {
            EXPECT_EQ(1, statusOf(a));
            EXPECT_EQ(1, statusOf(d));
        }
        expectNewestMessage(k.lastMessage);
        if (k.lastMessage == 0) {
            EXPECT_TRUE(numbers().empty());
        }
    }
}

// The copy of a system version into a phase version: the copy's external
// file versions take the working contents of the source's. Here the copy
// has a counterpart e for a and none for d; b is frozen and c not external,
// so neither is looked up.
TEST_F(LevelOps, CopyOfASystemVersionCarriesWorkingContentsOver) {
    struct {
        char const *name;
        bool phaseHasSystem;  // the phase version holds a version of core
        int systemStatus;
        int32_t stub;
        int32_t counterpartStatus;
        bool result;
        std::vector<std::string> log;
        std::vector<std::string> asked;
        char const *copied;  // what e.c holds afterwards; null: no file
        int lastMessage;
    } const cases[] = {
        {"no version of the System here: no freeze, contents carried", false, 1, 0, 1, true, {},
         {"lib/a.c", "d.c"}, "mine", 0},
        {"the stub answers nothing: nothing carried", false, 1, -1, 1, false, {}, {}, nullptr, 0},
        {"the counterpart takes nothing: 112127, the copy stays", false, 1, 0, 2, false, {}, {"lib/a.c"}, nullptr,
         CANNOT_COPY},
        {"its version here is frozen: the stub alone", true, 2, 0, 1, true, {}, {}, nullptr, 0},
        {"its version here is working, the stub answers nothing: rolled back", true, 1, -1, 1, false,
         {"freeze a", "freeze d", "unfreeze a", "unfreeze d"}, {}, nullptr, 0},
    };
    for (auto const &k : cases) {
        SCOPED_TRACE(k.name);
        resetCase();
        phaseLacksSystem = !k.phaseHasSystem;
        putSystemVersion(k.systemStatus);
        stubAnswer = k.stub;
        counterpart = e;
        setStatus(e, k.counterpartStatus);
        ::unlink(home.path(working("e")).c_str());
        home.write(working("a"), "mine");
        SystemVersion const copied = handleOf<PhaseVersion>(phaseVersion)
                                         ->copy(SystemVersion(obid(systemVersion)), ConfigVersion(obid(configVersion)));
        EXPECT_EQ(k.result, !copied.isNil());
        EXPECT_EQ(k.log, log());
        EXPECT_EQ(k.asked, asked());
        expectCopiedIntoE(k.copied);
        expectNewestMessage(k.lastMessage);
    }
}

}  // namespace
