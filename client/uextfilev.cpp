/*
 * Keeps the file on disk in step with the state that the server holds for an external file
 * version. The place of the file comes from path, which joins the directory of the selected system
 * version with a property of the version or a default name. The other operations that use that
 * place find it first, then look at the file, and then order their file steps around the remote
 * stub so that a failure leaves as little as possible half done. Path reports a failure through
 * messages and an empty result, so callers take a mark before it and check both. An empty path
 * without a message means that there is no working file.
 */
#include "client/uextfilev.h"

#include "client/clientcont.h"
#include "client/clientmsgs.h"
#include "client/common.h"
#include "client/ldirs.h"
#include "client/tempcopy.h"
#include "client/versionsteps.h"
#include "model/model.h"
#include "base/exchandler.h"
#include "base/filestat.h"
#include "base/filesys.h"
#include "base/message.h"
#include "base/string.h"
#include "base/tempname.h"
#include "orb/orbmsgs.h"
#include "platform/files.h"

#include <cerrno>

using client::handler;
using client::markCount;
using client::textOf;
using versionsteps::keptContents;

namespace {

Message &error(int number) { return handler()->raise(ERROR, number); }

// The text after the last separator; the whole text without one.
String afterLastSeparator(String const &text) {
    int last = -1;
    for (unsigned int i = 0; i < text.length(); ++i)
        if (text[i] == '\\' || text[i] == '/') last = static_cast<int>(i);
    return String(text.chars() + last + 1);
}

class ExternalFileVersionClient : public client::Installed<ExternalFileVersion_proxy, ExternalFileVersion_client> {
public:

    int freeze(ExternalFileVersion_proxy &self, String const &comments) override {
        if (self.status() != Version::WORKING) {
            error(CLM_MSG_NOT_WORKING) << self.objectName();
            error(CLM_MSG_CANNOT_FREEZE) << self.objectName();
            return -1;
        }
        unsigned const at = markCount();
        PathName const file = self.path(self.currentContext());
        // A message means that the place could not be found; an empty path without one means that
        // there is no working file. refuse tells the two apart when it reports.
        if (handler()->arrivedSince(at) || !isWorkingFilePath(file))
            return refuse(self, file, at, CLM_MSG_CANNOT_FREEZE);
        FileStatus const status(file);
        if (handler()->arrivedSince(at) || !status.valid()) return failed(self, CLM_MSG_CANNOT_FREEZE);
        // The contents go up while the version is still working, since uploadWorkingContents
        // refuses any other status. Without a file on disk the version is frozen with what the
        // server already has.
        if (status.exists() && self.uploadWorkingContents() == -1) return failed(self, CLM_MSG_CANNOT_FREEZE);
        if (self.freezeStub(comments) == -1) return -1;
        // Done after the stub, so a refused freeze leaves the file writable. The touch gives the
        // file a time after the freeze, which refreshFile later compares with the version's change
        // time; it has to come before the file is made read-only. A failure here returns -1
        // although the server has frozen the version, a case that freezeCollected looks for.
        if (status.exists() && (touchFile(file) == -1 || makeReadOnly(file) == -1))
            return failed(self, CLM_MSG_CANNOT_FREEZE);
        return 0;
    }

    int unfreeze(ExternalFileVersion_proxy &self) override {
        ClientContext *context = ClientContext::instance();
        // Without a client context an empty one is passed on. Since the version must be frozen,
        // path then looks for the client context itself and reports that there is none.
        return self.unfreeze(context ? context->configVersion() : ConfigVersion());
    }

