#include "client/usystemv.h"

#include "client/clientmsgs.h"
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

using versionsteps::WORKING;
using versionsteps::failedSince;
using versionsteps::messageCount;
using versionsteps::working;

namespace {

enum { FROZEN = 2, ARCHIVED = 4 };
enum {
    COPY_COMMENT = 112108,
    DERIVE_COMMENT = 112110,
    CANNOT_COPY = 112127,
    CANNOT_DERIVE = 112133,
    CANNOT_DESELECT = 112134,
    CANNOT_FREEZE = 112140,
    CANNOT_REMOVE = 112148,
    CANNOT_SELECT = 112156,
};

ExceptionHandler *handler() { return ExceptionHandler::instance(); }
Message &error(int number) { return handler()->raise(ERROR, number); }
int statusOf(Version_proxy &version) { return static_cast<int>(version.status()); }
bool keptContents(int status) { return status == FROZEN || status == ARCHIVED; }

// The file version's File is external; a load that fails counts as not.
bool isExternal(FileVersion const &version) {
    File const file = version->file();
    return !file.isNil() && file->isExternal() == 1;
}

// The working file of an external file version in a context, taken before
// the stub call. `has` is 0 when the version has no working file there (no
// context, or the "no working file" answer), which is never touched.
struct LocalFile {
    ExternalFileVersion version;
    PathName path;
    int has = 0;
    int exists = 0;
    int ownerWrite = 0;
};

// 0, or -1 when the place or the file's status could not be read.
int localFile(FileVersion const &version, ConfigVersion const &context, int withContext, LocalFile &local) {
    int const mark = messageCount();
    local.version = ExternalFileVersion::_narrow(version._object());
    if (local.version.isNil() || !withContext) return 0;
    local.path = local.version->path(context);
    if (failedSince(mark)) return -1;
    if (!isWorkingFilePath(local.path)) return 0;
    FileStatus const status(local.path);
    if (failedSince(mark) || !status.valid()) return -1;
    local.has = 1;
    local.exists = status.exists();
    local.ownerWrite = status.ownerWrite();
    return 0;
}

class SystemVersionClient : public SystemVersion_client {
public:
    SystemVersionClient() { SystemVersion_proxy::_installClient(this); }
    ~SystemVersionClient() override { SystemVersion_proxy::_installClient(nullptr); }

    Project project(SystemVersion_proxy &self) override { return self.ownerProject(); }

    int copy(SystemVersion_proxy &self, SystemVersion const &other, ConfigVersion const &configTo) override {
        if (refuseNilHandle(other.isNil(), "other")) return -1;
        int const mark = messageCount();
        int const status = statusOf(self);
        if (failedSince(mark)) return copyFailed(other, self);
        if (status != WORKING) return self.copyStub(other, configTo);
        ConfigVersion const context = self.currentContext();
        if (failedSince(mark)) return copyFailed(other, self);
        String const comment = copyFreezeComment();
        ORB_Sequence<FileVersion> frozen(0);
        ORB_Sequence<FileVersion> const theirs = other->localFileVersions();
        // A listing that failed is not "nothing to freeze".
        if (failedSince(mark)) return copyFailed(other, self);
        for (int i = 0; i < theirs.length(); ++i) {
            if (theirs[i].isNil()) continue;
            int const at = messageCount();
            File const file = theirs[i]->file();
            FileVersion const mine = file.isNil() ? FileVersion() : self.findFileVersion(file);
            if (failedSince(at)) return rollBackCopy(other, self, context, frozen);
            if (mine.isNil()) continue;
            int const mineStatus = statusOf(*mine._proxy());
            if (failedSince(at)) return rollBackCopy(other, self, context, frozen);
            if (mineStatus != WORKING) continue;
            if (freezeCollected(mine, comment, frozen) == -1) return rollBackCopy(other, self, context, frozen);
            forgetStatus(*mine._proxy());
        }
        if (self.copyStub(other, configTo) == -1) {
            unfreezeExternalsIn(context, frozen);
            return -1;
        }
        return 0;
    }

    int freeze(SystemVersion_proxy &self, String const &comments) override {
        int const mark = messageCount();
        int const status = statusOf(self);
        if (failedSince(mark)) return failed(CANNOT_FREEZE, self.objectName());
        if (status != WORKING) return self.freezeStub(comments);
        ConfigVersion const context = self.currentContext();
        if (failedSince(mark)) return failed(CANNOT_FREEZE, self.objectName());
        ORB_Sequence<FileVersion> frozen(0);
        if (systemFreezeWorkingExternals(self, comments, frozen) == -1) {
            unfreezeExternalsIn(context, frozen);
            return failed(CANNOT_FREEZE, self.objectName());
        }
        if (self.freezeStub(comments) == -1) {
            unfreezeExternalsIn(context, frozen);
            return -1;
        }
        forgetStatus(self);
        return 0;
    }

