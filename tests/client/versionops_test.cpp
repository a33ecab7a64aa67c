#include "client/clientmsgs.h"
#include "client/usystemv.h"
#include "environ/host.h"
#include "tests/client/versionsfixture.h"
#include "tests/support/scratchdir.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ctx;
using peer::DataPeer;

enum { NIL_HANDLE = 120011, NIL_ARGUMENT = 120038, CANNOT_FREEZE = 112140, CANNOT_SELECT = 112156,
       CANNOT_DESELECT = 112134, CANNOT_REMOVE = 112148, CANNOT_DERIVE = 112133, CANNOT_COPY = 112127 };

using VersionOps = VersionsTest;

TEST_F(VersionOps, FreezeCollectsAndRollsBackAtEachLevel) {
    struct {
        char const *name;
        char const *level;  // which version is frozen
        int systemStatus;
        bool noContext;
        char const *failFreeze;
        int32_t stub;
        int result;
        std::vector<std::string> log;
        bool stubCalled;
        bool message;  // 112140 raised
    } cases[] = {
        {"system: a and d, not b or c", "system", 1, false, "", 0, 0, {"freeze a", "freeze d"}, true, false},
        {"system: d fails, a rolled back", "system", 1, false, "d", 0, -1, {"freeze a", "freeze d", "unfreeze a"},
         false, true},
        {"system: stub fails", "system", 1, false, "", -1, -1,
         {"freeze a", "freeze d", "unfreeze a", "unfreeze d"}, true, false},
        {"system: not working", "system", 2, false, "", 0, 0, {}, true, false},
        {"system: no context", "system", 1, true, "", 0, 0, {}, true, false},
        // Each level that sees the failure rolls back once; the entries
        // already unfrozen are passed over on the way up.
        {"phase: d fails", "phase", 1, false, "d", 0, -1, {"freeze a", "freeze d", "unfreeze a"}, false, true},
        {"phase: stub fails", "phase", 1, false, "", -1, -1,
         {"freeze a", "freeze d", "unfreeze a", "unfreeze d"}, true, false},
        {"config: d fails", "config", 1, false, "d", 0, -1, {"freeze a", "freeze d", "unfreeze a"}, false, true},
        {"config: stub fails", "config", 1, false, "", -1, -1,
         {"freeze a", "freeze d", "unfreeze a", "unfreeze d"}, true, false},
        {"config: all frozen", "config", 1, false, "", 0, 0, {"freeze a", "freeze d"}, true, false},
    };
    for (auto const &k : cases) {
        SCOPED_TRACE(k.name);
        resetCase();
        putSystemVersion(k.systemStatus);
        noContext = k.noContext;
        failFreeze = k.failFreeze;
        stubAnswer = k.stub;
        size_t const from = mark();
        std::string const level = k.level;
        int result;
        std::string stub;
        if (level == "system") {
            result = handleOf<SystemVersion>(systemVersion)->freeze("done");
            stub = "SystemVersion.13";
        } else if (level == "phase") {
            result = handleOf<PhaseVersion>(phaseVersion)->freeze("done");
            stub = "PhaseVersion.9";
        } else {
            result = handleOf<ConfigVersion>(configVersion)->freeze("done");
            stub = "ConfigVersion.6";
        }
        EXPECT_EQ(k.result, result);
        EXPECT_EQ(k.log, log());
        EXPECT_EQ(k.stubCalled, called(from, stub));
        EXPECT_EQ(k.message, hasMessage(CANNOT_FREEZE));
        EXPECT_EQ(2, statusOf(b));
        EXPECT_EQ(1, statusOf(c));  // a diagram-class version is not collected
        if (k.result == -1) {
            EXPECT_EQ(1, statusOf(a));
            EXPECT_EQ(1, statusOf(d));
        }
    }
}