    int unfreeze(ExternalFileVersion_proxy &self, ConfigVersion const &context) override {
        if (self.status() != Version::FROZEN) {
            error(CLM_MSG_NOT_FROZEN) << self.objectName();
            error(CLM_MSG_CANNOT_UNFREEZE) << self.objectName();
            return -1;
        }
        // A version with something pending is refused before the file or the server is touched.
        if (self.pending() != 0) {
            error(CLM_MSG_FILE_IN_USE);
            error(CLM_MSG_CANNOT_UNFREEZE) << self.objectName();
            return -1;
        }
        unsigned const at = markCount();
        PathName const file = self.path(context);
        if (handler()->arrivedSince(at) || !isWorkingFilePath(file))
            return refuse(self, file, at, CLM_MSG_CANNOT_UNFREEZE);
        FileStatus const status(file);
        if (handler()->arrivedSince(at) || !status.valid()) return failed(self, CLM_MSG_CANNOT_UNFREEZE);
        if (ensureFileDirectory(file) == -1) return failed(self, CLM_MSG_CANNOT_UNFREEZE);
        // An existing file keeps its contents and is just made writable; the server's contents are
        // fetched only when there is no file.
        if (!status.exists()) {
            if (self.downLoad(file, transferMode(ExternalFileVersion(&self)), "w") == -1)
                return failed(self, CLM_MSG_CANNOT_UNFREEZE);
        } else if (makeWritable(file) == -1) {
            return failed(self, CLM_MSG_CANNOT_UNFREEZE);
        }
        // The server is told last, so the version does not become working before its file is in
        // place.
        return self.unfreezeStub() == -1 ? -1 : 0;
    }

    int copy(ExternalFileVersion_proxy &self, FileVersion const &other) override {
        if (other.isNil()) {
            error(ORB_MSG_NIL_ARGUMENT) << "other";
            return -1;
        }
        File const otherFile = other->file();
        // Short-circuit order: a nil File is refused before isExternal could be asked of it.
        if (otherFile.isNil() || !otherFile->isExternal()) {
            error(CLM_MSG_NOT_EXTERNAL) << other->objectName() << self.objectName();
            return -1;
        }
        if (self.status() != Version::WORKING) {
            error(CLM_MSG_NOT_WORKING) << self.objectName();
            return -1;
        }
        // This one mark serves the whole copy, so a message from any step after it counts as a
        // failure at the next check.
        unsigned const at = markCount();
        ExternalFileVersion const source = ExternalFileVersion::_narrow(other._object());
        if (source.isNil()) {
            // An external File whose version is of another class has no
            // contents this operation could move.
            error(CLM_MSG_NOT_EXTERNAL) << other->objectName() << self.objectName();
            return -1;
        }
        // Read once here, because each failure message below names the source.
        String const sourceText = source->objectName();
        PathName const file = self.path(self.currentContext());
        if (handler()->arrivedSince(at) || !isWorkingFilePath(file)) {
            if (!handler()->arrivedSince(at)) error(CLM_MSG_NO_WORKING_FILE) << self.objectName();
            return copyFailed(self, sourceText);
        }
        FileStatus const status(file);
        if (handler()->arrivedSince(at) || !status.valid()) return copyFailed(self, sourceText);
        if (ensureFileDirectory(file) == -1) return copyFailed(self, sourceText);
        // copyStub can replace the property that decides where this version's file lies, so its
        // value is saved now and written back right after the copy.
        PropertyValue const kept = self.findProperty(fileSystemPathProperty());
        // Without the value it had, the version would move to wherever the
        // repository's copy puts it: fail before anything changes.
        if (handler()->arrivedSince(at)) return copyFailed(self, sourceText);
        String const keptText = kept.isNil() ? String() : kept->value();
        if (handler()->arrivedSince(at)) return copyFailed(self, sourceText);
        if (self.copyStub(FileVersion(source._proxy())) == -1) return -1;
        // When the version had no such property, nothing is written back.
        if (!kept.isNil() && self.setProperty(fileSystemPathProperty(), keptText) == -1)
            return copyFailed(self, sourceText);
        int activated = 0;
        // An inactive source is activated before its contents are read, and the flag has it
        // deactivated again at the end. One that was already active is left as it was found.
        if (source._proxy()->status() == Version::INACTIVE) {
            if (source->activate() == -1) return copyFailed(self, sourceText);
            activated = 1;
        }
        // Read again, because the activation above may have changed it.
        Version::Status const sourceStatus = source._proxy()->status();
        // A source whose contents are kept in the repository is downloaded. For any other, the
        // current contents are in its own working file, found through the source's own context,
        // and are copied from disk to disk.
        if (keptContents(sourceStatus)) {
            // The earlier file may be read-only, so it is made writable before it is overwritten.
            if (status.exists() && makeWritable(file) == -1) return copyFailed(self, sourceText);
            if (source->downLoad(file, transferMode(source), "w") == -1) return copyFailed(self, sourceText);
        } else {
            ConfigVersion const sourceContext = source->currentContext();
            if (handler()->arrivedSince(at)) return copyFailed(self, sourceText);
            if (status.exists() && makeWritable(file) == -1) return copyFailed(self, sourceText);
            PathName const from = source->path(sourceContext);
            if (handler()->arrivedSince(at) || !isWorkingFilePath(from)) {
                if (!handler()->arrivedSince(at)) error(CLM_MSG_NO_WORKING_FILE) << sourceText;
                return copyFailed(self, sourceText);
            }
            if (copyFileInPlace(from, file, 1) == -1) return copyFailed(self, sourceText);
        }
        if (activated && source->deactivate() == -1) return copyFailed(self, sourceText);
        return 0;
    }

