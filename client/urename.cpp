#include "client/urename.h"

#include "client/common.h"
#include "client/clientcont.h"
#include "client/clientmsgs.h"
#include "client/ldirs.h"
#include "client/levelpath.h"
#include "model/base/propval.h"
#include "model/levels/config.h"
#include "model/levels/configv.h"
#include "model/levels/corporate.h"
#include "model/levels/project.h"
#include "base/exchandler.h"
#include "base/filesys.h"
#include "base/message.h"
#include "base/pathname.h"
#include "base/string.h"
#include "base/versionnum.h"

#include <cstring>
#include <memory>

using client::handler;

namespace {


void raiseCannotRename(String const &objectText, String const &newName) {
    handler()->raise(ERROR, CLM_MSG_CANNOT_RENAME) << objectText << newName;
}

}  // namespace

int checkNameComponent(String const &name, String const &objectText) {
    if (std::strlen(name.chars()) != name.length()) {
        handler()->raise(ERROR, CLM_MSG_UNSAFE_PLACE) << name << objectText;
        return -1;
    }
    return checkPlaceComponent(name, objectText);
}

namespace {

// A name that would not make a directory of its own below the parent is
// refused, 112280 then 112266.
int refuseNames(String const &oldName, String const &newName, String const &objectText) {
    for (String const *name : {&oldName, &newName}) {
        if (checkNameComponent(*name, objectText) == 0)
            continue;
        raiseCannotRename(objectText, newName);
        return -1;
    }
    return 0;
}

// The context takes up the new name by reading its objects again by
// identity; 0, or -1 with 112266 after the context's messages.
int resetContext(int fromDepth, String const &objectText, String const &newName) {
    ClientContext *context = ClientContext::instance();
    if (context == nullptr || context->depth() < fromDepth)
        return 0;
    std::unique_ptr<LevelPath> ids(context->levelIdPath());
    if (ids && context->setLevelIdPath(*ids) != -1)
        return 0;
    raiseCannotRename(objectText, newName);
    return -1;
}

// The value text of "fileSystemPath", empty when there is none; a failed
// read shows only as new messages on the handler.
String fileSystemPath(PropertyObject_proxy &object) {
    PropertyValue value = object.findProperty(fileSystemPathProperty());
    if (value.isNil())
        return String();
    return value->value();
}

// Printed at once, not collected: the user sees each move as it happens.
void reportMove(Location const &from, Location const &to) {
    Message &notice = Message::message(CLM_MSG_MOVING_DIRECTORY);
    notice << from.text() << to.text();
    notice.report();
}

Location below(Location const &parent, String const &name) {
    Location dir(parent);
    dir += Location(levelDefaultName(name).chars());
    return dir;
}

// The reads of the old name and the object's text since `before`, the
// names' checks, then the remote rename: -1 when any of them failed.
template <class Proxy>
int renameOnServer(Proxy &self, unsigned before, String const &oldName, String const &objectText,
                   String const &newName) {
    if (handler()->arrivedSince(before)) {
        raiseCannotRename(objectText, newName);
        return -1;
    }
    if (refuseNames(oldName, newName, objectText) == -1)
        return -1;
    return self.nameStub(newName) == -1 ? -1 : 0;
}

}  // namespace

int renameConfig(Config_proxy &self, String const &newName) {
    unsigned const before = handler()->count();
    String const oldName = self.configName();  // a copy: the reload below replaces it
    String const objectText = self.objectName();
    if (renameOnServer(self, before, oldName, objectText, newName) == -1)
        return -1;
    int result = resetContext(LevelPath::CONFIG_VERSION, objectText, newName);
    unsigned const mark = client::markCount();
    Project project = self.project();
    Location const projectDir = project.isNil() ? Location() : project->directory();
    if (project.isNil() || handler()->arrivedSince(mark)) {
        raiseCannotRename(objectText, newName);
        return -1;
    }
    String const oldBase = levelDefaultName(oldName);
    String const newBase = levelDefaultName(newName);
    if (oldBase == newBase)
        return result;  // the same directories: nothing to move

    ORB_Sequence<ConfigVersion> const versions = self.configVersions();
    for (int i = 0; i < versions.length(); ++i) {
        ConfigVersion version = versions[i];
        if (version.isNil())
            continue;
        if (!fileSystemPath(*version._proxy()).isEmpty())
            continue;
        String const suffix = String("_") + replaceChars(version->number().text(), ".", '_');
        Location const oldDir = below(projectDir, oldBase + suffix);
        Location const newDir = below(projectDir, newBase + suffix);
        if (fileExists(oldDir.text()) != 1)
            continue;  // missing, or a failed test that left its message
        reportMove(oldDir, newDir);
        moveDirectory(oldDir, newDir);  // a failure leaves its messages; the others still move
    }
    if (handler()->arrivedSince(mark)) {
        raiseCannotRename(objectText, newName);
        return -1;
    }
    return result;
}

int renameProject(Project_proxy &self, String const &newName) {
    unsigned const before = handler()->count();
    String const oldName = self.projectName();
    String const objectText = self.objectName();
    if (renameOnServer(self, before, oldName, objectText, newName) == -1)
        return -1;
    int const result = resetContext(LevelPath::PROJECT, objectText, newName);

    // A read that failed is not "no property": the directory may well be
    // placed elsewhere, so nothing is moved on a guess.
    unsigned const readMark = handler()->count();
    String const path = fileSystemPath(self);
    if (handler()->arrivedSince(readMark)) {
        raiseCannotRename(objectText, newName);
        return -1;
    }
    if (!path.isEmpty())
        return result;

    unsigned const mark = client::markCount();
    Corporate corporate = self.corporate();
    Location const corporateDir = corporate.isNil() ? Location() : corporate->directory();
    if (corporate.isNil() || handler()->arrivedSince(mark)) {
        raiseCannotRename(objectText, newName);
        return -1;
    }
    Location const oldDir = below(corporateDir, oldName);
    Location const newDir = below(corporateDir, newName);
    if (oldDir.text() == newDir.text())
        return result;
    int const exists = fileExists(oldDir.text());
    if (exists == 0)
        return result;
    if (exists == -1) {
        raiseCannotRename(objectText, newName);
        return -1;
    }
    reportMove(oldDir, newDir);
    if (moveDirectory(oldDir, newDir) == -1) {
        raiseCannotRename(objectText, newName);
        return -1;
    }
    return result;
}

namespace {

// Config_proxy::name runs here.
class ConfigClient : public client::Installed<Config_proxy, Config_client> {
public:
    int name(Config_proxy &self, String const &newName) override { return renameConfig(self, newName); }
};

ConfigClient theConfigClient;

}  // namespace