// The file-version operations of a system version against the working
// file on disk: what is sent, what the file holds and whether it may be
// written afterwards.
TEST_F(VersionOps, FileOperationsKeepTheWorkingFileInStep) {
    struct {
        char const *name;
        char const *op;  // select, deselect, remove, derive
        char const *version;
        int versionStatus;
        int systemStatus;
        bool fileThere;
        bool noContext;  // the system version is current in no configuration version
        int32_t stub;
        DataPeer::Cue download;
        int result;
        std::vector<std::string> transfers;
        bool fileAfter;
        std::string textAfter;
        bool writableAfter;
        int lastMessage;  // 0: none
    } cases[] = {
        {"select frozen: downloaded, read-only", "select", "b", 2, 1, true, false, 0, DataPeer::SEND, 0, {"down"},
         true, "from the repository", false, 0},
        {"select working: left writable", "select", "a", 1, 1, false, false, 0, DataPeer::SEND, 0, {"down"}, true,
         "from the repository", true, 0},
        {"select, download breaks: file kept", "select", "b", 2, 1, true, false, 0, DataPeer::BREAK_MID_FILE, -1,
         {"down"}, true, "mine", true, CANNOT_SELECT},
        {"select, stub fails: nothing written", "select", "b", 2, 1, true, false, -1, DataPeer::SEND, -1, {}, true,
         "mine", true, 0},
        {"select on a frozen system version: stub only", "select", "b", 2, 2, true, false, 0, DataPeer::SEND, 0, {},
         true, "mine", true, 0},
        {"select without a context of its own", "select", "b", 2, 1, true, true, 0, DataPeer::SEND, 0, {}, true,
         "mine", true, 0},
        {"deselect working: uploaded, then deleted", "deselect", "a", 1, 1, true, false, 0, DataPeer::SEND, 0,
         {"up"}, false, "", false, 0},
        {"deselect, stub fails: file kept", "deselect", "a", 1, 1, true, false, -1, DataPeer::SEND, -1, {"up"},
         true, "mine", true, 0},
        {"deselect, no file: stub only", "deselect", "a", 1, 1, false, false, 0, DataPeer::SEND, 0, {}, false, "",
         false, 0},
        {"deselect without a context of its own", "deselect", "a", 1, 1, true, true, 0, DataPeer::SEND, 0, {}, true,
         "mine", true, 0},
        {"remove on a frozen system version", "remove", "b", 2, 2, true, false, 0, DataPeer::SEND, 0, {}, false, "",
         false, 0},
        {"remove, stub fails", "remove", "b", 2, 1, true, false, -1, DataPeer::SEND, -1, {}, true, "mine", true,
         CANNOT_REMOVE},
        {"derive working: uploaded first", "derive", "a", 1, 1, true, false, 0, DataPeer::SEND, 0, {"up"}, true,
         "mine", true, 0},
        {"derive, no file: no upload", "derive", "a", 1, 1, false, false, 0, DataPeer::SEND, 0, {}, false, "", false,
         0},
    };
    for (auto const &k : cases) {
        SCOPED_TRACE(k.name);
        resetCase();
        std::string const name = k.version;
        WireObid const &id = name == "a" ? a : b;
        setStatus(id, k.versionStatus);
        putSystemVersion(k.systemStatus);
        noContext = k.noContext;
        stubAnswer = k.stub;
        downloadCue = k.download;
        made = a;  // what a derive answers: a working version in the same place
        held = b;  // frozen: the select's own freeze has nothing to do here
        std::string const file = working(k.version);
        ::chmod(home.path(file).c_str(), 0644);
        ::unlink(home.path(file).c_str());
        if (k.fileThere) home.write(file, "mine");
        SystemVersion sv = handleOf<SystemVersion>(systemVersion);
        FileVersion version(obid(id));
        std::string const op = k.op;
        int result;
        if (op == "select")
            result = sv->select(version, static_cast<LinkObject::LinkStatus>(1));
        else if (op == "deselect")
            result = sv->deselect(version);
        else if (op == "remove")
            result = sv->remove(version);
        else
            result = sv->derive(version, ConfigVersion(obid(configVersion))).isNil() ? -1 : 0;
        EXPECT_EQ(k.result, result);
        EXPECT_EQ(k.transfers, transfers());
        EXPECT_EQ(k.fileAfter, exists(file));
        if (k.fileAfter) {
            EXPECT_EQ(k.textAfter, home.read(file));
            EXPECT_EQ(k.writableAfter, writable(file));
        }
        expectNewestMessage(k.lastMessage);
        if (k.result == 0) {
            EXPECT_TRUE(numbers().empty());
        }
    }
}

