// The client context's customization files: found at the context's levels in
// the repository, or else in the installation's folders, and copied to a
// local path or read into a text.

#include "client/clientcont.h"

#include "base/exchandler.h"
#include "base/filesys.h"
#include "base/tempname.h"
#include "client/clientmsgs.h"
#include "client/tempcopy.h"
#include "client/levelpath.h"
#include "environ/vypath.h"
#include "model/model.h"

#include <cstring>
#include <memory>

namespace {

// The installation's file of the location's kind, or null (115021 raised)
// for a location that names no kind.
std::unique_ptr<Vy_PathName> installationFile(String const &location, String const &name, String const &type) {
    char const *loc = location;
    std::unique_ptr<Vy_PathName> path;
    if (std::strcmp(loc, "bin") == 0)
        path.reset(new Vy_BinName(name, type));
    else if (std::strcmp(loc, "bitmaps") == 0)
        path.reset(new Vy_BmName(name, type));
    else if (std::strcmp(loc, "etc") == 0)
        path.reset(new Vy_EtcName(name, type));
    else if (std::strcmp(loc, "reports") == 0)
        path.reset(new Vy_RepName(name, type));
    else if (std::strcmp(loc, "tcl") == 0)
        path.reset(new Vy_TclName(name, type));
    else if (std::strcmp(loc, "templates") == 0)
        path.reset(new Vy_TplName(name, type));
    else
        ExceptionHandler::instance()->raise(ERROR, CC_MSG_BAD_CUSTOM_LOCATION) << location << name << type;
    return path;
}

// Customization files are read into memory whole: a server's file may be
// no longer than the text reader takes (base/filesys.h), far above any
// real one, so that an endless one neither fills the disk nor the memory.
long const CUSTOM_FILE_LIMIT = TEXT_FILE_LIMIT;

int download(CustomFileVersion const &version, String const &name, String const &type, PathName const &target) {
    if (version->downLoad(target, 0, "w", CUSTOM_FILE_LIMIT) == -1) {
        ExceptionHandler::instance()->raise(ERROR, CC_MSG_CANNOT_READ_CUSTOM) << name << type;
        return -1;
    }
    return 0;
}

// The file through the copying form into a temporary file, then into the
// text.
template <class Copy>
int readThroughTemp(String const &name, String const &type, String &text, Copy copy) {
    return withTempFile([&](PathName const &temp) {
        if (copy(temp) != 0) return -1;
        if (readTextFile(temp, text) == -1) {
            ExceptionHandler::instance()->raise(ERROR, CC_MSG_CANNOT_READ_CUSTOM) << name << type;
            return -1;
        }
        return 0;
    });
}

}  // namespace

CustomLevelVersion ClientContext::customLevelVersion(int level) const {
    switch (level) {
    case LevelPath::PROJECT:
        return project()._proxy();
    case LevelPath::CONFIG_VERSION:
        return configVersion()._proxy();
    case LevelPath::PHASE_VERSION:
        return phaseVersion()._proxy();
    case LevelPath::SYSTEM_VERSION:
        return systemVersion()._proxy();
    default:
        return CustomLevelVersion();
    }
}

CustomFileVersion ClientContext::searchCustomFileVersion(String const &name, String const &type) {
    // A level whose change was refused keeps its depth with an empty
    // handle: there is nothing to search there.
    if (customLevelVersion(depth() > LevelPath::SYSTEM_VERSION ? LevelPath::SYSTEM_VERSION : depth()).isNil())
        return CustomFileVersion();
    switch (depth()) {
    case 2:
        return project()->searchCustomFileVersion(name, type);
    case 3:
        return configVersion()->searchCustomFileVersion(name, type);
    case 4:
        return phaseVersion()->searchCustomFileVersion(name, type, configVersion());
    case 5:
    case 6:
        return systemVersion()->searchCustomFileVersion(name, type, configVersion());
    default:
        return CustomFileVersion();
    }
}

int ClientContext::readCustomFile(int level, String const &name, String const &type, String const &location,
                                  PathName const &target) {
    if (level < LevelPath::PROJECT) {
        std::unique_ptr<Vy_PathName> path = installationFile(location, name, type);
        if (path == nullptr || !path->found())
            return -1;
        if (copyFile(*path, target) == -1) {
            ExceptionHandler::instance()->raise(ERROR, CC_MSG_CANNOT_READ_CUSTOM) << name << type;
            return -1;
        }
        return 0;
    }
    CustomLevelVersion holder = customLevelVersion(level);
    if (holder.isNil())
        return -1;
    CustomFileVersion version = holder->findCustomFileVersion(name, type);
    if (version.isNil())
        return -1;
    return download(version, name, type, target);
}

int ClientContext::readCustomFile(String const &name, String const &type, String const &location,
                                  PathName const &target) {
    CustomFileVersion version = searchCustomFileVersion(name, type);
    if (!version.isNil())
        return download(version, name, type, target);
    if (readCustomFile(0, name, type, location, target) == 0)
        return 0;
    ExceptionHandler::instance()->raise(ERROR, CC_MSG_NO_CUSTOM_FILE) << name << type;
    return -1;
}

int ClientContext::readCustomFile(String const &name, String const &type, String const &location, String &text) {
    return readThroughTemp(name, type, text,
                           [&](PathName const &temp) { return readCustomFile(name, type, location, temp); });
}

int ClientContext::readCustomFile(int level, String const &name, String const &type, String const &location,
                                  String &text) {
    return readThroughTemp(name, type, text,
                           [&](PathName const &temp) { return readCustomFile(level, name, type, location, temp); });
}

int ClientContext::hasCustomFile(int level, String const &name, String const &type, String const &location) {
    if (level < LevelPath::PROJECT) {
        std::unique_ptr<Vy_PathName> path = installationFile(location, name, type);
        return path != nullptr && path->found() ? 1 : 0;
    }
    CustomLevelVersion holder = customLevelVersion(level);
    if (holder.isNil())
        return 0;
    return holder->findCustomFileVersion(name, type).isNil() ? 0 : 1;
}

int ClientContext::hasCustomFile(String const &name, String const &type, String const &location, int fallBack) {
    if (!searchCustomFileVersion(name, type).isNil())
        return 1;
    return fallBack != 0 && hasCustomFile(0, name, type, location) != 0 ? 1 : 0;
}
