/*
 * Keeps the process's position in a hierarchy of six levels, corporate down to file version, as
 * one object handle per level plus a path of names, and mirrors it into environment variables. A
 * move first saves the old corporate and project, then changes handles through setLevel or
 * clearLevel, brings levelPath_ in line, updates the roles, and lastly writes the variables and
 * notifies the subscribers. Levels fill from the top down, because each name is looked up in the
 * object above it. Failures are raised at the shared handler and come back as -1 or null.
 */
#include "client/clientcont.h"

#include "client/common.h"
#include "client/clientmsgs.h"
#include "client/vyccenv.h"
#include "model/model.h"
#include "orb/admin.h"
#include "orb/object.h"
#include "environ/ubenv.h"
#include "environ/vyvar.h"
#include "base/exchandler.h"
#include "base/message.h"
#include "base/msgids.h"
#include "base/versionnum.h"

#include <cstring>

using client::handler;
using client::lowered;

namespace {

ClientContext *theContext = nullptr;                     // owned by the process: never deleted
// Optional makers through which a program puts its own derived context or path class in use; null
// means the plain class. theFactory is read only when instance() finds no context, so setting it
// later changes nothing until the context is gone.
ClientContext *(*theFactory)() = nullptr;
LevelPath *(*thePathFactory)(String const &) = nullptr;


// Raises an ERROR and hands back its message, so that the caller can stream the arguments into it
// with <<.
Message &fail(int number) { return handler()->raise(ERROR, number); }

// An object's identity text; the nil identity's for an empty handle.
String identityText(ORB_object const &object) { return object.toString(); }

// The texts a message names an object's parts by; "?" where the object or
// the part is missing, so that a half-filled image never costs a crash.
template <class H>
bool present(H const &handle) {
    return !handle.isNil();
}

String configName(Config const &config) { return present(config) ? config->configName() : String("?"); }
String phaseName(Phase const &phase) { return present(phase) ? phase->phaseName() : String("?"); }
String phaseType(Phase const &phase) { return present(phase) ? phase->phaseType() : String("?"); }
String systemName(System const &system) { return present(system) ? system->systemName() : String("?"); }
String systemType(System const &system) { return present(system) ? system->systemType() : String("?"); }

}  // namespace

// ---------------------------------------------------------------- subscriber

ClContextSubscriber::~ClContextSubscriber() {
    // Asks current(), not instance(): the end of a subscriber must not create a context and read
    // the environment for it.
    if (ClientContext *context = ClientContext::current())
        context->unsubscribe(this);
}

typeinfo const &ClContextSubscriber::_type() const { return typeid(ClContextSubscriber); }

// The void pointer is made from a pointer of this very class, so it may be cast back to this class
// only; every other type is left to the base class.
void *ClContextSubscriber::_castTo(typeinfo const &type) {
    if (type == typeid(ClContextSubscriber))
        return this;
    return RTTI::_castTo(type);
}

// ---------------------------------------------------------------- singleton

ClientContext::ClientContext() : corporateRoles_(hashString, 2), projectRoles_(hashString, 2) {}

ClientContext::~ClientContext() {
    // A context that setInstance() has already replaced can be deleted without unhooking its
    // successor.
    if (theContext == this)
        theContext = nullptr;
}

typeinfo const &ClientContext::_type() const { return typeid(ClientContext); }

void *ClientContext::_castTo(typeinfo const &type) {
    if (type == typeid(ClientContext))
        return this;
    return RTTI::_castTo(type);
}

// Creates the context on first use. The result of initFromEnvironment() is not looked at: a
// context without a position is returned all the same, and what went wrong stays with the handler.
ClientContext *ClientContext::instance() {
    if (theContext != nullptr)
        return theContext;
    // Stored before anything else runs: reading the position and attaching
    // the environment call instance() again and must meet this object.
    theContext = theFactory != nullptr ? theFactory() : new ClientContext;
    theContext->initFromEnvironment();
    // The environment is replaced only after the position was read, so the assignment also takes
    // over the variables that reading it wrote.
    VyCCEnvironment *environment = new VyCCEnvironment;
    *environment = *VyUBEnvironment::instance();
    // setInstance() returns the environment it displaces, which is deleted here once its contents
    // are copied. attach() follows when the new one is already in place.
    delete VyUBEnvironment::setInstance(environment);
    environment->attach();
    return theContext;
}