// A select first freezes this system version's working version of the
// same File, with the copy comment, and keeps that freeze.
TEST_F(VersionOps, SelectFreezesTheHeldWorkingVersion) {
    held = a;
    EXPECT_EQ(0, handleOf<SystemVersion>(systemVersion)->select(FileVersion(obid(b)),
                                                                 static_cast<LinkObject::LinkStatus>(1)));
    EXPECT_EQ((std::vector<std::string>{"freeze a"}), log());
    EXPECT_EQ(2, statusOf(a));
    EXPECT_FALSE(writable(working("b")));

    // A failed freeze stops the selection before its stub.
    resetCase();
    held = a;
    failFreeze = "a";
    size_t const from = mark();
    EXPECT_EQ(-1, handleOf<SystemVersion>(systemVersion)->select(FileVersion(obid(b)),
                                                                  static_cast<LinkObject::LinkStatus>(1)));
    EXPECT_FALSE(called(from, "SystemVersion.25"));
    EXPECT_EQ(CANNOT_SELECT, numbers().back());
}

// Empty handles are refused before anything is asked of the server, at
// every level and whatever the version's status.
TEST_F(VersionOps, EmptyHandlesAreRefusedWithoutARemoteCall) {
    SystemVersion sv = handleOf<SystemVersion>(systemVersion);
    PhaseVersion pv = handleOf<PhaseVersion>(phaseVersion);
    ConfigVersion cv = handleOf<ConfigVersion>(configVersion);
    ConfigVersion const context(obid(configVersion));
    FileVersion const fv(obid(a));
    LinkObject::LinkStatus const linked = static_cast<LinkObject::LinkStatus>(1);
    struct {
        char const *name;
        std::function<int()> call;
        int number;
        char const *parameter;
    } cases[] = {
        {"system derive version", [&] { return sv->derive(FileVersion(), context).isNil() ? -1 : 0; }, NIL_ARGUMENT,
         "version"},
        {"system derive context", [&] { return sv->derive(fv, ConfigVersion()).isNil() ? -1 : 0; }, NIL_ARGUMENT,
         "configVersion"},
        {"system copy version", [&] { return sv->copy(FileVersion(), context).isNil() ? -1 : 0; }, NIL_HANDLE,
         "version"},
        {"system copy context", [&] { return sv->copy(fv, ConfigVersion()).isNil() ? -1 : 0; }, NIL_HANDLE,
         "configVersion"},
        {"system select", [&] { return sv->select(FileVersion(), linked); }, NIL_HANDLE, "version"},
        {"system deselect", [&] { return sv->deselect(FileVersion()); }, NIL_HANDLE, "version"},
        {"system remove", [&] { return sv->remove(FileVersion()); }, NIL_HANDLE, "version"},
        {"system copy other", [&] { return sv->copy(SystemVersion(), context); }, NIL_HANDLE, "other"},
        {"phase copy other", [&] { return pv->copy(PhaseVersion()); }, NIL_HANDLE, "other"},
        {"phase select", [&] { return pv->select(SystemVersion(), linked); }, NIL_HANDLE, "version"},
        {"phase deselect", [&] { return pv->deselect(SystemVersion()); }, NIL_HANDLE, "version"},
        {"config copy other", [&] { return cv->copy(ConfigVersion()); }, NIL_HANDLE, "other"},
        {"config select", [&] { return cv->select(PhaseVersion(), linked); }, NIL_HANDLE, "version"},
        {"config deselect", [&] { return cv->deselect(PhaseVersion()); }, NIL_HANDLE, "version"},
    };
    for (auto const &k : cases) {
        SCOPED_TRACE(k.name);
        handler().clear();
        size_t const from = mark();
        EXPECT_EQ(-1, k.call());
        EXPECT_EQ(std::vector<int>{k.number}, numbers());
        EXPECT_EQ(std::string("Empty handle for parameter '") + k.parameter + "'.",
                  handler().at(0)->text().chars());
        EXPECT_EQ(from, mark());
    }
}

