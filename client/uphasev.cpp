/*
 * Runs the client side of the operations that change a phase version, so that working external
 * files are frozen before the server makes a change that concerns them. The changing methods share
 * one path: test whether the phase version is working, find the system version concerned, freeze
 * its working external files into a list, then call the stub. When the stub fails, that same list
 * is unfrozen in the context it was frozen in. A phase version that is not working goes straight
 * to the stub. Copying a system version has one more step, which carries working file contents
 * over into the new copy.
 */
#include "client/uphasev.h"

#include "client/clientmsgs.h"
#include "client/common.h"
#include "client/ldirs.h"
#include "client/uextcoll.h"
#include "client/usystemv.h"
#include "client/versionsteps.h"
#include "base/exchandler.h"
#include "base/message.h"
#include "orb/orbmsgs.h"

namespace {

using client::handler;
using versionsteps::collect;
using versionsteps::freezeCounterparts;
using versionsteps::working;

Message &error(int number) { return handler()->raise(ERROR, number); }

// Raised after the message of whatever step failed, so the operation's own message is the newest.
// The constant -1 lets an int method return the call directly.
int failedIn(int number, String const &what, PhaseVersion_proxy &self) {
    error(number) << what << self.objectName();
    return -1;
}

// What a change of `version` in this phase version freezes first: this
// phase version's version of the same System, when it is working. `found`
// is empty when there is nothing to freeze; -1 when a look-up failed.
int workingCounterpart(PhaseVersion_proxy &self, SystemVersion const &version, SystemVersion &found) {
    // An empty handle from the look-ups can mean "none" or "failed", and only the message count
    // tells them apart. So the count is taken before the first look-up and tested before an empty
    // `mine` is read as nothing to freeze.
    unsigned const mark = handler()->count();
    System const system = version->system();
    SystemVersion const mine = system.isNil() ? SystemVersion() : self.findSystemVersion(system);
    if (handler()->arrivedSince(mark)) return -1;
    if (mine.isNil()) return 0;
    int const isWorking = working(*mine._proxy());
    if (isWorking == -1) return -1;
    if (isWorking) found = mine;
    return 0;
}

class PhaseVersionClient : public client::Installed<PhaseVersion_proxy, PhaseVersion_client> {
public:

    // Copies a whole phase version into this one. Each system version listed by `other` is passed
    // through workingCounterpart, so what gets frozen is this phase version's own working version
    // of the same System, not the source's.
    int copy(PhaseVersion_proxy &self, PhaseVersion const &other) override {
        // Has to come first, since the failure texts below call other->objectName().
        if (refuseNilHandle(other.isNil(), "other")) return -1;
        // The answer has three cases: -1 for a failed test, 0 for not working, anything else for
        // working. Testing -1 first keeps a failure from passing as "working".
        int const isWorking = working(self);
        if (isWorking == -1) return failedIn(CLM_MSG_CANNOT_COPY, other->objectName(), self);
        if (!isWorking) return self.copyStub(other);
        unsigned const mark = handler()->count();
        ConfigVersion const context = self.currentContext();
        if (handler()->arrivedSince(mark)) return failedIn(CLM_MSG_CANNOT_COPY, other->objectName(), self);
        String const comment = copyFreezeComment();
        ORB_Sequence<FileVersion> frozen(0);
        ORB_Sequence<SystemVersion> const theirs = other->systemVersions();
        // A listing that failed is not "nothing to freeze".
        if (handler()->arrivedSince(mark) ||
            freezeCounterparts(self, theirs, workingCounterpart, comment, context, frozen) == -1)
            return failedIn(CLM_MSG_CANNOT_COPY, other->objectName(), self);
        // Failures before this point add the cannot-copy message; a failing stub only gets its
        // freezes undone, and no further message is added here.
        if (self.copyStub(other) == -1) {
            unfreezeExternalsIn(context, frozen);
            return -1;
        }
        return 0;
    }