// Null until a context exists; unlike instance() it never makes one.
ClientContext *ClientContext::current() { return theContext; }

// Swaps the pointer and nothing else: no variable is written and no subscriber is called. The
// previous context is not deleted, so it is up to the caller. After a null, the next instance()
// builds a new context.
ClientContext *ClientContext::setInstance(ClientContext *context) {
    ClientContext *previous = theContext;
    theContext = context;
    return previous;
}

void ClientContext::setFactory(ClientContext *(*factory)()) { theFactory = factory; }

void ClientContext::setLevelPathFactory(LevelPath *(*factory)(String const &)) { thePathFactory = factory; }

// ---------------------------------------------------------------- queries

LevelPath *ClientContext::levelIdPath() const {
    // The caller owns the returned path. It is built afresh from the handles, not from levelPath_,
    // which holds names.
    LevelPath *path = new LevelPath;
    fillIdPath(*path);
    return path;
}

String ClientContext::levelIdPathText() const {
    LevelPath path;
    fillIdPath(path);
    return path.text();
}

// Gives the handle of one level as the common class, so that callers can loop over level numbers.
// A level that is not set and a number outside the hierarchy both give a nil handle.
ControlledObject ClientContext::level(int level) const {
    ORB_object object;
    switch (level) {
    case LevelPath::CORPORATE: object = corporate_._object(); break;
    case LevelPath::PROJECT: object = project_._object(); break;
    case LevelPath::CONFIG_VERSION: object = configVersion_._object(); break;
    case LevelPath::PHASE_VERSION: object = phaseVersion_._object(); break;
    case LevelPath::SYSTEM_VERSION: object = systemVersion_._object(); break;
    case LevelPath::FILE_VERSION: object = fileVersion_._object(); break;
    default: return ControlledObject();
    }
    return object.isNil() ? ControlledObject() : ControlledObject::_narrow(object);
}

// The project decides when the position reaches it, else the corporate: at depth 5 it is the
// project's level, at depth 1 the corporate's, and at depth 0 a nil handle.
SecurityLevel ClientContext::securityLevel() const {
    if (depth() >= LevelPath::PROJECT && !project_.isNil())
        return SecurityLevel::_narrow(project_._object());
    if (depth() >= LevelPath::CORPORATE && !corporate_.isNil())
        return SecurityLevel::_narrow(corporate_._object());
    return SecurityLevel();
}

// Builds the path of a position made from the given objects, completed from the current one,
// without changing the context. Levels above the first given object come from the current
// position; with none given, the whole current position is taken. The caller owns the result,
// which is null when a name cannot be formed.
LevelPath *ClientContext::levelPathOf(Corporate const &corporate, Project const &project,
                                      ConfigVersion const &configVersion, PhaseVersion const &phaseVersion,
                                      SystemVersion const &systemVersion, FileVersion const &fileVersion) const {
    // Slot 0 stays empty so that an index is the level number itself.
    ORB_object given[7] = {ORB_object(),          corporate._object(),     project._object(),
                           configVersion._object(), phaseVersion._object(), systemVersion._object(),
                           fileVersion._object()};
    ORB_object taken[7];
    bool started = false, ended = false;
    for (int i = 1; i <= LevelPath::MAX_DEPTH; ++i) {
        if (!started && given[i].isNil()) {
            taken[i] = level(i)._object();
            continue;
        }
        started = true;
        // The first gap after a given object ends the path. With a configuration version and a
        // system version given but no phase version, levels 1 and 2 come from the context, level 3
        // is the given one, and the system version is dropped.
        if (given[i].isNil())
            ended = true;
        if (!ended)
            taken[i] = given[i];
    }
    // makeLevelPath() fills the object through a reference, so one made by the factory keeps its
    // derived class.
    LevelPath *path = thePathFactory != nullptr ? thePathFactory(String()) : new LevelPath;
    if (makeLevelPath(*path, Corporate::_narrow(taken[1]), Project::_narrow(taken[2]),
                      ConfigVersion::_narrow(taken[3]), PhaseVersion::_narrow(taken[4]),
                      SystemVersion::_narrow(taken[5]), FileVersion::_narrow(taken[6])) == -1) {
        delete path;
        return nullptr;
    }
    return path;
}

// ---------------------------------------------------------------- changes