// The select of a phase or system version in a working version above
// freezes the externals below the version concerned and unfreezes them in
// that version's context when the selection fails; a listing that fails
// is not "nothing to freeze". The configuration version's own derive rolls
// back in the configuration version when its stub answers nothing.
TEST_F(VersionOps, SelectAndDeriveAboveRollBackAFailedStub) {
    struct {
        char const *name;
        char const *op;  // phase select, config select, config derive
        bool listingFails;
        int32_t stub;
        int result;
        std::vector<std::string> log;
        char const *stubCall;
        bool stubCalled;
        int lastMessage;
    } cases[] = {
        {"phase select", "phase select", false, 0, 0, {"freeze a", "freeze d"}, "PhaseVersion.21", true, 0},
        {"phase select, stub fails", "phase select", false, -1, -1,
         {"freeze a", "freeze d", "unfreeze a", "unfreeze d"}, "PhaseVersion.21", true, 0},
        {"phase select, listing fails", "phase select", true, 0, -1, {}, "PhaseVersion.21", false, CANNOT_SELECT},
        {"config select, stub fails", "config select", false, -1, -1,
         {"freeze a", "freeze d", "unfreeze a", "unfreeze d"}, "ConfigVersion.18", true, 0},
        {"config select, listing fails", "config select", true, 0, -1, {}, "ConfigVersion.18", false, CANNOT_SELECT},
        {"config derive", "config derive", false, 0, 0, {"freeze a", "freeze d"}, "ConfigVersion.4", true, 0},
        {"config derive, stub answers nothing", "config derive", false, -1, -1,
         {"freeze a", "freeze d", "unfreeze a", "unfreeze d"}, "ConfigVersion.4", true, 0},
        {"config derive, listing fails", "config derive", true, 0, -1, {}, "ConfigVersion.4", false, CANNOT_DERIVE},
    };
    for (auto const &k : cases) {
        SCOPED_TRACE(k.name);
        resetCase();
        listingFails = k.listingFails;
        stubAnswer = k.stub;
        size_t const from = mark();
        std::string const op = k.op;
        LinkObject::LinkStatus const linked = static_cast<LinkObject::LinkStatus>(1);
        ConfigVersion cv = handleOf<ConfigVersion>(configVersion);
        int result;
        if (op == "phase select")
            result = handleOf<PhaseVersion>(phaseVersion)->select(SystemVersion(obid(systemVersion)), linked);
        else if (op == "config select")
            result = cv->select(PhaseVersion(obid(phaseVersion)), linked);
        else
            result = cv->derive().isNil() ? -1 : 0;
        EXPECT_EQ(k.result, result);
        EXPECT_EQ(k.log, log());
        EXPECT_EQ(k.stubCalled, called(from, k.stubCall));
        expectNewestMessage(k.lastMessage);
    }
}

// The copy of a system version into this one freezes every working
// version of the Files both hold, diagram-class ones included; a failed
// copy unfreezes only the external ones.
TEST_F(VersionOps, CopyOfASystemVersionFreezesWhatBothHold) {
    struct {
        char const *name;
        int32_t stub;
        int result;
        std::vector<std::string> log;
        int32_t diagramAfter;
    } cases[] = {
        {"copied", 0, 0, {"freeze a", "freeze c", "freeze d"}, 2},
        {"stub fails", -1, -1, {"freeze a", "freeze c", "freeze d", "unfreeze a", "unfreeze d"}, 2},
    };
    for (auto const &k : cases) {
        SCOPED_TRACE(k.name);
        resetCase();
        stubAnswer = k.stub;
        SystemVersion sv = handleOf<SystemVersion>(systemVersion);
        EXPECT_EQ(k.result, sv->copy(sv, ConfigVersion(obid(configVersion))));
        EXPECT_EQ(k.log, log());
        EXPECT_EQ(k.diagramAfter, statusOf(c));
        EXPECT_EQ(k.result == 0 ? 2 : 1, statusOf(a));
    }
}

// A freeze that succeeded leaves the version frozen for the next call on
// the same handle: the second freeze collects nothing and only asks the
// server's freeze, which refuses a frozen version itself.
TEST_F(VersionOps, ASecondFreezeSeesTheFrozenStatus) {
    server.on("SystemVersion", 13, [this](peer::OrbRequest const &) {
        putSystemVersion(2);
        return xdrInt(0);
    });
    SystemVersion sv = handleOf<SystemVersion>(systemVersion);
    EXPECT_EQ(0, sv->freeze("first"));
    EXPECT_EQ((std::vector<std::string>{"freeze a", "freeze d"}), log());
    size_t const from = mark();
    EXPECT_EQ(0, sv->freeze("second"));
    EXPECT_EQ((std::vector<std::string>{"freeze a", "freeze d"}), log());
    EXPECT_TRUE(called(from, "SystemVersion.13"));
    EXPECT_EQ(2, static_cast<int>(sv->status()));
}

