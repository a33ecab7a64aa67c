/*
 * Wraps the remote operations on a configuration version so that working external files are frozen
 * before the server changes anything. The operations that freeze first test whether the
 * configuration is working: a failed test ends them with a message, and a configuration that is
 * not working goes straight to the stub. Otherwise the frozen versions are gathered in a list that
 * lives for the one call, and a stub that fails has that list unfrozen. Operations on the whole
 * configuration gather through configFreezeWorkingExternals or the counterparts of another
 * configuration, those on one phase version through prepare and collect.
 */
#include "client/uconfig.h"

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

// Answers -1 so that a caller can report and return in one statement. Methods that return a handle
// put the call before a comma and an empty handle after it, which discards the -1.
int failed(int number, String const &text) {
    error(number) << text;
    return -1;
}
// For operations that involve a second object: its text comes first in the message, the
// configuration version's second.
int failedIn(int number, String const &what, ConfigVersion_proxy &self) {
    error(number) << what << self.objectName();
    return -1;
}

// This configuration version's phase version of the given version's Phase,
// when it is working; `found` stays empty otherwise. -1 when a look-up or
// load failed.
int workingCounterpart(ConfigVersion_proxy &self, PhaseVersion const &version, PhaseVersion &found) {
    // A nil handle from the look-ups below can mean "none" or "failed"; the messages that arrived
    // since this mark tell the two apart.
    unsigned const mark = handler()->count();
    Phase const phase = version->phase();
    PhaseVersion const mine = phase.isNil() ? PhaseVersion() : self.findPhaseVersion(phase);
    if (handler()->arrivedSince(mark)) return -1;
    if (mine.isNil()) return 0;
    // The -1 has to be tested before the plain truth test, which it would pass as well.
    int const isWorking = working(*mine._proxy());
    if (isWorking == -1) return -1;
    if (isWorking) found = mine;
    return 0;
}

// The working test on this configuration version, then the phase version
// concerned: `concerned` stays empty when only the stub runs.
int prepare(ConfigVersion_proxy &self, PhaseVersion const &version, PhaseVersion &concerned) {
    // Covers two cases at once: -1 goes back as a failure, and 0 goes back as success with
    // concerned still empty, which callers read as "run the stub alone".
    int const isWorking = working(self);
    if (isWorking <= 0) return isWorking;
    return workingCounterpart(self, version, concerned);
}

class ConfigVersionClient : public client::Installed<ConfigVersion_proxy, ConfigVersion_client> {
public:

    ConfigVersion derive(ConfigVersion_proxy &self) override {
        int const isWorking = working(self);
        if (isWorking == -1) return failed(CLM_MSG_CANNOT_DERIVE, self.objectName()), ConfigVersion();
        if (!isWorking) return self.deriveStub();
        ORB_Sequence<FileVersion> frozen(0);
        // No roll-back is needed here: configFreezeWorkingExternals unfreezes the list itself in
        // this configuration's context before it answers -1.
        if (configFreezeWorkingExternals(self, deriveFreezeComment(), frozen) == -1)
            return failed(CLM_MSG_CANNOT_DERIVE, self.objectName()), ConfigVersion();
        ConfigVersion const derived = self.deriveStub();
        // A nil handle is how the stub shows failure. The answer of the roll-back is not used, and
        // no message is added to those already raised.
        if (derived.isNil()) configUnfreezeExternals(self, frozen);
        return derived;
    }

    int copy(ConfigVersion_proxy &self, ConfigVersion const &other) override {
        // Tested before anything else, because the failure messages below read the other version's
        // name.
        if (refuseNilHandle(other.isNil(), "other")) return -1;
        int const isWorking = working(self);
        if (isWorking == -1) return failedIn(CLM_MSG_CANNOT_COPY, other->objectName(), self);
        if (!isWorking) return self.copyStub(other);
        unsigned const mark = handler()->count();
        // The configuration version serves as its own context, so the handle is made from self.
        ConfigVersion const context(&self);
        String const comment = copyFreezeComment();
        ORB_Sequence<FileVersion> frozen(0);
        // The other configuration's phase versions decide what is frozen: for each one looked up,
        // workingCounterpart gives this configuration's own working version of the same Phase,
        // whose contents the copy is about to replace.
        ORB_Sequence<PhaseVersion> const theirs = other->phaseVersions();
        // A listing that failed is not "nothing to freeze".
        if (handler()->arrivedSince(mark) ||
            freezeCounterparts(self, theirs, workingCounterpart, comment, context, frozen) == -1)
            return failedIn(CLM_MSG_CANNOT_COPY, other->objectName(), self);
        if (self.copyStub(other) == -1) {
            configUnfreezeExternals(self, frozen);
            return -1;
        }
        return 0;
    }

