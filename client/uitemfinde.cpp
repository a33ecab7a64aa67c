#include "client/uitemfinde.h"

#include "client/common.h"
#include "client/clientcont.h"
#include "client/clientmsgs.h"
#include "client/ldirs.h"
#include "client/urename.h"
#include "client/levelpath.h"
#include "model/base/item.h"
#include "model/base/itemfinder.h"
#include "model/base/propval.h"
#include "model/levels/configv.h"
#include "model/levels/phase.h"
#include "model/levels/phasev.h"
#include "model/system/diagram.h"
#include "model/system/extfilev.h"
#include "model/system/file.h"
#include "model/system/filev.h"
#include "model/system/system.h"
#include "model/system/systemv.h"
#include "orb/object.h"
#include "base/exchandler.h"
#include "base/filestat.h"
#include "base/filesys.h"
#include "base/pathname.h"
#include "base/string.h"

#include <memory>

using client::handler;
using client::textOf;

namespace {

// Asks for both the system versions and the file versions of an item.
int const DECOMPOSE_SYSTEMS_AND_FILES = 3;

// An item's name; empty for a missing item, which has no place.
String nameOf(Item const &item) { return item.isNil() ? String() : item->itemName(); }
String nameText(Item const &item) { return item.isNil() ? String("?") : item->itemName(); }

// A property that exists with an empty value counts as none.
bool placedElsewhere(PropertyObject_proxy &object) {
    PropertyValue value = object.findProperty(fileSystemPathProperty());
    return !value.isNil() && !value->value().isEmpty();
}

// What the failures of the moves share: 112265 newest, -1.
struct Failure {
    Item const &oldItem;
    Item const &newItem;
    ConfigVersion const &context;
    int raise() const {
        handler()->raise(ERROR, CLM_MSG_CANNOT_RENAME_REFS)
            << textOf(oldItem) << nameText(newItem) << textOf(context);
        return -1;
    }
};

}  // namespace

Item findChangedItem(Item const &item, ORB_Sequence<ItemChange> const &changes) {
    OBID const &id = item._identity();
    for (int i = 0; i < changes.length(); ++i)
        if (changes[i].oldId.compare(id) == 0)
            return Item(changes[i].newId);
    return Item();
}

int moveDecompositionFiles(PhaseVersion const &phaseVersion, Item const &oldItem, Item const &newItem,
                           ConfigVersion const &context) {
    // Any message since the start is a failure, the failed look-up of
    // "fileSystemPath" included: a place is never moved on a guess.
    unsigned const mark = client::markCount();
    Failure const failure{oldItem, newItem, context};
    if (phaseVersion.isNil() || newItem.isNil())
        return 0;  // no phase version, or the server named no new item: nothing to ask about

    String const oldName = nameOf(oldItem);
    String const newName = nameOf(newItem);
    if (handler()->arrivedSince(mark))
        return failure.raise();
    // The default places' own rule (empty, ".", a separator or ".."
    // refused): the old name must not pick the phase version's directory
    // or one outside it, and the new one must make a place at all.
    if (checkNameComponent(oldName, textOf(oldItem)) == -1 || checkNameComponent(newName, textOf(newItem)) == -1)
        return failure.raise();
    String const oldBase = levelDefaultName(oldName);

    ORB_Sequence<String> const fileTypes;
    ORB_Sequence<SystemVersion> systems;
    ORB_Sequence<FileVersion> files;
    if (newItem->getDecompositions(phaseVersion, SystemVersion(),
                                   static_cast<Item::DecompositionFlags>(DECOMPOSE_SYSTEMS_AND_FILES), fileTypes,
                                   systems, files) == -1)
        return failure.raise();

    // Every system version moves from the same old place: the phase
    // version's directory is asked for once, when the first one needs it.
    Location oldDir;
    bool haveOldDir = false;
    for (int i = 0; i < systems.length(); ++i) {
        SystemVersion version = systems[i];
        if (version.isNil() || placedElsewhere(*version._proxy()))
            continue;
        if (!haveOldDir) {
            oldDir = phaseVersion->directory(context);
            if (handler()->arrivedSince(mark))
                return failure.raise();
            oldDir += Location(oldBase.chars());
            haveOldDir = true;
        }
        Location const newDir = version->directory(context);
        if (handler()->arrivedSince(mark))
            return failure.raise();
        FileStatus const status(oldDir);
        if (handler()->arrivedSince(mark))
            return failure.raise();
        if (!status.exists() || oldDir.text() == newDir.text())
            continue;
        if (moveDirectory(oldDir, newDir) == -1)
            return failure.raise();
    }

    for (int i = 0; i < files.length(); ++i) {
        FileVersion version = files[i];
        if (version.isNil())
            continue;
        File file = version->file();
        if (file.isNil() || !file->isExternal())
            continue;
        ExternalFileVersion external = ExternalFileVersion::_narrow(version._object());
        if (external.isNil())
            continue;  // an external file whose version is of another class: no place of its own
        if (placedElsewhere(*external._proxy()))
            continue;
        System system = version->system();
        SystemVersion selected = system.isNil() ? SystemVersion() : system->selectedVersion(context);
        if (handler()->arrivedSince(mark))
            return failure.raise();
        if (selected.isNil())
            continue;
        // The type comes from the server: the old file's name gets the check
        // that the working place's own name gets.
        String const type = file->fileType();
        if (handler()->arrivedSince(mark) ||
            checkNameComponent(type.isEmpty() ? oldBase : oldBase + "." + type, textOf(version)) == -1)
            return failure.raise();
        PathName const oldPath(selected->directory(context), oldBase, type);
        if (handler()->arrivedSince(mark))
            return failure.raise();
        PathName const newPath = external->path(context);
        if (handler()->arrivedSince(mark))
            return failure.raise();
        FileStatus const status(oldPath);
        if (handler()->arrivedSince(mark))
            return failure.raise();
        if (!status.exists() || String(oldPath.fullPath()) == String(newPath.fullPath()))
            continue;
        if (moveFile(oldPath, newPath) == -1)
            return failure.raise();
    }
    return 0;
}