// The copy of a file version into this system version gives the copy the
// source's contents in the copy's own place: stored contents for a frozen
// source, the working file for a working one.
TEST_F(VersionOps, CopyOfAFileVersionCarriesItsContents) {
    struct {
        char const *name;
        char const *source;
        bool sourceFile;  // a.c holds "mine"
        char const *answer;  // what the copy stub answers: "e", "a" or "" (none)
        bool result;
        std::vector<std::string> transfers;
        char const *copied;  // what e.c holds afterwards; null: no file
        int lastMessage;
    } cases[] = {
        {"frozen source: downloaded", "b", false, "e", true, {"down"}, "from the repository", 0},
        {"working source: its file copied", "a", true, "e", true, {}, "mine", 0},
        {"working source without a file", "a", false, "e", false, {}, nullptr, CANNOT_COPY},
        {"the stub answers nothing", "a", true, "", false, {}, nullptr, 0},
        {"the stub answers the source", "a", true, "a", true, {}, nullptr, 0},
    };
    for (auto const &k : cases) {
        SCOPED_TRACE(k.name);
        resetCase();
        std::string const answer = k.answer;
        made = answer == "e" ? e : answer == "a" ? a : WireObid();
        for (char const *name : {"a", "e"})
            ::unlink(home.path(working(name)).c_str());
        if (k.sourceFile) home.write(working("a"), "mine");
        std::string const source = k.source;
        FileVersion const result = handleOf<SystemVersion>(systemVersion)
                                       ->copy(FileVersion(obid(source == "a" ? a : b)), ConfigVersion(obid(configVersion)));
        EXPECT_EQ(k.result, !result.isNil());
        EXPECT_EQ(k.transfers, transfers());
        expectCopiedIntoE(k.copied);
        expectNewestMessage(k.lastMessage);
        if (k.lastMessage == 0) {
            EXPECT_TRUE(numbers().empty());
        }
    }
}

// The deselect of an external version answers 0 once done, whatever
// positive answer the stub gave; a stub called alone answers for itself.
TEST_F(VersionOps, DeselectAnswersZeroOnSuccess) {
    stubAnswer = 3;
    home.write(working("a"), "mine");
    EXPECT_EQ(0, handleOf<SystemVersion>(systemVersion)->deselect(FileVersion(obid(a))));
    EXPECT_FALSE(exists(working("a")));
    EXPECT_EQ(3, handleOf<SystemVersion>(systemVersion)->deselect(FileVersion(obid(c))));
    EXPECT_TRUE(numbers().empty());
}

// A copy whose place is its source's own writes nothing there, whatever the
// file holds; a copy that lands on a working file of another version does
// not overwrite it; and once the server made the copy, a failure says so.
TEST_F(VersionOps, CopyOfAFileVersionLosesNoLocalContents) {
    struct {
        char const *name;
        char const *answer;  // "f": b's place; "e": a place of its own; "c": not external
        char const *file;    // which working file is there before, holding "local"
        bool writable;
        bool result;
        int lastMessage;
    } cases[] = {
        {"same place, read-only: nothing written", "f", "b", false, true, 0},
        {"same place, local contents kept", "f", "b", true, true, 0},
        {"same place, no file: none made", "f", "", true, true, 0},
        {"another place holding local contents", "e", "e", true, false, CANNOT_COPY},
        {"the copy is not external", "c", "", true, false, CANNOT_COPY},
    };
    for (auto const &k : cases) {
        SCOPED_TRACE(k.name);
        resetCase();
        std::string const answer = k.answer;
        made = answer == "f" ? f : answer == "e" ? e : c;
        for (char const *name : {"b", "e"}) {
            ::chmod(home.path(working(name)).c_str(), 0644);
            ::unlink(home.path(working(name)).c_str());
        }
        std::string const file = k.file;
        if (!file.empty()) {
            home.write(working(file.c_str()), "local");
            if (!k.writable) ::chmod(home.path(working(file.c_str())).c_str(), 0444);
        }
        FileVersion const result =
            handleOf<SystemVersion>(systemVersion)->copy(FileVersion(obid(b)), ConfigVersion(obid(configVersion)));
        EXPECT_EQ(k.result, !result.isNil());
        EXPECT_TRUE(transfers().empty());
        if (!file.empty()) {
            EXPECT_EQ("local", home.read(working(file.c_str())));
        } else {
            EXPECT_FALSE(exists(working("b")));
        }
        expectNewestMessage(k.lastMessage);
        if (k.lastMessage == 0) {
            EXPECT_TRUE(numbers().empty());
        }
    }
}

}  // namespace