    // Works out the full place of the file in four steps: settle the context, find the system
    // version selected there, take its directory, then apply the version's path property. Failures
    // raise a message and give an empty path; the one silent empty answer after a good load is a
    // working version with no current context. The context comes by value because an empty one is
    // filled in here.
    PathName path(ExternalFileVersion_proxy &self, ConfigVersion context) override {
        if (self.loadState() != ORB_proxy::LOADED) self._ensureLoaded();
        // The failed load is left to speak for itself: no further message is raised here.
        if (self.loadState() != ORB_proxy::LOADED) return PathName();
        unsigned const at = markCount();
        if (context.isNil()) {
            if (self.status() == Version::WORKING) {
                context = self.currentContext();
                if (handler()->arrivedSince(at)) return noPath(self);
                // No message here on purpose of the contract with refuse: an empty path without
                // one is read as "no working file".
                if (context.isNil()) return PathName();
            } else {
                ClientContext *client = ClientContext::instance();
                // A version that is not working has no context of its own to use here, so the
                // client's is taken, provided the client context is at least 3 deep.
                if (!client || client->depth() < 3) {
                    error(CLM_MSG_NO_CONTEXT_CONFIG);
                    return noPath(self);
                }
                context = client->configVersion();
            }
        }
        if (handler()->arrivedSince(at)) return noPath(self);
        System const system = self.system();
        if (handler()->arrivedSince(at) || system.isNil()) return noPath(self);
        SystemVersion const systemVersion = system->selectedVersion(context);
        if (handler()->arrivedSince(at)) return noPath(self);
        // A nil answer without a message means that nothing is selected in this context, so the
        // reason has to be raised here.
        if (systemVersion.isNil()) {
            error(CLM_MSG_NONE_SELECTED) << system->objectName() << textOf(context);
            return noPath(self);
        }
        Location directory = systemVersion->directory(context);
        if (handler()->arrivedSince(at)) return noPath(self);
        String const value = self.getPropertyValue(fileSystemPathProperty());
        if (handler()->arrivedSince(at)) return noPath(self);

        String name;
        // An absolute directory in the property replaces the system version's directory, a
        // relative one is added to it, and "." changes nothing. So "sub/main.c" gives the file
        // main.c in sub below the system version's directory.
        if (!value.isEmpty()) {
            Location const part = PathName(value.chars()).directory();
            String const rest = afterLastSeparator(value);
            if (!part.isRelative()) {
                directory = part;
            } else if (part.text() != ".") {
                // Checked before it is joined, so that a refused part does not get into the
                // directory.
                if (checkRelativePlace(part.text(), self.objectName()) == -1) return noPath(self);
                directory += part;
            }
            name = rest;
        }
        String base, extension;
        // Reached with no property value, or with one that ends in a separator. The name then
        // comes from the File: a base of "main" with type "c" gives "main.c", and an empty type
        // gives no dot.
        if (name.isEmpty()) {
            File const file = self.file();
            if (handler()->arrivedSince(at) || file.isNil()) return noPath(self);
            base = levelDefaultName(file->fileName());
            extension = file->fileType();
            if (handler()->arrivedSince(at)) return noPath(self);
            name = extension.isEmpty() ? base : base + "." + extension;
        } else {
            // Splits at the last dot, so "a.tar.gz" becomes base "a.tar" and extension "gz"; a
            // name without a dot is all base.
            int const dot = name.rindex('.');
            if (dot < 0) {
                base = name;
            } else {
                base = String(name.chars(), static_cast<unsigned int>(dot));
                extension = String(name.chars() + dot + 1);
            }
        }
        // The name is one component ("." and ".." refused), so the place
        // stays inside the directory; ".profile" is an empty base name.
        if (checkPlaceComponent(name, self.objectName()) == -1) return noPath(self);
        return PathName(directory, base, extension);
    }

