/*
 * Keeps the working files of external file versions in step with the server while a system version
 * is copied or frozen, or its file versions are derived, copied, selected, deselected or removed.
 * The operations read what they need first, then freeze or upload working contents, then call the
 * stub; the steps that write or delete a local file come after the stub has succeeded. Many reads
 * have no failure value of their own, so a message count taken beforehand is compared afterwards.
 * Non-external files go straight to the stub. Cached statuses are dropped where a call has changed
 * them.
 */
#include "client/usystemv.h"

#include "client/clientmsgs.h"
#include "client/common.h"
#include "client/ldirs.h"
#include "client/tempcopy.h"
#include "client/uextcoll.h"
#include "client/uextfilev.h"
#include "client/versionsteps.h"
#include "base/exchandler.h"
#include "base/filestat.h"
#include "base/filesys.h"
#include "base/message.h"
#include "base/pathname.h"
#include "base/tempname.h"
#include "orb/orbmsgs.h"
#include "platform/files.h"

#include <cerrno>

using client::handler;
using versionsteps::keptContents;
using versionsteps::working;

namespace {

Message &error(int number) { return handler()->raise(ERROR, number); }

// The file version's File is external; a load that fails counts as not.
bool isExternal(FileVersion const &version) {
    File const file = version->file();
    // The nil test must come first, because isExternal() is called through the handle. A false
    // here therefore mixes "not external" with "could not be read"; external() below separates the
    // two.
    return !file.isNil() && file->isExternal() == 1;
}

// The working file of an external file version in a context, taken before
// the stub call. `has` is 0 when the version has no working file there (no
// context, or the "no working file" answer), which is never touched.
struct LocalFile {
    ExternalFileVersion version;
    // May hold an answer that is not a working file path while `has` is 0, so it is used only
    // after `has` or `exists` was tested.
    PathName path;
    int has = 0;
    // This and `ownerWrite` are filled in only together with `has`, so a nonzero `exists` already
    // implies a usable path.
    int exists = 0;
    int ownerWrite = 0;
};

// 0, or -1 when the place or the file's status could not be read.
int localFile(FileVersion const &version, ConfigVersion const &context, int withContext, LocalFile &local) {
    // The mark covers both the path and the status read: a message from either one turns the
    // result into -1.
    unsigned const mark = handler()->count();
    local.version = ExternalFileVersion::_narrow(version._object());
    // Both cases answer 0, but they differ for the caller: a nil `version` means the plain stub is
    // to be used, while a missing context leaves `version` set and only `has` at 0.
    if (local.version.isNil() || !withContext) return 0;
    local.path = local.version->path(context);
    if (handler()->arrivedSince(mark)) return -1;
    if (!isWorkingFilePath(local.path)) return 0;
    FileStatus const status(local.path);
    if (handler()->arrivedSince(mark) || !status.valid()) return -1;
    local.has = 1;
    local.exists = status.exists();
    local.ownerWrite = status.ownerWrite();
    return 0;
}

// Holds no state between calls; what an operation may have to undo, such as the list of frozen
// versions, lives in its own local variables.
class SystemVersionClient : public client::Installed<SystemVersion_proxy, SystemVersion_client> {
public:

    // Freezes this system version's working files that the copy concerns, then lets the server
    // copy. For example, if `other` holds files A, B and C while this one has A working, B frozen
    // and no C, only A is frozen here, and only A is unfrozen when the stub answers -1.
    int copy(SystemVersion_proxy &self, SystemVersion const &other, ConfigVersion const &configTo) override {
        if (refuseNilHandle(other.isNil(), "other")) return -1;
        unsigned const mark = handler()->count();
        Version::Status const status = self.status();
        if (handler()->arrivedSince(mark)) return copyFailed(other, self);
        // A system version that is not working goes to the server as it is, with nothing frozen on
        // the client.
        if (status != Version::WORKING) return self.copyStub(other, configTo);
        // Read before the first freeze, because the roll-back needs the context and a failure at
        // this point has nothing to undo.
        ConfigVersion const context = self.currentContext();
        if (handler()->arrivedSince(mark)) return copyFailed(other, self);
        String const comment = copyFreezeComment();
        ORB_Sequence<FileVersion> frozen(0);
        ORB_Sequence<FileVersion> const theirs = other->localFileVersions();
        // A listing that failed is not "nothing to freeze".
        if (handler()->arrivedSince(mark)) return copyFailed(other, self);
        for (int i = 0; i < theirs.length(); ++i) {
            if (theirs[i].isNil()) continue;
            // A fresh mark for each file: from here on versions may already be frozen, so a failed
            // read has to go through the roll-back rather than a plain error return.
            unsigned const at = handler()->count();
            File const file = theirs[i]->file();
            // A nil File gives a nil version, which is skipped below like a file this system
            // version does not have.
            FileVersion const mine = file.isNil() ? FileVersion() : self.findFileVersion(file);
            if (handler()->arrivedSince(at)) return rollBackCopy(other, self, context, frozen);
            if (mine.isNil()) continue;
            Version::Status const mineStatus = mine._proxy()->status();
            if (handler()->arrivedSince(at)) return rollBackCopy(other, self, context, frozen);
            if (mineStatus != Version::WORKING) continue;
            if (freezeCollected(mine, comment, frozen) == -1) return rollBackCopy(other, self, context, frozen);
            // The status loaded above said working; dropping it makes the next status() load again
            // instead of answering from before the freeze.
            forgetStatus(*mine._proxy());
        }
        if (self.copyStub(other, configTo) == -1) {
            unfreezeExternalsIn(context, frozen);
            return -1;
        }
        return 0;
    }

    // The external files are frozen before the system version itself, and unfrozen in the same
    // context when the server refuses.
    int freeze(SystemVersion_proxy &self, String const &comments) override {
        unsigned const mark = handler()->count();
        Version::Status const status = self.status();
        if (handler()->arrivedSince(mark)) return failed(CLM_MSG_CANNOT_FREEZE, self.objectName());
        if (status != Version::WORKING) return self.freezeStub(comments);
        ConfigVersion const context = self.currentContext();
        if (handler()->arrivedSince(mark)) return failed(CLM_MSG_CANNOT_FREEZE, self.objectName());
        ORB_Sequence<FileVersion> frozen(0);
        if (systemFreezeWorkingExternals(self, comments, frozen) == -1)
            return failed(CLM_MSG_CANNOT_FREEZE, self.objectName());
        if (self.freezeStub(comments) == -1) {
            unfreezeExternalsIn(context, frozen);
            return -1;
        }
        // Done only after success, since a refused freeze has not changed the status that was
        // loaded.
        forgetStatus(self);
        return 0;
    }

    // Sends up the working contents of the source, derives on the server, then makes the local
    // file writable for the new version. A nil result after the stub call can also mean that the
    // derived version exists but its local file could not be prepared.
    FileVersion derive(SystemVersion_proxy &self, FileVersion const &version, ConfigVersion const &configVersion) override {
        if (refuseNilHandle(version.isNil(), "version", ORB_MSG_NIL_ARGUMENT) ||
            refuseNilHandle(configVersion.isNil(), "configVersion", ORB_MSG_NIL_ARGUMENT))
            return FileVersion();
        unsigned const mark = handler()->count();
        int route = external(version);
        // `route` is 1 for the client's own steps, 0 for the plain stub and -1 for a failed read.
        // The system version's status is asked for only when the file is external.
        if (route == 1) route = working(self);
        if (route == -1 || handler()->arrivedSince(mark)) return deriveFailed(version);
        if (route == 0) return self.deriveStub(version, configVersion);
        ConfigVersion const context = self.currentContext();
        LocalFile local;
        if (handler()->arrivedSince(mark) || localFile(version, context, !context.isNil(), local) == -1)
            return deriveFailed(version);
        if (local.version.isNil()) return self.deriveStub(version, configVersion);
        Version::Status const sourceStatus = local.version._proxy()->status();
        if (handler()->arrivedSince(mark)) return deriveFailed(version);
        // Uploading comes before the stub, so a failed upload stops the operation with nothing
        // derived. Without a local file, or with a source that is not working, there is nothing to
        // send.
        if (local.exists && sourceStatus == Version::WORKING && local.version->uploadWorkingContents() == -1)
            return deriveFailed(version);
        FileVersion const derived = self.deriveStub(FileVersion(local.version._proxy()), configVersion);
        if (derived.isNil()) return FileVersion();
        if (local.exists) {
            // The status is loaded afresh, as the decision to open the file for writing depends on
            // it: a derived version that is not working leaves the file's mode alone.
            int const derivedStatus = currentStatus(*derived._proxy());
            if (derivedStatus == -1) return deriveFailed(version);
            if (derivedStatus == Version::WORKING && makeWritable(local.path) == -1) return deriveFailed(version);
        }
        return derived;
    }