    int freeze(PhaseVersion_proxy &self, String const &comments) override {
        int const isWorking = working(self);
        if (isWorking == -1) return failedFreeze(self);
        if (!isWorking) return self.freezeStub(comments);
        unsigned const mark = handler()->count();
        // Fetched before anything is frozen: the undo below needs the context, and a failure to
        // get it must stop the operation while there is still nothing to undo.
        ConfigVersion const context = self.currentContext();
        if (handler()->arrivedSince(mark)) return failedFreeze(self);
        ORB_Sequence<FileVersion> frozen(0);
        if (phaseFreezeWorkingExternals(self, comments, frozen) == -1) return failedFreeze(self);
        if (self.freezeStub(comments) == -1) {
            unfreezeExternalsIn(context, frozen);
            return -1;
        }
        // Reached only when a working phase version was frozen by the stub; a failed freeze leaves
        // the status alone.
        forgetStatus(self);
        return 0;
    }

    SystemVersion derive(PhaseVersion_proxy &self, SystemVersion const &version,
                         ConfigVersion const &configVersion) override {
        if (refuseNilHandle(version.isNil(), "version", ORB_MSG_NIL_ARGUMENT)) return SystemVersion();
        SystemVersion concerned;
        int const at = prepare(self, version, concerned);
        // The comma raises the message, drops the -1 and answers an empty handle, which is how the
        // methods returning a SystemVersion report failure.
        if (at == -1) return failedIn(CLM_MSG_CANNOT_DERIVE_IN, version->objectName(), self), SystemVersion();
        if (concerned.isNil()) return self.deriveStub(version, configVersion);
        ConfigVersion context;
        ORB_Sequence<FileVersion> frozen(0);
        if (collect(concerned, deriveFreezeComment(), context, frozen) == -1)
            return failedIn(CLM_MSG_CANNOT_DERIVE_IN, version->objectName(), self), SystemVersion();
        SystemVersion const derived = self.deriveStub(version, configVersion);
        // The stub reports failure by an empty handle here, not by -1.
        if (derived.isNil()) unfreezeExternalsIn(context, frozen);
        return derived;
    }

    // Does not use prepare, because an empty result there would merge cases that differ here. With
    // no version of the System in this phase version, the stub runs and contents are carried over;
    // with one that is not working, only the stub runs; with a working one, its files are frozen
    // first and contents are carried over afterwards.
    SystemVersion copy(PhaseVersion_proxy &self, SystemVersion const &version,
                       ConfigVersion const &configVersion) override {
        if (refuseNilHandle(version.isNil(), "version")) return SystemVersion();
        int const isWorking = working(self);
        if (isWorking == -1) return failedIn(CLM_MSG_CANNOT_COPY, version->objectName(), self), SystemVersion();
        if (!isWorking) return self.copyStub(version, configVersion);
        unsigned const mark = handler()->count();
        System const system = version->system();
        SystemVersion const mine = system.isNil() ? SystemVersion() : self.findSystemVersion(system);
        if (handler()->arrivedSince(mark))
            return failedIn(CLM_MSG_CANNOT_COPY, version->objectName(), self), SystemVersion();
        SystemVersion copied;
        if (mine.isNil()) {
            copied = self.copyStub(version, configVersion);
            if (copied.isNil()) return copied;
        } else {
            int const mineWorking = working(*mine._proxy());
            if (mineWorking == -1) return failedIn(CLM_MSG_CANNOT_COPY, version->objectName(), self), SystemVersion();
            if (!mineWorking) return self.copyStub(version, configVersion);
            ConfigVersion context;
            ORB_Sequence<FileVersion> frozen(0);
            if (collect(mine, copyFreezeComment(), context, frozen) == -1)
                return failedIn(CLM_MSG_CANNOT_COPY, version->objectName(), self), SystemVersion();
            copied = self.copyStub(version, configVersion);
            if (copied.isNil()) {
                unfreezeExternalsIn(context, frozen);
                return SystemVersion();
            }
        }
        // Must follow the stub, as the contents go into file versions of the copy it returned.
        if (carryOver(version, copied) == -1)
            return failedIn(CLM_MSG_CANNOT_COPY, version->objectName(), self), SystemVersion();
        return copied;
    }