int ClientContext::commit(Corporate const &previousCorporate, Project const &previousProject) {
    // The last step shared by most moves. Both arguments must have been saved before the handles
    // changed, since the old values cannot be recovered afterwards. The roles come first because
    // storeInEnvironment() writes their texts.
    if (updateRoles(previousCorporate, previousProject) == -1)
        return -1;
    return storeInEnvironment();
}

// Looks up each name of the path in turn and clears the levels below its end: a path of depth 3
// sets levels 1 to 3, and the first call of clearLevel(), for 4, already empties 4 to 6.
int ClientContext::setLevelPath(LevelPath const &path) {
    Corporate previousCorporate = corporate_;
    Project previousProject = project_;
    for (int i = 1; i <= LevelPath::MAX_DEPTH; ++i) {
        if (i <= path.depth()) {
            if (setLevel(i, path.nameAt(i)) == -1)
                return -1;
        } else {
            clearLevel(i);
        }
    }
    if (updateRoles(previousCorporate, previousProject) == -1)
        return -1;
    // The names were just resolved, so they are taken over as given instead of being rebuilt from
    // the objects. This must precede the store, which writes the text of levelPath_.
    levelPath_ = path;
    return storeInEnvironment();
}

int ClientContext::setLevelPath(String const &text) {
    // A constructor has no return value, so a malformed text shows only as a new message at the
    // handler; comparing its count before and after finds it.
    unsigned int before = handler()->count();
    LevelPath path(text);
    if (handler()->arrivedSince(before)) {
        fail(CC_MSG_BAD_LEVEL_PATH) << text;
        return -1;
    }
    return setLevelPath(path);
}

// Takes a path whose entries are object identities instead of names. Each must resolve to a
// controlled object, and setLevel() then checks that it is of the class its level needs.
int ClientContext::setLevelIdPath(LevelPath const &path) {
    Corporate previousCorporate = corporate_;
    Project previousProject = project_;
    for (int i = 1; i <= LevelPath::MAX_DEPTH; ++i) {
        if (i > path.depth()) {
            clearLevel(i);
            continue;
        }
        String text = path.nameAt(i);
        ORB_object object = ORB_object::fromString(text);
        ControlledObject controlled = object.isNil() ? ControlledObject() : ControlledObject::_narrow(object);
        if (controlled.isNil()) {
            fail(CC_MSG_WRONG_CLASS) << text << LevelPath::levelName(i);
            return -1;
        }
        if (setLevel(i, controlled) == -1)
            return -1;
    }
    // Identities carry no names, so the path of names has to be read back from the objects before
    // it can be stored.
    if (rebuildLevelPath() == -1)
        return -1;
    return commit(previousCorporate, previousProject);
}

int ClientContext::setLevelIdPath(String const &text) {
    unsigned int before = handler()->count();
    LevelPath path(text);
    if (handler()->arrivedSince(before)) {
        fail(CC_MSG_BAD_LEVEL_PATH) << text;
        return -1;
    }
    return setLevelIdPath(path);
}

int ClientContext::up() {
    int d = depth();
    if (d == 0) {
        fail(CC_MSG_PATH_EMPTY);
        return -1;
    }
    Corporate previousCorporate = corporate_;
    Project previousProject = project_;
    // Clears the deepest level only; the handles above it stay, and levelPath_ loses its last name
    // to match.
    clearLevel(d);
    levelPath_ = levelPath_.parent();
    return commit(previousCorporate, previousProject);
}

int ClientContext::down(String const &name) {
    int d = depth();
    if (d == LevelPath::MAX_DEPTH) {
        fail(CC_MSG_PATH_FULL) << name;
        return -1;
    }
    Corporate previousCorporate = corporate_;
    Project previousProject = project_;
    // Nothing is pushed until the lookup has succeeded, so an unknown name leaves the handles, the
    // path and the environment as they were.
    if (setLevel(d + 1, name) == -1)
        return -1;
    levelPath_.push(name);
    return commit(previousCorporate, previousProject);
}

int ClientContext::down(ControlledObject const &object) {
    int d = depth();
    if (d == LevelPath::MAX_DEPTH) {
        fail(CC_MSG_PATH_FULL_OBJECT) << identityText(object._object());
        return -1;
    }
    Corporate previousCorporate = corporate_;
    Project previousProject = project_;
    // The object comes without the name its level has in the path, so the whole path is rebuilt
    // from the handles.
    if (setLevel(d + 1, object) == -1 || rebuildLevelPath() == -1)
        return -1;
    return commit(previousCorporate, previousProject);
}

