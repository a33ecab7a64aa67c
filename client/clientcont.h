#pragma once

#include "base/clist.h"
#include "base/hashtab.h"
#include "base/pathname.h"
#include "base/rtti.h"
#include "base/string.h"
#include "client/levelpath.h"
#include "model/handles.h"

class VyVar;

// Whatever follows the client context: told after every successful change,
// once the level and role variables have been written back. It is borrowed
// by the context, never owned.
class ClContextSubscriber : public virtual RTTI {
public:
    // Does not subscribe: the subscriber decides when it starts to follow.
    ClContextSubscriber() {}
    // Leaves the context's list when there is a context; a subscriber that
    // goes before any context was made (or in a program that never makes
    // one) does not create it just to leave it.
    ~ClContextSubscriber() override;

    typeinfo const &_type() const override;
    void *_castTo(typeinfo const &type) override;

    virtual void contextChanged() = 0;
};

// The process's work position in the repository, from the corporate (level
// 1) down to a file version (level 6), with the roles active at its
// corporate and project. Child processes inherit it through Vy_levelpath,
// Vy_levelpath_ids and the role variables, written with mode PW after
// every successful change.
//
// Changes answer 0, or -1 with module 115's messages (and those of the
// calls under them) on the current handler. A change that fails part-way
// is not rolled back: the levels already resolved keep their new objects,
// the name path and the variables keep their former values and no
// subscriber is told.
class ClientContext : public virtual RTTI {
public:
    // An empty context: depth 0, six null handles, no roles. Programs that
    // substitute a derived class make it through setFactory.
    ClientContext();
    ClientContext(ClientContext const &) = delete;
    ClientContext &operator=(ClientContext const &) = delete;
    ~ClientContext() override;

    typeinfo const &_type() const override;
    void *_castTo(typeinfo const &type) override;

    // The singleton. The first call creates it, reads the position the
    // parent process left (its messages stay on the handler for the tool
    // to print), installs the context environment and attaches it; the
    // environment is installed also when the position could not be read.
    static ClientContext *instance();
    // The singleton if there is one; never creates it.
    static ClientContext *current();
    // Replaces the singleton without creating or reading anything and hands
    // the previous one back to the caller, who owns it (for programs and
    // tests that set up a context of their own).
    static ClientContext *setInstance(ClientContext *context);
    static void setFactory(ClientContext *(*factory)());
    static void setLevelPathFactory(LevelPath *(*factory)(String const &));

    // Queries
    int depth() const { return levelPath_.depth(); }
    LevelPath const &levelPath() const { return levelPath_; }
    String levelPathText() const { return levelPath_.text(); }
    String nameAt(int level) const { return levelPath_.nameAt(level); }
    String currentName() const { return levelPath_.nameAt(depth()); }
    // A new path of identity texts, owned by the caller.
    LevelPath *levelIdPath() const;
    String levelIdPathText() const;

    Corporate corporate() const { return corporate_; }
    Project project() const { return project_; }
    ConfigVersion configVersion() const { return configVersion_; }
    PhaseVersion phaseVersion() const { return phaseVersion_; }
    SystemVersion systemVersion() const { return systemVersion_; }
    FileVersion fileVersion() const { return fileVersion_; }
    // The object of level 1..6; null for any other number.
    ControlledObject level(int level) const;
    ControlledObject currentObject() const { return level(depth()); }

    // The corporate at depth 1, the project deeper, null at depth 0.
    SecurityLevel securityLevel() const;

    // A new path of names of the objects, owned by the caller; null when an
    // object's owner is missing. Levels above the first object given are
    // the context's own; a gap ends the path.
    LevelPath *levelPathOf(Corporate const &corporate, Project const &project, ConfigVersion const &configVersion,
                           PhaseVersion const &phaseVersion, SystemVersion const &systemVersion,
                           FileVersion const &fileVersion) const;

    // Changes
    int setLevelPath(LevelPath const &path);
    int setLevelPath(String const &text);
    int setLevelIdPath(LevelPath const &path);
    int setLevelIdPath(String const &text);
    int up();
    int down(String const &name);
    int down(ControlledObject const &object);
    int setCurrent(String const &name);
    int setCurrent(ControlledObject const &object);

    // Building blocks of the changes
    int setLevel(int level, String const &name);
    int setLevel(int level, ControlledObject const &object);
    void clearLevel(int level);
    // 0, or -1 without a message when an object's owner (configuration,
    // phase, system, file) is not set; the target then stays as it was.
    static int makeLevelPath(LevelPath &path, Corporate const &corporate, Project const &project,
                             ConfigVersion const &configVersion, PhaseVersion const &phaseVersion,
                             SystemVersion const &systemVersion, FileVersion const &fileVersion);
    int rebuildLevelPath();
    void fillIdPath(LevelPath &path) const;

    // Subscribers: borrowed. A pointer already in the list is not added
    // again, so it is told once per change however often it subscribed.
    void subscribe(ClContextSubscriber *subscriber);
    void unsubscribe(ClContextSubscriber *subscriber);
    void notifySubscribers();
    void beginUpdate() { ++updateNesting_; }
    void endUpdate() {
        if (updateNesting_ > 0)
            --updateNesting_;
    }
    int updateNesting() const { return updateNesting_; }

    // Environment variables
    int initFromEnvironment();
    int storeInEnvironment();
    static int readRoles(String const &name, String const &context, ValueDict<String, int> &roles);
    static String rolesText(ValueDict<String, int> const &roles);

    // Roles
    ValueDict<String, int> const &corporateRoles() const { return corporateRoles_; }
    ValueDict<String, int> const &projectRoles() const { return projectRoles_; }
    int updateRoles(Corporate const &previousCorporate, Project const &previousProject);
    int refreshRoles();
    int loadRoles(ValueDict<String, int> &roles, SecurityLevel const &level);
    int applyRoles(ValueDict<String, int> const &roles, SecurityLevel const &level);

    // Customization files (client/custfiles.cpp)
    CustomLevelVersion customLevelVersion(int level) const;
    CustomFileVersion searchCustomFileVersion(String const &name, String const &type);
    int readCustomFile(int level, String const &name, String const &type, String const &location,
                       PathName const &target);
    int readCustomFile(String const &name, String const &type, String const &location, PathName const &target);
    int readCustomFile(String const &name, String const &type, String const &location, String &text);
    int readCustomFile(int level, String const &name, String const &type, String const &location, String &text);
    int hasCustomFile(int level, String const &name, String const &type, String const &location);
    int hasCustomFile(String const &name, String const &type, String const &location, int fallBack);

private:
    // The commit of every change: roles of a newly entered corporate or
    // project, then the write-back (which tells the subscribers).
    int commit(Corporate const &previousCorporate, Project const &previousProject);

    LevelPath levelPath_;
    Corporate corporate_;
    Project project_;
    ConfigVersion configVersion_;
    PhaseVersion phaseVersion_;
    SystemVersion systemVersion_;
    FileVersion fileVersion_;
    ValueDict<String, int> corporateRoles_;
    ValueDict<String, int> projectRoles_;
    int updateNesting_ = 0;
    CList<ClContextSubscriber> subscribers_;  // borrowed
};

// Access to the environment singleton (made on first use). A context is
// lower-cased and names the variant "name__context", which a look-up tries
// before the plain name. Sets use mode PW; -1 when the environment refuses
// or when the variant's name could not be an environment variable (one
// holding "=" would be cut at it by every child process).
VyVar *getEnvVar(char const *name, char const *context);
int setEnvVar(char const *name, char const *context, char const *value);
int setEnvVar(char const *name, char const *value);