    int refreshFile(ExternalFileVersion_proxy &self, ConfigVersion context) override {
        // The mark stands before the load, so a load that ends as LOADED but raised messages still
        // counts as a failure at the check below.
        unsigned const at = markCount();
        if (self.loadState() != ORB_proxy::LOADED) self._ensureLoaded();
        if (self.loadState() != ORB_proxy::LOADED) return -1;
        PathName const file = self.path(context);
        if (handler()->arrivedSince(at) || !isWorkingFilePath(file))
            return refuse(self, file, at, CLM_MSG_CANNOT_REFRESH);
        if (ensureFileDirectory(file) == -1) return failed(self, CLM_MSG_CANNOT_REFRESH);
        FileStatus const status(file);
        if (handler()->arrivedSince(at) || !status.valid()) return failed(self, CLM_MSG_CANNOT_REFRESH);
        Version::Status const state = self.status();
        bool const kept = keptContents(state);
        if (status.exists()) {
            // An existing file of a version whose contents are not kept may hold work that is not
            // on the server yet, so it is not overwritten.
            if (!kept) return 0;
            // Equal seconds count as up to date: a version changed at 100 with a file modified at
            // 100 is left alone, one changed at 101 is downloaded again.
            if (self.changed().seconds() <= status.modified().seconds()) return 0;
            // Files of kept versions are normally left read-only, by freeze or by the last line of
            // an earlier refresh, so write access is restored before the download.
            if (!status.ownerWrite() && makeWritable(file) == -1) return failed(self, CLM_MSG_CANNOT_REFRESH);
        }
        if (self.downLoad(file, transferMode(ExternalFileVersion(&self)), "w") == -1)
            return failed(self, CLM_MSG_CANNOT_REFRESH);
        // Only kept versions get a read-only file; a working one has to stay editable.
        if (kept && makeReadOnly(file) == -1) return failed(self, CLM_MSG_CANNOT_REFRESH);
        return 0;
    }

    // Writes a frozen version's contents to a place the caller chooses, outside the scheme of
    // path. The target's directory is not created here and the file is not made read-only.
    int downloadTo(ExternalFileVersion_proxy &self, PathName const &target) override {
        if (self.status() != Version::FROZEN) {
            error(CLM_MSG_NOT_FROZEN) << self.objectName();
            return -1;
        }
        // An empty target fails on the first test, so no transfer is started for it.
        if (!isWorkingFilePath(target) ||
            self.downLoad(target, transferMode(ExternalFileVersion(&self)), "w") == -1) {
            error(CLM_MSG_CANNOT_DOWNLOAD) << self.objectName();
            return -1;
        }
        return 0;
    }

    int uploadWorkingContents(ExternalFileVersion_proxy &self) override {
        if (self.status() != Version::WORKING) {
            error(CLM_MSG_NOT_WORKING) << self.objectName();
            return -1;
        }
        unsigned const at = markCount();
        PathName const file = self.path(self.currentContext());
        if (handler()->arrivedSince(at) || !isWorkingFilePath(file))
            return refuse(self, file, at, CLM_MSG_CANNOT_UPLOAD);
        FileStatus const status(file);
        if (handler()->arrivedSince(at) || !status.valid()) return failed(self, CLM_MSG_CANNOT_UPLOAD);
        // With no file on disk there is nothing to send, and that counts as success.
        if (!status.exists()) return 0;
        // The lock is held just for the transfer and is released on both the failing and the
        // successful way out.
        if (self.lockForWrite("uploading working contents") == -1) return failed(self, CLM_MSG_CANNOT_UPLOAD);
        if (self.upLoad(file, transferMode(ExternalFileVersion(&self)), "r") == -1) {
            failed(self, CLM_MSG_CANNOT_UPLOAD);
            self.unlock();
            return -1;
        }
        self.unlock();
        return 0;
    }