    // Unlike the copy of a whole system version, this one freezes nothing; it creates the copy on
    // the server and then fills its place on disk.
    FileVersion copy(SystemVersion_proxy &self, FileVersion const &version, ConfigVersion const &configVersion) override {
        if (refuseNilHandle(version.isNil(), "version") || refuseNilHandle(configVersion.isNil(), "configVersion"))
            return FileVersion();
        unsigned const mark = handler()->count();
        int route = external(version);
        if (route == 1) route = working(self);
        // The comma discards the -1 of copyFailed and returns a nil handle, the failure answer of
        // this overload.
        if (route == -1 || handler()->arrivedSince(mark)) return copyFailed(version, self), FileVersion();
        if (route == 0) return self.copyStub(version, configVersion);
        ExternalFileVersion const source = ExternalFileVersion::_narrow(version._object());
        if (source.isNil()) return self.copyStub(version, configVersion);
        Version::Status const sourceStatus = source._proxy()->status();
        if (handler()->arrivedSince(mark)) return copyFailed(version, self), FileVersion();
        // The source's place is known before anything is sent, whatever its
        // status: a copy that lands there (a new version of the same file)
        // writes nothing. A working source's contents are its working file,
        // in its own context; without one there is nothing to carry over
        // and the copy is not made. A frozen or archived source's contents
        // come from the server, and its place is the one it has in the
        // copy's context (it has no context of its own).
        PathName const from = source->path(keptContents(sourceStatus) ? configVersion : ConfigVersion());
        if (handler()->arrivedSince(mark)) return copyFailed(version, self), FileVersion();
        // Refused before the stub call, with two messages: first that the source has no working
        // file, then that the copy cannot be made.
        if (!keptContents(sourceStatus) && !isWorkingFilePath(from)) {
            error(CLM_MSG_NO_WORKING_FILE) << version->objectName();
            return copyFailed(version, self), FileVersion();
        }
        FileVersion const answer = self.copyStub(FileVersion(source._proxy()), configVersion);
        if (answer.isNil()) return FileVersion();
        // From here on the server holds the copy: every failure says so.
        ExternalFileVersion const copied = ExternalFileVersion::_narrow(answer._object());
        if (copied.isNil()) return copyFailed(version, self), FileVersion();
        // The server answered with the source itself, so its file is already in place and must not
        // be written over.
        if (copied._proxy() == source._proxy()) return answer;
        unsigned const at = handler()->count();
        PathName const to = copied->path(configVersion);
        if (handler()->arrivedSince(at)) return copyFailed(version, self), FileVersion();
        if (!isWorkingFilePath(to)) {
            error(CLM_MSG_NO_WORKING_FILE) << copied->objectName();
            return copyFailed(version, self), FileVersion();
        }
        // A kept source may have no working path here, so `from` is tested before the comparison.
        // Paths differing only in case count as the same file, which keeps a file from being
        // copied onto itself.
        if (isWorkingFilePath(from) && sameIgnoringCase(from.fullPath(), to.fullPath())) return answer;
        // A writable file in the copy's place is another version's working
        // file, whose contents may have reached no server: never replaced.
        FileStatus const target(to);
        if (handler()->arrivedSince(at) || !target.valid()) return copyFailed(version, self), FileVersion();
        if (target.exists() && target.ownerWrite()) {
            error(CLM_MSG_WORKING_FILE_KEPT) << to.fullPath() << copied->objectName();
            return copyFailed(version, self), FileVersion();
        }
        if (ensureFileDirectory(to) == -1) return copyFailed(version, self), FileVersion();
        // `from` is read only for a source whose contents are not kept; for a kept one, the
        // server's contents are written straight to `to`.
        int const moved = keptContents(sourceStatus) ? source->downLoad(to, transferMode(source), "w")
                                                     : copyFileInPlace(from, to, 0);
        if (moved == -1) return copyFailed(version, self), FileVersion();
        return answer;
    }