    FileVersion derive(SystemVersion_proxy &self, FileVersion const &version, ConfigVersion const &configVersion) override {
        if (refuseNilHandle(version.isNil(), "version", ORB_MSG_NIL_ARGUMENT) ||
            refuseNilHandle(configVersion.isNil(), "configVersion", ORB_MSG_NIL_ARGUMENT))
            return FileVersion();
        int const mark = messageCount();
        int route = external(version);
        if (route == 1) route = working(self);
        if (route == -1 || failedSince(mark)) return deriveFailed(version);
        if (route == 0) return self.deriveStub(version, configVersion);
        ConfigVersion const context = self.currentContext();
        LocalFile local;
        if (failedSince(mark) || localFile(version, context, !context.isNil(), local) == -1)
            return deriveFailed(version);
        if (local.version.isNil()) return self.deriveStub(version, configVersion);
        int const sourceStatus = statusOf(*local.version._proxy());
        if (failedSince(mark)) return deriveFailed(version);
        if (local.exists && sourceStatus == WORKING && local.version->uploadWorkingContents() == -1)
            return deriveFailed(version);
        FileVersion const derived = self.deriveStub(FileVersion(local.version._proxy()), configVersion);
        if (derived.isNil()) return FileVersion();
        if (local.exists) {
            int const derivedStatus = currentStatus(*derived._proxy());
            if (derivedStatus == -1) return deriveFailed(version);
            if (derivedStatus == WORKING && makeWritable(local.path) == -1) return deriveFailed(version);
        }
        return derived;
    }

    FileVersion copy(SystemVersion_proxy &self, FileVersion const &version, ConfigVersion const &configVersion) override {
        if (refuseNilHandle(version.isNil(), "version") || refuseNilHandle(configVersion.isNil(), "configVersion"))
            return FileVersion();
        int const mark = messageCount();
        int route = external(version);
        if (route == 1) route = working(self);
        if (route == -1 || failedSince(mark)) return copyFailed(version, self), FileVersion();
        if (route == 0) return self.copyStub(version, configVersion);
        ExternalFileVersion const source = ExternalFileVersion::_narrow(version._object());
        if (source.isNil()) return self.copyStub(version, configVersion);
        int const sourceStatus = statusOf(*source._proxy());
        if (failedSince(mark)) return copyFailed(version, self), FileVersion();
        // The source's place is known before anything is sent, whatever its
        // status: a copy that lands there (a new version of the same file)
        // writes nothing. A working source's contents are its working file,
        // in its own context; without one there is nothing to carry over
        // and the copy is not made. A frozen or archived source's contents
        // come from the server, and its place is the one it has in the
        // copy's context (it has no context of its own).
        PathName const from = source->path(keptContents(sourceStatus) ? configVersion : ConfigVersion());
        if (failedSince(mark)) return copyFailed(version, self), FileVersion();
        if (!keptContents(sourceStatus) && !isWorkingFilePath(from)) {
            error(CLM_MSG_NO_WORKING_FILE) << version->objectName();
            return copyFailed(version, self), FileVersion();
        }
        FileVersion const answer = self.copyStub(FileVersion(source._proxy()), configVersion);
        if (answer.isNil()) return FileVersion();
        // From here on the server holds the copy: every failure says so.
        ExternalFileVersion const copied = ExternalFileVersion::_narrow(answer._object());
        if (copied.isNil()) return copyFailed(version, self), FileVersion();
        if (copied._proxy() == source._proxy()) return answer;
        int const at = messageCount();
        PathName const to = copied->path(configVersion);
        if (failedSince(at)) return copyFailed(version, self), FileVersion();
        if (!isWorkingFilePath(to)) {
            error(CLM_MSG_NO_WORKING_FILE) << copied->objectName();
            return copyFailed(version, self), FileVersion();
        }
        if (isWorkingFilePath(from) && sameIgnoringCase(from.fullPath(), to.fullPath())) return answer;
        // A writable file in the copy's place is another version's working
        // file, whose contents may have reached no server: never replaced.
        FileStatus const target(to);
        if (failedSince(at) || !target.valid()) return copyFailed(version, self), FileVersion();
        if (target.exists() && target.ownerWrite()) {
            error(CLM_MSG_WORKING_FILE_KEPT) << to.fullPath() << copied->objectName();
            return copyFailed(version, self), FileVersion();
        }
        if (ensureFileDirectory(to) == -1) return copyFailed(version, self), FileVersion();
        int const moved = keptContents(sourceStatus) ? source->downLoad(to, transferMode(source), "w")
                                                     : copyInPlace(from, to, false);
        if (moved == -1) return copyFailed(version, self), FileVersion();
        return answer;
    }

