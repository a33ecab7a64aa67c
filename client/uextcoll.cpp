/*
 * Walks from a configuration version down through phase and system versions to single file
 * versions and freezes the working external ones. One list is handed down by reference through all
 * levels and grows with each freeze, so a level that fails can undo the work of its earlier
 * siblings too. Calls that return handles or lists show failure only through messages, so a mark
 * is taken before them and arrivedSince is asked afterwards. The upload at the end makes a similar
 * walk over one system version, but undoes nothing.
 */
#include "client/uextcoll.h"

#include "client/common.h"
#include "base/exchandler.h"

using client::handler;

namespace {

// The status as the server holds it now: a freeze or unfreeze done through
// another road since the last load leaves the cache behind.
int freshStatus(ExternalFileVersion const &version, int &status) {
    unsigned const mark = handler()->count();
    // Marking the proxy as not loaded makes the next accessor fetch from the server; without it
    // the status would come from the cache.
    version->setLoadState(ORB_proxy::NOT_LOADED);
    status = static_cast<int>(version->status());
    return handler()->arrivedSince(mark) ? -1 : 0;
}

}  // namespace

int isWorkingExternal(FileVersion const &version) {
    unsigned const mark = handler()->count();
    // The status of a version that could not be loaded says nothing, so both outcomes of the test
    // ask for new messages before they answer.
    if (version->status() != Version::WORKING)
        return handler()->arrivedSince(mark) ? -1 : 0;
    File file = version->file();
    int const external = file.isNil() ? 0 : file->isExternal();
    return handler()->arrivedSince(mark) ? -1 : external;
}

int freezeCollected(FileVersion const &version, String const &comments, ORB_Sequence<FileVersion> &frozen) {
    if (version->freeze(comments) == 0) {
        // Asking for the element just past the end, with 1 as second argument, is how the list is
        // extended by one.
        frozen.elementAt(frozen.length(), 1) = version;
        return 0;
    }
    // The mark is taken after the failed freeze, so that the freeze's own messages are not
    // mistaken for a failed read of the status.
    unsigned const mark = handler()->count();
    version->setLoadState(ORB_proxy::NOT_LOADED);
    Version::Status const status = version->status();
    if (!handler()->arrivedSince(mark) && status == Version::FROZEN) frozen.elementAt(frozen.length(), 1) = version;
    // The answer stays -1 even when the version was listed: the freeze as a whole failed, and the
    // caller has to roll back.
    return -1;
}

int unfreezeExternalsIn(ConfigVersion const &context, ORB_Sequence<FileVersion> const &frozen) {
    int result = 0;
    int const n = frozen.length();  // the list is never extended here
    for (int i = 0; i < n; ++i) {
        FileVersion const &entry = frozen[i];
        if (entry.isNil())
            continue;
        // Entries that are nil or not external file versions are skipped without turning the
        // result into a failure.
        ExternalFileVersion version = ExternalFileVersion::_narrow(entry._object());
        if (version.isNil())
            continue;
        int status = 0;
        if (freshStatus(version, status) < 0) {
            // An unreadable status counts as a failure, but the loop goes on so that the remaining
            // entries still get their chance.
            result = -1;
            continue;
        }
        if (status != Version::FROZEN)
            continue;
        if (version->unfreeze(context) < 0)
            result = -1;
    }
    return result;
}

int configUnfreezeExternals(ConfigVersion_proxy &self, ORB_Sequence<FileVersion> const &frozen) {
    return unfreezeExternalsIn(ConfigVersion(&self), frozen);
}