// Replaces the deepest level by a sibling. At depth 3, "main:2" is looked up in the current
// project and takes the place of the third name; levels 1 and 2 are untouched. At depth 0 there is
// nothing to replace, which is an error.
int ClientContext::setCurrent(String const &name) {
    int d = depth();
    if (d == 0) {
        fail(CC_MSG_NO_CURRENT_LEVEL);
        return -1;
    }
    Corporate previousCorporate = corporate_;
    Project previousProject = project_;
    if (setLevel(d, name) == -1)
        return -1;
    levelPath_.setLast(name);
    return commit(previousCorporate, previousProject);
}

int ClientContext::setCurrent(ControlledObject const &object) {
    int d = depth();
    if (d == 0) {
        fail(CC_MSG_NO_CURRENT_LEVEL);
        return -1;
    }
    Corporate previousCorporate = corporate_;
    Project previousProject = project_;
    if (setLevel(d, object) == -1 || rebuildLevelPath() == -1)
        return -1;
    return commit(previousCorporate, previousProject);
}

// ---------------------------------------------------------------- levels

int ClientContext::setLevel(int level, String const &name) {
    if (level < LevelPath::CORPORATE || level > LevelPath::MAX_DEPTH)
        return 0;
    // Names resolve from the top down: a level whose upper level is not set
    // has nothing to be looked up in.
    if (level > LevelPath::CORPORATE && this->level(level - 1).isNil()) {
        fail(CC_MSG_NO_LEVEL) << LevelPath::levelName(level - 1);
        return -1;
    }
    ExceptionHandler *h = handler();
    // Tells two kinds of nil result apart. When a find call raised a message itself, the cases
    // below return -1 without adding another; a nil result with no new message means that nothing
    // of that name exists, and the "not found" message is raised here.
    unsigned int before = h->count();
    String head, tail;
    switch (level) {
    case LevelPath::CORPORATE: {
        String identifier;
        // The top level has no object above it to ask, so the name is turned into an identity text
        // by the ORB's administration and that text into an object.
        if (ORB_admin::instance()->lookupServerObject(name, "Corporate", identifier) == -1) {
            fail(CC_MSG_NO_CORPORATE) << name;
            return -1;
        }
        ORB_object object = ORB_object::fromString(identifier);
        Corporate found = object.isNil() ? Corporate() : Corporate::_narrow(object);
        if (found.isNil()) {
            fail(CC_MSG_WRONG_CLASS) << identifier << "Corporate";
            return -1;
        }
        corporate_ = found;
        return 0;
    }
    case LevelPath::PROJECT: {
        Project found = corporate_->findProject(name);
        if (h->arrivedSince(before))
            return -1;
        if (found.isNil()) {
            fail(CC_MSG_NO_PROJECT) << name << corporate_->corporateName();
            return -1;
        }
        project_ = found;
        return 0;
    }
    case LevelPath::CONFIG_VERSION: {
        // The last ":" parts the name from the version: "main:2" gives head "main" and tail "2".
        // This is the form makeLevelPath() writes.
        if (LevelPath::splitLast(name, ':', head, tail) == -1) {
            fail(CC_MSG_BAD_CONFIG_VERSION) << name;
            return -1;
        }
        // One rule for version texts: a number the client did not make is
        // kept whole, as the server keeps it and as Vy_levelpath carries
        // it; only the successors the client makes keep to MAX_LENGTH.
        VersionNumber const number = VersionNumber::uncut(tail.chars());
        ConfigVersion found = project_->findConfigVersion(head, number);
        if (h->arrivedSince(before))
            return -1;
        if (found.isNil()) {
            fail(CC_MSG_NO_CONFIG_VERSION) << head << number.text() << project_->projectName();
            return -1;
        }
        configVersion_ = found;
        return 0;
    }
    case LevelPath::PHASE_VERSION: {
        if (LevelPath::splitLast(name, '.', head, tail) == -1) {
            fail(CC_MSG_BAD_PHASE_VERSION) << name;
            return -1;
        }
        // Here the two parts are name and type, not a version number: "build.test" looks for the
        // phase "build" of type "test" in the configuration version.
        PhaseVersion found = configVersion_->findPhaseVersion(head, tail);
        if (h->arrivedSince(before))
            return -1;
        if (found.isNil()) {
            fail(CC_MSG_NO_PHASE_VERSION) << head << tail << configName(configVersion_->config())
                                          << configVersion_->number().text();
            return -1;
        }
        phaseVersion_ = found;
        return 0;
    }
    case LevelPath::SYSTEM_VERSION: {
        if (LevelPath::splitLast(name, '.', head, tail) == -1) {
            fail(CC_MSG_BAD_SYSTEM_VERSION) << name;
            return -1;
        }
        SystemVersion found = phaseVersion_->findSystemVersion(head, tail);
        if (h->arrivedSince(before))
            return -1;
        if (found.isNil()) {
            // Fetched only to word the message. The helpers put "?" for a missing phase, so
            // reporting the failure does not follow a nil handle.
            Phase phase = phaseVersion_->phase();
            fail(CC_MSG_NO_SYSTEM_VERSION) << head << tail << phaseType(phase) << phaseName(phase)
                                           << phaseVersion_->number().text();
            return -1;
        }
        systemVersion_ = found;
        return 0;
    }
    default: {
        if (LevelPath::splitLast(name, '.', head, tail) == -1) {
            fail(CC_MSG_BAD_FILE_VERSION) << name;
            return -1;
        }
        // In a level path the folders of a file are joined by ":", while the lookup takes "/".
        // "src:lib:main.c" splits into "src:lib:main" and "c", and the file is sought as
        // "src/lib/main". The message below still uses head, the form the caller gave.
        String path = head;
        for (unsigned int i = 0; i < path.length(); ++i)
            if (path[i] == ':')
                path[i] = '/';
        FileVersion found = systemVersion_->findFileVersion(path, tail);
        if (h->arrivedSince(before))
            return -1;
        if (found.isNil()) {
            System system = systemVersion_->system();
            fail(CC_MSG_NO_FILE_VERSION) << head << tail << systemType(system) << systemName(system)
                                         << systemVersion_->number().text();
            return -1;
        }
        fileVersion_ = found;
        return 0;
    }
    }
}