    int destroy(ExternalFileVersion_proxy &self) override {
        // Destroying a version that is already deleted succeeds, so a repeated call does no harm.
        if (self.loadState() == ORB_proxy::DELETED) return 0;
        if (self.loadState() != ORB_proxy::LOADED) self._ensureLoaded();
        if (self.loadState() != ORB_proxy::LOADED) return -1;
        unsigned const at = markCount();
        // The place has to be found before the stub runs, because path reads the version's status,
        // system and properties, which need a version that still exists.
        PathName const file = self.path(self.currentContext());
        if (handler()->arrivedSince(at)) return failed(self, CLM_MSG_CANNOT_DESTROY);
        // Destroying needs no file: without one in the context only the
        // version goes.
        if (!isWorkingFilePath(file)) return self.destroyStub() == -1 ? -1 : 0;
        FileStatus const status(file);
        if (!status.valid()) return failed(self, CLM_MSG_CANNOT_DESTROY);
        // The server goes first: when it refuses, the file on disk is untouched.
        if (self.destroyStub() == -1) return -1;
        // The file may be read-only from a freeze, hence the step before the removal. A -1 from
        // here means that the version is gone and only its file is left over.
        if (status.exists() && (makeWritable(file) == -1 || removeFile(file, 0, 0, 0) == -1))
            return failed(self, CLM_MSG_CANNOT_DESTROY);
        return 0;
    }

private:
    // Raises the closing message that names the operation, on top of whatever more exact message
    // came before it.
    static int failed(ExternalFileVersion_proxy &self, int number) {
        error(number) << self.objectName();
        return -1;
    }
    // A place that failed, or the "no working file" answer, which must
    // never be taken for a file.
    static int refuse(ExternalFileVersion_proxy &self, PathName const &file, unsigned at, int number) {
        // The extra message is added only when path was silent, since otherwise the real reason is
        // already on the handler.
        if (!handler()->arrivedSince(at) && !isWorkingFilePath(file))
            error(CLM_MSG_NO_WORKING_FILE) << self.objectName();
        return failed(self, number);
    }
    static int copyFailed(ExternalFileVersion_proxy &self, String const &sourceText) {
        error(CLM_MSG_CANNOT_COPY) << sourceText << self.objectName();
        return -1;
    }
    // Adds the version's name to a failure found in path and gives the empty path that callers
    // test for.
    static PathName noPath(ExternalFileVersion_proxy &self) {
        error(CLM_MSG_NO_DIRECTORY) << self.objectName();
        return PathName();
    }
};

ExternalFileVersionClient theExternalFileVersionClient;

}  // namespace

// Answers 1 for a File of kind 4 and 0 for other kinds, a nil version or a nil File. Kind 3, which
// File's isExternal also accepts, therefore gives 0.
int transferMode(ExternalFileVersion const &version) {
    if (version.isNil()) return 0;
    File const file = version->file();
    return !file.isNil() && static_cast<int>(file->fileKind()) == 4 ? 1 : 0;
}

// A directory whose status cannot be read is a failure and not a reason to create it; a missing
// one is created with its path.
int ensureFileDirectory(PathName const &file) {
    FileStatus const dir(file.directory());
    if (!dir.valid()) return -1;
    return dir.exists() ? 0 : makeDirectoryPath(file.directory());
}

// One of the two parts is enough: ".profile" has an empty base name and the extension "profile",
// and still counts as a file.
int isWorkingFilePath(PathName const &path) {
    return path.baseName().isEmpty() && path.extension().isEmpty() ? 0 : 1;
}