int systemFreezeWorkingExternals(SystemVersion_proxy &self, String const &comments, ORB_Sequence<FileVersion> &frozen) {
    unsigned const mark = handler()->count();
    // The context is asked for before anything is frozen, because a roll-back at this level cannot
    // run without it.
    ConfigVersion const context = self.currentContext();
    // Without a context this level froze nothing; the levels above roll
    // back what the list holds.
    if (handler()->arrivedSince(mark))
        return -1;
    if (context.isNil())
        return 0;
    ORB_Sequence<FileVersion> const versions = self.localFileVersions();
    if (handler()->arrivedSince(mark)) {
        // The list may hold entries from system versions handled earlier, so it is rolled back
        // even though this level has frozen nothing yet.
        unfreezeExternalsIn(context, frozen);
        return -1;
    }
    for (int i = 0; i < versions.length(); ++i) {
        FileVersion const &version = versions[i];
        if (version.isNil())
            continue;
        int const working = isWorkingExternal(version);
        if (working == 0)
            continue;
        // The order matters: when the test itself failed (-1) the freeze is not tried. Success
        // leads on to the next version, any failure undoes the whole list.
        if (working < 0 || freezeCollected(version, comments, frozen) < 0) {
            unfreezeExternalsIn(context, frozen);
            return -1;
        }
    }
    return 0;
}

int phaseFreezeWorkingExternals(PhaseVersion_proxy &self, String const &comments, ORB_Sequence<FileVersion> &frozen) {
    unsigned const mark = handler()->count();
    ConfigVersion const context = self.currentContext();
    if (handler()->arrivedSince(mark))
        return -1;
    if (context.isNil())
        return 0;
    ORB_Sequence<SystemVersion> const versions = self.systemVersions();
    if (handler()->arrivedSince(mark)) {
        unfreezeExternalsIn(context, frozen);
        return -1;
    }
    for (int i = 0; i < versions.length(); ++i) {
        SystemVersion const &version = versions[i];
        if (version.isNil())
            continue;
        // The system version finds its own context and may fail without having rolled back, so the
        // list is unfrozen again here in the phase version's context.
        if (systemFreezeWorkingExternals(*version._proxy(), comments, frozen) < 0) {
            unfreezeExternalsIn(context, frozen);
            return -1;
        }
    }
    return 0;
}

int configFreezeWorkingExternals(ConfigVersion_proxy &self, String const &comments, ORB_Sequence<FileVersion> &frozen) {
    unsigned const mark = handler()->count();
    // Unlike the two levels below, this one needs no look-up for its context, so it can roll back
    // on every failure.
    ConfigVersion const context(&self);
    ORB_Sequence<PhaseVersion> const versions = self.phaseVersions();
    if (handler()->arrivedSince(mark)) {
        unfreezeExternalsIn(context, frozen);
        return -1;
    }
    for (int i = 0; i < versions.length(); ++i) {
        PhaseVersion const &version = versions[i];
        if (version.isNil())
            continue;
        if (phaseFreezeWorkingExternals(*version._proxy(), comments, frozen) < 0) {
            unfreezeExternalsIn(context, frozen);
            return -1;
        }
    }
    return 0;
}

int systemUploadWorkingExternals(SystemVersion_proxy &self) {
    unsigned const mark = handler()->count();
    ORB_Sequence<FileVersion> const versions = self.localFileVersions();
    if (handler()->arrivedSince(mark))
        return -1;
    for (int i = 0; i < versions.length(); ++i) {
        FileVersion const &version = versions[i];
        if (version.isNil())
            continue;
        // A new mark for each version keeps the checks below tied to the loads of this one entry.
        unsigned const markHere = handler()->count();
        File file = version->file();
        int const external = file.isNil() ? 0 : file->isExternal();
        if (handler()->arrivedSince(markHere))
            return -1;
        // For an external File the status is read in this condition and may cause a load, so the
        // messages are checked once more before the version is passed over as not working.
        if (!external || version->status() != Version::WORKING) {
            if (handler()->arrivedSince(markHere))
                return -1;
            continue;
        }
        // A version of an external File that is not an external file
        // version has no working contents to send.
        ExternalFileVersion externalVersion = ExternalFileVersion::_narrow(version._object());
        // Stops at the first upload that fails; contents sent for earlier versions stay on the
        // server.
        if (!externalVersion.isNil() && externalVersion->uploadWorkingContents() < 0)
            return -1;
    }
    return 0;
}