    // Freezes the version of the same file now held here, selects on the server, then fetches the
    // selected contents into the working place.
    int select(SystemVersion_proxy &self, FileVersion const &version, LinkObject::LinkStatus status) override {
        if (refuseNilHandle(version.isNil(), "version")) return -1;
        unsigned const mark = handler()->count();
        int route = external(version);
        if (route == 1) route = working(self);
        if (route == -1 || handler()->arrivedSince(mark)) return failedIn(CLM_MSG_CANNOT_SELECT, version, self);
        if (route == 0) return self.selectStub(version, status);
        File const file = version->file();
        // The version being replaced is looked up by File, so it may be a different version of
        // that file or none at all.
        FileVersion const held = file.isNil() ? FileVersion() : self.findFileVersion(file);
        if (handler()->arrivedSince(mark)) return failedIn(CLM_MSG_CANNOT_SELECT, version, self);
        if (!held.isNil()) {
            Version::Status const heldStatus = held._proxy()->status();
            if (handler()->arrivedSince(mark)) return failedIn(CLM_MSG_CANNOT_SELECT, version, self);
            if (heldStatus == Version::WORKING) {
                // Frozen before its place is overwritten by the download below; when the freeze
                // fails, the selection is not sent.
                if (held->freeze(copyFreezeComment()) == -1) return failedIn(CLM_MSG_CANNOT_SELECT, version, self);
                forgetStatus(*held._proxy());
            }
        }
        // The selection lands in this system version's own place: the
        // client's selected version may be another one.
        ConfigVersion const context = self.currentContext();
        LocalFile local;
        if (handler()->arrivedSince(mark) || localFile(version, context, !context.isNil(), local) == -1)
            return failedIn(CLM_MSG_CANNOT_SELECT, version, self);
        if (local.version.isNil()) return self.selectStub(version, status);
        if (self.selectStub(FileVersion(local.version._proxy()), status) == -1) return -1;
        // The selection on the server is the whole result when there is no working place on this
        // side.
        if (!local.has) return 0;
        if (ensureFileDirectory(local.path) == -1) return failedIn(CLM_MSG_CANNOT_SELECT, version, self);
        // The download opens the file with "w", which a read-only file left by an earlier
        // selection would refuse.
        if (local.exists && !local.ownerWrite && makeWritable(local.path) == -1)
            return failedIn(CLM_MSG_CANNOT_SELECT, version, self);
        if (local.version->downLoad(local.path, transferMode(local.version), "w") == -1)
            return failedIn(CLM_MSG_CANNOT_SELECT, version, self);
        // Loaded again after the selection, since the file's final mode follows it: kept contents
        // become read-only, while a working version's file stays writable.
        int const selectedStatus = currentStatus(*local.version._proxy());
        if (selectedStatus == -1) return failedIn(CLM_MSG_CANNOT_SELECT, version, self);
        if (keptContents(selectedStatus) && makeReadOnly(local.path) == -1)
            return failedIn(CLM_MSG_CANNOT_SELECT, version, self);
        return 0;
    }

    int deselect(SystemVersion_proxy &self, FileVersion const &version) override {
        return drop(self, version, 0);
    }

    int remove(SystemVersion_proxy &self, FileVersion const &version) override {
        return drop(self, version, 1);
    }

    Location directory(SystemVersion_proxy &self, ConfigVersion context) override {
        return systemVersionDirectory(self, context);
    }

    // Goes to the same function that freeze() calls directly, so both ways of freezing behave
    // alike; the versions frozen are handed back in `frozen`.
    int freezeWorkingExternals(SystemVersion_proxy &self, String const &comments,
                               ORB_Sequence<FileVersion> &frozen) override {
        return systemFreezeWorkingExternals(self, comments, frozen);
    }

    int uploadWorkingExternals(SystemVersion_proxy &self) override { return systemUploadWorkingExternals(self); }

private:
    static int failed(int number, String const &text) {
        error(number) << text;
        return -1;
    }
    static int failedIn(int number, FileVersion const &version, SystemVersion_proxy &self) {
        error(number) << version->objectName() << self.objectName();
        return -1;
    }
    static FileVersion deriveFailed(FileVersion const &version) {
        error(CLM_MSG_CANNOT_DERIVE) << version->objectName();
        return FileVersion();
    }
    // A template because the source is a SystemVersion in one copy and a FileVersion in the other;
    // both offer objectName().
    template <class H>
    static int copyFailed(H const &source, SystemVersion_proxy &self) {
        error(CLM_MSG_CANNOT_COPY) << source->objectName() << self.objectName();
        return -1;
    }
    static int rollBackCopy(SystemVersion const &other, SystemVersion_proxy &self, ConfigVersion const &context,
                            ORB_Sequence<FileVersion> const &frozen) {
        // The error is raised before the unfreeze, so messages from the unfreeze follow the one
        // that says what failed.
        copyFailed(other, self);
        unfreezeExternalsIn(context, frozen);
        return -1;
    }
    // 1 when the version's File is external, 0 when not, -1 when it could
    // not be read.
    static int external(FileVersion const &version) {
        unsigned const mark = handler()->count();
        bool const yes = isExternal(version);
        // Without the mark, a File that failed to load would look like a non-external one and go
        // straight to the stub.
        return handler()->arrivedSince(mark) ? -1 : yes ? 1 : 0;
    }