// Sets a level from an object in hand, with no lookup and no check of the level above. Narrowing
// to the level's own class is the test of the object's class.
int ClientContext::setLevel(int level, ControlledObject const &object) {
    ORB_object reference = object._object();
    // The narrowed handles have different types; their common proxy pointer lets one piece of code
    // after the switch check and load whichever was set. It stays null when the object is of the
    // wrong class or the level is unknown.
    ORB_proxy *stored = nullptr;
    switch (level) {
    case LevelPath::CORPORATE: corporate_ = Corporate::_narrow(reference); stored = corporate_._proxy(); break;
    case LevelPath::PROJECT: project_ = Project::_narrow(reference); stored = project_._proxy(); break;
    case LevelPath::CONFIG_VERSION:
        configVersion_ = ConfigVersion::_narrow(reference);
        stored = configVersion_._proxy();
        break;
    case LevelPath::PHASE_VERSION:
        phaseVersion_ = PhaseVersion::_narrow(reference);
        stored = phaseVersion_._proxy();
        break;
    case LevelPath::SYSTEM_VERSION:
        systemVersion_ = SystemVersion::_narrow(reference);
        stored = systemVersion_._proxy();
        break;
    case LevelPath::FILE_VERSION:
        fileVersion_ = FileVersion::_narrow(reference);
        stored = fileVersion_._proxy();
        // A file reference also fails to narrow to a file version. It is singled out here to get
        // its own message before the general wrong-class one.
        if (stored == nullptr && !reference.isNil() && !SystemFileReference::_narrow(reference).isNil()) {
            handler()->raise(INTERNAL, "Not supported: % is a file reference") << identityText(reference);
            return -1;
        }
        break;
    default: break;
    }
    if (stored == nullptr) {
        fail(CC_MSG_WRONG_CLASS) << identityText(reference) << LevelPath::levelName(level);
        return -1;
    }
    unsigned int before = handler()->count();
    // Loads the object now, so that an identity which cannot be loaded fails this move instead of
    // some later use. The call's outcome is read from the handler's message count.
    stored->_ensureLoaded();
    if (handler()->arrivedSince(before)) {
        fail(CC_MSG_WRONG_CLASS) << identityText(reference) << LevelPath::levelName(level);
        return -1;
    }
    return 0;
}