    int select(PhaseVersion_proxy &self, SystemVersion const &version, LinkObject::LinkStatus status) override {
        if (refuseNilHandle(version.isNil(), "version")) return -1;
        SystemVersion concerned;
        if (prepare(self, version, concerned) == -1)
            return failedIn(CLM_MSG_CANNOT_SELECT, version->objectName(), self);
        if (concerned.isNil()) return self.selectStub(version, status);
        ConfigVersion context;
        ORB_Sequence<FileVersion> frozen(0);
        if (collect(concerned, copyFreezeComment(), context, frozen) == -1)
            return failedIn(CLM_MSG_CANNOT_SELECT, version->objectName(), self);
        if (self.selectStub(version, status) == -1) {
            unfreezeExternalsIn(context, frozen);
            return -1;
        }
        return 0;
    }

    int deselect(PhaseVersion_proxy &self, SystemVersion const &version) override {
        if (refuseNilHandle(version.isNil(), "version")) return -1;
        SystemVersion concerned;
        // `concerned` only decides whether anything is frozen; the files frozen below are those of
        // `version` itself.
        if (prepare(self, version, concerned) == -1)
            return failedIn(CLM_MSG_CANNOT_DESELECT, version->objectName(), self);
        if (concerned.isNil()) return self.deselectStub(version);
        // The version that leaves is the one whose working contents must
        // reach the server, whichever version of its System is working here.
        ConfigVersion context;
        ORB_Sequence<FileVersion> frozen(0);
        if (collect(version, copyFreezeComment(), context, frozen) == -1)
            return failedIn(CLM_MSG_CANNOT_DESELECT, version->objectName(), self);
        if (self.deselectStub(version) == -1) {
            unfreezeExternalsIn(context, frozen);
            return -1;
        }
        return 0;
    }

    // Unlike deselect, freezes nothing first.
    int remove(PhaseVersion_proxy &self, SystemVersion const &version) override { return self.removeStub(version); }

    Location directory(PhaseVersion_proxy &self, ConfigVersion context) override {
        return phaseVersionDirectory(self, context);
    }

    int freezeWorkingExternals(PhaseVersion_proxy &self, String const &comments,
                               ORB_Sequence<FileVersion> &frozen) override {
        return phaseFreezeWorkingExternals(self, comments, frozen);
    }

private:
    static int failedFreeze(PhaseVersion_proxy &self) {
        error(CLM_MSG_CANNOT_FREEZE) << self.objectName();
        return -1;
    }

    // The working test on this phase version, then the version of the
    // System concerned: `concerned` stays empty when only the stub runs.
    static int prepare(PhaseVersion_proxy &self, SystemVersion const &version, SystemVersion &concerned) {
        int const isWorking = working(self);
        // Passes on both -1 and 0. A 0 with `concerned` still empty sends the caller to the bare
        // stub, so callers test for -1 first and must hand in an empty handle, which is never
        // cleared here.
        if (isWorking <= 0) return isWorking;
        return workingCounterpart(self, version, concerned);
    }

    // The copy's external file versions take the working contents of the
    // source's: each working external file version of the source is
    // copied into the copy's version of the same qualified name and type.
    static int carryOver(SystemVersion const &source, SystemVersion const &copied) {
        // Stops at the first failure; file versions already copied by earlier passes stay as they
        // are.
        unsigned const mark = handler()->count();
        ORB_Sequence<FileVersion> const versions = source->localFileVersions();
        if (handler()->arrivedSince(mark)) return -1;
        for (int i = 0; i < versions.length(); ++i) {
            FileVersion const &version = versions[i];
            if (version.isNil()) continue;
            int const carried = isWorkingExternal(version);
            if (carried == -1) return -1;
            if (carried != 1) continue;
            // A fresh mark for each pass: a message left by an earlier copy that still succeeded
            // must not count against this file. If the count was 5 at the start and such a copy
            // raised it to 6, this pass compares with 6.
            unsigned const at = handler()->count();
            File const file = version->file();
            String const name = file->qualifiedName('/');
            String const type = file->fileType();
            if (handler()->arrivedSince(at)) return -1;
            FileVersion const counterpart = copied->findFileVersion(name, type);
            if (handler()->arrivedSince(at)) return -1;
            // A source file with no match in the copy is skipped, not treated as a failure.
            if (counterpart.isNil()) continue;
            if (counterpart->copy(version) == -1) return -1;
        }
        return 0;
    }
};

// Nothing here calls this object by name; it is constructed during static initialisation. The
// class adds no fields, so its methods pass all state through arguments and locals.
PhaseVersionClient thePhaseVersionClient;

}  // namespace