    // deselect (removing 0) and remove (removing 1): the working file goes
    // with the version, after the contents were sent up for a deselect.
    static int drop(SystemVersion_proxy &self, FileVersion const &version, int removing) {
        int const message = removing ? CLM_MSG_CANNOT_REMOVE : CLM_MSG_CANNOT_DESELECT;
        if (refuseNilHandle(version.isNil(), "version")) return -1;
        unsigned const mark = handler()->count();
        int route = external(version);
        // A remove takes the local steps whatever the system version's status; a deselect does so
        // only when it is working.
        if (route == 1 && !removing) route = working(self);
        if (route == -1 || handler()->arrivedSince(mark)) return failedIn(message, version, self);
        if (route == 0) return removing ? stubRemove(self, version) : self.deselectStub(version);
        ConfigVersion const context = self.currentContext();
        LocalFile local;
        if (handler()->arrivedSince(mark) || localFile(version, context, !context.isNil(), local) == -1)
            return failedIn(message, version, self);
        if (local.version.isNil()) return removing ? stubRemove(self, version) : self.deselectStub(version);
        if (!removing && local.exists) {
            Version::Status const sourceStatus = local.version._proxy()->status();
            if (handler()->arrivedSince(mark)) return failedIn(message, version, self);
            // A failed upload ends the deselect here, before the server is asked and while the
            // working file is still on disk.
            if (sourceStatus == Version::WORKING && local.version->uploadWorkingContents() == -1)
                return failedIn(message, version, self);
        }
        FileVersion const source(local.version._proxy());
        int const answer = removing ? stubRemove(self, source) : self.deselectStub(source);
        if (answer == -1) return -1;
        // Reached only once the server has accepted, so a refused call leaves the file. It is made
        // writable first so that a read-only file can be deleted too; a failure here gives -1
        // although the version is already gone from the system version.
        if (local.exists && (makeWritable(local.path) == -1 || removeFile(local.path, 0, 0, 0) == -1))
            return failedIn(message, version, self);
        return 0;
    }
    static int stubRemove(SystemVersion_proxy &self, FileVersion const &version) {
        // Adds the client's message to a failed remove; a failed deselect returns the stub's
        // answer without one.
        if (self.removeStub(version) == -1) return failedIn(CLM_MSG_CANNOT_REMOVE, version, self);
        return 0;
    }
};

// Nothing here refers to this object by name; it is defined for the effect of its construction at
// start-up.
SystemVersionClient theSystemVersionClient;

}  // namespace

String copyFreezeComment() { return Message(MESSAGE, CLM_MSG_COPY_COMMENT).text(); }
String deriveFreezeComment() { return Message(MESSAGE, CLM_MSG_DERIVE_COMMENT).text(); }

// Asks for the status after forcing a reload, whatever the load state was; -1 means that a message
// arrived during the load.
int currentStatus(Version_proxy &version) {
    unsigned const mark = handler()->count();
    version.setLoadState(ORB_proxy::NOT_LOADED);
    Version::Status const status = version.status();
    return handler()->arrivedSince(mark) ? -1 : static_cast<int>(status);
}

void forgetStatus(Version_proxy &version) {
    // Other load states are left as they are. Nothing is read here, so unlike currentStatus() the
    // cost of loading falls on the next access, if there is one.
    if (version.loadState() == ORB_proxy::LOADED) version.setLoadState(ORB_proxy::NOT_LOADED);
}

// Takes the result of the nil test rather than the handle, so one function serves handles of
// different types. The answer is nonzero when refused, which lets callers join several checks with
// || and stop at the first nil argument.
int refuseNilHandle(bool isNil, char const *parameter, int number) {
    if (!isNil) return 0;
    error(number) << parameter;
    return -1;
}