    int select(SystemVersion_proxy &self, FileVersion const &version, LinkObject::LinkStatus status) override {
        if (refuseNilHandle(version.isNil(), "version")) return -1;
        int const mark = messageCount();
        int route = external(version);
        if (route == 1) route = working(self);
        if (route == -1 || failedSince(mark)) return failedIn(CANNOT_SELECT, version, self);
        if (route == 0) return self.selectStub(version, status);
        File const file = version->file();
        FileVersion const held = file.isNil() ? FileVersion() : self.findFileVersion(file);
        if (failedSince(mark)) return failedIn(CANNOT_SELECT, version, self);
        if (!held.isNil()) {
            int const heldStatus = statusOf(*held._proxy());
            if (failedSince(mark)) return failedIn(CANNOT_SELECT, version, self);
            if (heldStatus == WORKING) {
                if (held->freeze(copyFreezeComment()) == -1) return failedIn(CANNOT_SELECT, version, self);
                forgetStatus(*held._proxy());
            }
        }
        // The selection lands in this system version's own place: the
        // client's selected version may be another one.
        ConfigVersion const context = self.currentContext();
        LocalFile local;
        if (failedSince(mark) || localFile(version, context, !context.isNil(), local) == -1)
            return failedIn(CANNOT_SELECT, version, self);
        if (local.version.isNil()) return self.selectStub(version, status);
        if (self.selectStub(FileVersion(local.version._proxy()), status) == -1) return -1;
        if (!local.has) return 0;
        if (ensureFileDirectory(local.path) == -1) return failedIn(CANNOT_SELECT, version, self);
        if (local.exists && !local.ownerWrite && makeWritable(local.path) == -1)
            return failedIn(CANNOT_SELECT, version, self);
        if (local.version->downLoad(local.path, transferMode(local.version), "w") == -1)
            return failedIn(CANNOT_SELECT, version, self);
        int const selectedStatus = currentStatus(*local.version._proxy());
        if (selectedStatus == -1) return failedIn(CANNOT_SELECT, version, self);
        if (keptContents(selectedStatus) && makeReadOnly(local.path) == -1)
            return failedIn(CANNOT_SELECT, version, self);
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
        error(CANNOT_DERIVE) << version->objectName();
        return FileVersion();
    }
    template <class H>
    static int copyFailed(H const &source, SystemVersion_proxy &self) {
        error(CANNOT_COPY) << source->objectName() << self.objectName();
        return -1;
    }
    static int rollBackCopy(SystemVersion const &other, SystemVersion_proxy &self, ConfigVersion const &context,
                            ORB_Sequence<FileVersion> const &frozen) {
        copyFailed(other, self);
        unfreezeExternalsIn(context, frozen);
        return -1;
    }
    // 1 when the version's File is external, 0 when not, -1 when it could
    // not be read.
    static int external(FileVersion const &version) {
        int const mark = messageCount();
        bool const yes = isExternal(version);
        return failedSince(mark) ? -1 : yes ? 1 : 0;
    }

    // deselect (removing 0) and remove (removing 1): the working file goes
    // with the version, after the contents were sent up for a deselect.
    static int drop(SystemVersion_proxy &self, FileVersion const &version, int removing) {
        int const message = removing ? CANNOT_REMOVE : CANNOT_DESELECT;
        if (refuseNilHandle(version.isNil(), "version")) return -1;
        int const mark = messageCount();
        int route = external(version);
        if (route == 1 && !removing) route = working(self);
        if (route == -1 || failedSince(mark)) return failedIn(message, version, self);
        if (route == 0) return removing ? stubRemove(self, version) : self.deselectStub(version);
        ConfigVersion const context = self.currentContext();
        LocalFile local;
        if (failedSince(mark) || localFile(version, context, !context.isNil(), local) == -1)
            return failedIn(message, version, self);
        if (local.version.isNil()) return removing ? stubRemove(self, version) : self.deselectStub(version);
        if (!removing && local.exists) {
            int const sourceStatus = statusOf(*local.version._proxy());
            if (failedSince(mark)) return failedIn(message, version, self);
            if (sourceStatus == WORKING && local.version->uploadWorkingContents() == -1)
                return failedIn(message, version, self);
        }
        FileVersion const source(local.version._proxy());
        int const answer = removing ? stubRemove(self, source) : self.deselectStub(source);
        if (answer == -1) return -1;
        if (local.exists && (makeWritable(local.path) == -1 || removeFile(local.path, 0, 0, 0) == -1))
            return failedIn(message, version, self);
        return 0;
    }
    static int stubRemove(SystemVersion_proxy &self, FileVersion const &version) {
        if (self.removeStub(version) == -1) return failedIn(CANNOT_REMOVE, version, self);
        return 0;
    }
};

SystemVersionClient theClient;

}  // namespace

String copyFreezeComment() { return Message(MESSAGE, COPY_COMMENT).text(); }
String deriveFreezeComment() { return Message(MESSAGE, DERIVE_COMMENT).text(); }

int currentStatus(Version_proxy &version) {
    int const mark = messageCount();
    version.setLoadState(ORB_proxy::NOT_LOADED);
    int const status = statusOf(version);
    return failedSince(mark) ? -1 : status;
}

void forgetStatus(Version_proxy &version) {
    if (version.loadState() == ORB_proxy::LOADED) version.setLoadState(ORB_proxy::NOT_LOADED);
}

int refuseNilHandle(bool isNil, char const *parameter, int number) {
    if (!isNil) return 0;
    error(number) << parameter;
    return -1;
}