namespace {

int renameReferences(ItemFinder_proxy &self, Item const &ref, String const &newSpacedName, int useOld,
               ConfigVersion const &context, ORB_Sequence<Diagram> const &lockedFiles,
               ORB_Sequence<ItemChange> &changedItems, ORB_Sequence<FileChange> &fileChanges) {
    unsigned const mark = client::markCount();
    auto cannotRename = [&]() {
        handler()->raise(ERROR, CLM_MSG_CANNOT_RENAME_REFS) << textOf(ref) << newSpacedName << textOf(context);
        return -1;
    };

    PhaseVersion phaseVersion;
    if (void *p = self._castTo(typeid(PhaseVersion_proxy))) {
        phaseVersion = static_cast<PhaseVersion_proxy *>(p);
    } else if (void *s = self._castTo(typeid(SystemVersion_proxy))) {
        Phase phase = static_cast<SystemVersion_proxy *>(s)->phase();
        if (!phase.isNil())
            phaseVersion = phase->selectedVersion(context);
    } else if (void *d = self._castTo(typeid(Diagram_proxy))) {
        Phase phase = static_cast<Diagram_proxy *>(d)->phase();
        if (!phase.isNil())
            phaseVersion = phase->selectedVersion(context);
    } else {
        handler()->raise(ERROR, "Could not find phase version of %.")
            << ORB_object(static_cast<ORB_proxy *>(&self)).toString();
        return cannotRename();
    }
    if (handler()->arrivedSince(mark))
        return cannotRename();
    // The names that will pick the places to move, checked before anything
    // is sent: a rename the server made cannot be refused afterwards.
    if (!phaseVersion.isNil() && !ref.isNil()) {
        String const oldName = nameOf(ref);
        if (handler()->arrivedSince(mark) || checkNameComponent(oldName, textOf(ref)) == -1 ||
            checkNameComponent(newSpacedName, textOf(ref)) == -1)
            return cannotRename();
    }

    ClientContext *clientContext = ClientContext::instance();
    int const depth = clientContext == nullptr ? 0 : clientContext->depth();
    if (depth < LevelPath::SYSTEM_VERSION) {
        if (self.renameRefsStub(ref, newSpacedName, useOld, context, lockedFiles, changedItems, fileChanges) == -1)
            return -1;
        // Success with no changed item names no new item: nothing to move.
        Item const newItem = changedItems.length() > 0 ? Item(changedItems[0].newId) : Item();
        return moveDecompositionFiles(phaseVersion, ref, newItem, context);
    }

    std::unique_ptr<LevelPath> const ids(clientContext->levelIdPath());
    SystemVersion const systemVersion = clientContext->systemVersion();
    FileVersion const fileVersion = depth >= LevelPath::FILE_VERSION ? clientContext->fileVersion() : FileVersion();
    SystemType systemType;
    Item systemItem;
    if (!systemVersion.isNil()) {
        System system = systemVersion->system();
        if (!system.isNil()) {
            systemType = system->systemType();
            systemItem = system->item();
        }
    }
    FileType fileType;
    Item fileItem;
    if (!fileVersion.isNil()) {
        File file = fileVersion->file();
        if (!file.isNil()) {
            fileType = file->fileType();
            fileItem = file->item();
        }
    }

    int const answer =
        self.renameRefsStub(ref, newSpacedName, useOld, context, lockedFiles, changedItems, fileChanges);
    if (answer != 0)
        return answer;

    // The look-ups may raise messages; they do not fail the rename, and the
    // noted version stays where nothing is found.
    SystemVersion newSystemVersion = systemVersion;
    bool systemChanged = false;
    Item const newSystemItem = systemItem.isNil() ? Item() : findChangedItem(systemItem, changedItems);
    if (!newSystemItem.isNil()) {
        systemChanged = true;
        PhaseVersion contextPhase = clientContext->phaseVersion();
        if (!contextPhase.isNil()) {
            SystemVersion found = contextPhase->findSystemVersion(newSystemItem, systemType);
            if (!found.isNil())
                newSystemVersion = found;
        }
    }
    FileVersion newFileVersion = fileVersion;
    bool fileChanged = false;
    Item const newFileItem = fileItem.isNil() ? Item() : findChangedItem(fileItem, changedItems);
    if (!newFileItem.isNil()) {
        fileChanged = true;
        if (!newSystemVersion.isNil()) {
            FileVersion found = newSystemVersion->findFileVersion(newFileItem, fileType);
            if (!found.isNil())
                newFileVersion = found;
        }
    }

    // A context that cannot be moved leaves the files to follow the server
    // all the same; the answer is then a failure.
    bool contextFailed = false;
    if ((systemChanged || fileChanged) && ids) {
        LevelPath path(*ids);
        if (systemChanged) {
            path = path.prefix(LevelPath::PHASE_VERSION);
            path += newSystemVersion._object().toString();
        }
        if (fileChanged) {
            path = path.prefix(LevelPath::SYSTEM_VERSION);
            path += newFileVersion._object().toString();
        }
        contextFailed = clientContext->setLevelIdPath(path) == -1;
    }

    Item const newItem = changedItems.length() > 0 ? Item(changedItems[0].newId) : Item();
    int const moved = moveDecompositionFiles(phaseVersion, ref, newItem, context);
    if (moved == 0 && contextFailed)
        return cannotRename();
    return moved;
}

// Both forms of ItemFinder_proxy::renameRefs run here.
class ItemFinderClient : public client::Installed<ItemFinder_proxy, ItemFinder_client> {
public:
    int renameRefs(ItemFinder_proxy &self, Item const &ref, String const &newSpacedName, int useOld,
                   ConfigVersion const &context) override {
        ORB_Sequence<Diagram> const lockedFiles;
        ORB_Sequence<ItemChange> changedItems;
        ORB_Sequence<FileChange> fileChanges;
        return renameReferences(self, ref, newSpacedName, useOld, context, lockedFiles, changedItems, fileChanges);
    }
    int renameRefs(ItemFinder_proxy &self, Item const &ref, String const &newSpacedName, int useOld,
                   ConfigVersion const &context, ORB_Sequence<Diagram> const &lockedFiles,
                   ORB_Sequence<ItemChange> &changedItems, ORB_Sequence<FileChange> &fileChanges) override {
        return renameReferences(self, ref, newSpacedName, useOld, context, lockedFiles, changedItems, fileChanges);
    }
};

ItemFinderClient theItemFinderClient;

}  // namespace