// Each test covers its level and all above it, so the clearing runs on downwards: clearLevel(3)
// keeps corporate and project and empties the four handles from configuration version to file
// version.
void ClientContext::clearLevel(int level) {
    if (level < LevelPath::CORPORATE || level > LevelPath::MAX_DEPTH)
        return;
    // A level goes with every deeper one.
    if (level <= LevelPath::CORPORATE)
        corporate_ = Corporate();
    if (level <= LevelPath::PROJECT)
        project_ = Project();
    if (level <= LevelPath::CONFIG_VERSION)
        configVersion_ = ConfigVersion();
    if (level <= LevelPath::PHASE_VERSION)
        phaseVersion_ = PhaseVersion();
    if (level <= LevelPath::SYSTEM_VERSION)
        systemVersion_ = SystemVersion();
    // Needs no test, as every valid level is the file version or lies above it.
    fileVersion_ = FileVersion();
}

// Forms the names from the top down and stops at the first nil object, so one that follows a gap
// is ignored. Corporate "acme", project "p1" and version 2 of configuration "main" give "acme",
// "p1" and "main:2". A version whose owning object is nil gives -1.
int ClientContext::makeLevelPath(LevelPath &path, Corporate const &corporate, Project const &project,
                                 ConfigVersion const &configVersion, PhaseVersion const &phaseVersion,
                                 SystemVersion const &systemVersion, FileVersion const &fileVersion) {
    // Collected apart and assigned only at the end, so that a failure leaves the caller's path,
    // often levelPath_ itself, unchanged.
    LevelPath built;
    // Runs once; the loop is there so that break can leave from any depth with the names gathered
    // so far.
    do {
        if (corporate.isNil())
            break;
        built.push(corporate->corporateName());
        if (project.isNil())
            break;
        built.push(project->projectName());
        if (configVersion.isNil())
            break;
        Config config = configVersion->config();
        if (config.isNil())
            return -1;
        built.push(config->configName() + ":" + configVersion->number().text());
        if (phaseVersion.isNil())
            break;
        Phase phase = phaseVersion->phase();
        if (phase.isNil())
            return -1;
        // Name and type, without the version number, joined by the "." at which setLevel() splits
        // them again. The same holds for systems and files.
        built.push(phase->phaseName() + "." + phase->phaseType());
        if (systemVersion.isNil())
            break;
        System system = systemVersion->system();
        if (system.isNil())
            return -1;
        built.push(system->systemName() + "." + system->systemType());
        if (fileVersion.isNil())
            break;
        File file = fileVersion->file();
        if (file.isNil())
            return -1;
        built.push(file->qualifiedName(':') + "." + file->fileType());
    } while (false);
    path = built;
    return 0;
}

int ClientContext::rebuildLevelPath() {
    return makeLevelPath(levelPath_, corporate_, project_, configVersion_, phaseVersion_, systemVersion_,
                         fileVersion_);
}

// Appends to the path, so it must come in empty. It ends at the first level not set, which keeps
// an entry's place equal to its level number.
void ClientContext::fillIdPath(LevelPath &path) const {
    for (int i = 1; i <= LevelPath::MAX_DEPTH; ++i) {
        ControlledObject object = level(i);
        if (object.isNil())
            break;
        path.push(identityText(object._object()));
    }
}

// ---------------------------------------------------------------- subscribers

void ClientContext::subscribe(ClContextSubscriber *subscriber) {
    // A second subscription of the same object is ignored, so one change calls it once. The list
    // only borrows the pointer: the subscriber's destructor takes it out again.
    if (subscriber != nullptr && !subscribers_.contains(subscriber))
        subscribers_.append(subscriber);
}

void ClientContext::unsubscribe(ClContextSubscriber *subscriber) { subscribers_.remove(subscriber); }

void ClientContext::notifySubscribers() {
    // No subscriber is called while updateNesting_ is above zero.
    if (updateNesting_ > 0)
        return;
    // A subscriber that leaves while we call round shortens the list: stop
    // at its end rather than read past it.
    int count = static_cast<int>(subscribers_.count());
    // The count is taken before the round, so subscribers appended by a callback do not lengthen
    // it.
    for (int i = 0; i < count && i < static_cast<int>(subscribers_.count()); ++i)
        subscribers_.at(i)->contextChanged();
}

// ---------------------------------------------------------------- environment