    int freeze(ConfigVersion_proxy &self, String const &comments) override {
        int const isWorking = working(self);
        if (isWorking == -1) return failed(CLM_MSG_CANNOT_FREEZE, self.objectName());
        if (!isWorking) return self.freezeStub(comments);
        ORB_Sequence<FileVersion> frozen(0);
        if (configFreezeWorkingExternals(self, comments, frozen) == -1)
            return failed(CLM_MSG_CANNOT_FREEZE, self.objectName());
        if (self.freezeStub(comments) == -1) {
            configUnfreezeExternals(self, frozen);
            return -1;
        }
        // Reached only when the externals and the configuration itself were frozen here; the path
        // for a configuration that is not working returns the stub's answer directly.
        forgetStatus(self);
        return 0;
    }

    PhaseVersion derive(ConfigVersion_proxy &self, PhaseVersion const &version) override {
        if (refuseNilHandle(version.isNil(), "version", ORB_MSG_NIL_ARGUMENT)) return PhaseVersion();
        PhaseVersion concerned;
        if (prepare(self, version, concerned) == -1)
            return failedIn(CLM_MSG_CANNOT_DERIVE_IN, version->objectName(), self), PhaseVersion();
        // An empty handle means that this configuration is not working, or that it holds no
        // working version of that Phase. Either way there is nothing to freeze.
        if (concerned.isNil()) return self.deriveStub(version);
        ORB_Sequence<FileVersion> frozen(0);
        ConfigVersion context;
        // What gets frozen is the phase version now in this configuration, which need not be the
        // one passed in; the stub below still receives the one passed in.
        if (collect(concerned, deriveFreezeComment(), context, frozen) == -1)
            return failedIn(CLM_MSG_CANNOT_DERIVE_IN, concerned->objectName(), self), PhaseVersion();
        PhaseVersion const derived = self.deriveStub(version);
        // The roll-back runs in this configuration's own context, while select and deselect use
        // the context that went through collect.
        if (derived.isNil()) configUnfreezeExternals(self, frozen);
        return derived;
    }

    int select(ConfigVersion_proxy &self, PhaseVersion const &version, LinkObject::LinkStatus status) override {
        if (refuseNilHandle(version.isNil(), "version")) return -1;
        PhaseVersion concerned;
        if (prepare(self, version, concerned) == -1)
            return failedIn(CLM_MSG_CANNOT_SELECT, version->objectName(), self);
        if (concerned.isNil()) return self.selectStub(version, status);
        ORB_Sequence<FileVersion> frozen(0);
        ConfigVersion context;
        // The contents at stake are those of the working phase version that the selection affects,
        // so concerned is collected, while the messages and the stub speak of the version asked
        // for.
        if (collect(concerned, copyFreezeComment(), context, frozen) == -1)
            return failedIn(CLM_MSG_CANNOT_SELECT, version->objectName(), self);
        if (self.selectStub(version, status) == -1) {
            unfreezeExternalsIn(context, frozen);
            return -1;
        }
        return 0;
    }

    int deselect(ConfigVersion_proxy &self, PhaseVersion const &version) override {
        if (refuseNilHandle(version.isNil(), "version")) return -1;
        PhaseVersion concerned;
        if (prepare(self, version, concerned) == -1)
            return failedIn(CLM_MSG_CANNOT_DESELECT, version->objectName(), self);
        // Here concerned serves only as a test of whether freezing is needed; what is collected
        // below is the version passed in.
        if (concerned.isNil()) return self.deselectStub(version);
        // The phase version that leaves carries the working contents.
        ORB_Sequence<FileVersion> frozen(0);
        ConfigVersion context;
        if (collect(version, copyFreezeComment(), context, frozen) == -1)
            return failedIn(CLM_MSG_CANNOT_DESELECT, version->objectName(), self);
        if (self.deselectStub(version) == -1) {
            unfreezeExternalsIn(context, frozen);
            return -1;
        }
        return 0;
    }

    // There is no working test and no freezing on this path: the stub's answer goes back as it is.
    int remove(ConfigVersion_proxy &self, PhaseVersion const &version) override { return self.removeStub(version); }

    Location directory(ConfigVersion_proxy &self) override { return configVersionDirectory(self); }

    // Gives callers that hold a proxy the shared freeze. The list belongs to the caller and is
    // added to, so entries it already has are unfrozen too if this call fails.
    int freezeWorkingExternals(ConfigVersion_proxy &self, String const &comments,
                               ORB_Sequence<FileVersion> &frozen) override {
        return configFreezeWorkingExternals(self, comments, frozen);
    }

    int unfreezeExternals(ConfigVersion_proxy &self, ORB_Sequence<FileVersion> const &frozen) override {
        return configUnfreezeExternals(self, frozen);
    }
};

ConfigVersionClient theConfigVersionClient;

}  // namespace