int ClientContext::initFromEnvironment() {
    // The values are copied out first, because setting the position writes these same variables
    // again.
    String idText, nameText;
    bool byIds = false;
    // Identities win when both variables are set; the names are then not read. With neither set,
    // the context is left without a position and -1 is returned.
    if (VyVar *ids = getEnvVar("Vy_levelpath_ids", nullptr)) {
        idText = ids->value;
        byIds = true;
    } else if (VyVar *names = getEnvVar("Vy_levelpath", nullptr)) {
        nameText = names->value;
    } else {
        fail(GEN_MSG_VARIABLE_NOT_SET) << "Vy_levelpath";
        fail(CC_MSG_SETUP);
        return -1;
    }
    if (byIds) {
        // A variable that is set but empty is a valid start with no position, and the function
        // goes on to return 0.
        if (!idText.isEmpty() && setLevelIdPath(idText) == -1) {
            fail(CC_MSG_SETUP);
            return -1;
        }
    } else if (!nameText.isEmpty() && setLevelPath(nameText) == -1) {
        fail(CC_MSG_SETUP);
        return -1;
    }
    // The write-back above marked them changed; they came from the parent
    // and are not this process's changes.
    char const *const levelVariables[] = {"Vy_levelpath", "Vy_levelpath_ids"};
    for (char const *name : levelVariables)
        if (VyVar *var = getEnvVar(name, nullptr))
            var->changed = 0;
    // The roles variables exist per corporate and per project, so they are found by the object's
    // name as well, and only when that level is set.
    if (!corporate_.isNil())
        if (VyVar *var = getEnvVar("Vy_corproles", corporate_->corporateName()))
            var->changed = 0;
    if (!project_.isNil())
        if (VyVar *var = getEnvVar("Vy_projroles", project_->projectName()))
            var->changed = 0;
    return 0;
}

// Writes the position as names and as identities, then the roles of the levels that are set. The
// first variable that cannot be set ends it with -1, and the subscribers are then not called.
int ClientContext::storeInEnvironment() {
    LevelPath ids;
    fillIdPath(ids);
    if (setEnvVar("Vy_levelpath", levelPath_.text()) == -1) {
        fail(CC_MSG_CANNOT_SET) << "Vy_levelpath";
        return -1;
    }
    if (setEnvVar("Vy_levelpath_ids", ids.text()) == -1) {
        fail(CC_MSG_CANNOT_SET) << "Vy_levelpath_ids";
        return -1;
    }
    if (!corporate_.isNil() &&
        setEnvVar("Vy_corproles", corporate_->corporateName(), rolesText(corporateRoles_)) == -1) {
        fail(CC_MSG_CANNOT_SET) << "Vy_corproles";
        return -1;
    }
    if (!project_.isNil() && setEnvVar("Vy_projroles", project_->projectName(), rolesText(projectRoles_)) == -1) {
        fail(CC_MSG_CANNOT_SET) << "Vy_projroles";
        return -1;
    }
    // Passes on the level in effect, which is the project's when one is set, even though it is the
    // corporate that receives it.
    if (!corporate_.isNil())
        corporate_->clientSecurityLevel(securityLevel());
    // Comes last, so that a subscriber reading the environment finds all the variables of the new
    // position.
    notifySubscribers();
    return 0;
}

// ---------------------------------------------------------------- access functions

VyVar *getEnvVar(char const *name, char const *context) {
    // With a context the variable is a variant of its own. Its name is lowered here just as
    // setEnvVar() lowers it, so "Acme" and "ACME" lead to the same variable.
    VyUBEnvironment *environment = VyUBEnvironment::instance();
    if (context == nullptr)
        return environment->find(name);
    return environment->get(name, lowered(context));
}

// Sets the plain variable when the context is null, else the variant for that context. Returns -1
// without touching the environment when a variant's name cannot be used.
int setEnvVar(char const *name, char const *context, char const *value) {
    VyUBEnvironment *environment = VyUBEnvironment::instance();
    if (context == nullptr)
        return environment->set(name, value, VyVar::PW);
    String variant = lowered(context);
    // A server's name decides this part of the variable's name: one holding
    // "=" would be split at it by every child process that inherits it.
    if (std::strchr(name, '=') != nullptr || variant.index('=') >= 0)
        return -1;
    return environment->set(name, variant, value, VyVar::PW);
}

int setEnvVar(char const *name, char const *value) { return setEnvVar(name, nullptr, value); }
