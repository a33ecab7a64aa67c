#pragma once

#include "base/rtti.h"
#include "base/string.h"
#include "client/clientcont.h"
#include "environ/ubenv.h"
#include "model/handles.h"

// The variables of one level's customization file "vyenv" (levels 2 to 5:
// project, configuration version, phase version, system version), read
// from the repository at the client context's object of that level.
class VyLevelEnvPart : public VyEnvironment {
public:
    // Empty, for the level, with no object.
    explicit VyLevelEnvPart(int level);
    VyLevelEnvPart(VyLevelEnvPart const &other) = default;
    VyLevelEnvPart &operator=(VyLevelEnvPart const &other) = default;
    ~VyLevelEnvPart() override;

    // Clears, then reads the level object's "vyenv" file; 0, or -1 when the
    // object has none or it could not be read (the download's messages on
    // the current handler). No object: empty and 0. The temporary copy is
    // made exclusively and removed whatever happened. Lines that would pin
    // the context's own variables (Vy_levelpath, Vy_levelpath_ids,
    // Vy_corproles, Vy_projroles and their "__" variants) are dropped with a
    // note on the error stream: an RO or PO one would hold against the
    // position and roles the context writes back.
    int load() override;
    // Follows the client context's object of this level: 1 when it changed
    // and the part was read again, 0 when it is the same proxy (two nils
    // count as the same).
    int update();

    int level() const { return level_; }
    CustomLevelVersion const &levelObject() const { return levelObject_; }

    // Whether a variable of a level file may not set the name.
    static int isContextVariable(String const &name);

private:
    int level_;
    CustomLevelVersion levelObject_;  // counted: the context's object when last updated
};

// The environment singleton of a program that uses the client context: the
// plain base and user parts with the four level parts merged between them,
// in the order base, project, config, phase, system, user, so that an RO or
// PO entry of an earlier part holds against every later one.
class VyCCEnvironment : public ClContextSubscriber, public VyUBEnvironment {
public:
    // Unattached, with empty parts.
    VyCCEnvironment();
    // Copies are unattached: they follow no context.
    VyCCEnvironment(VyCCEnvironment const &other);
    VyCCEnvironment &operator=(VyCCEnvironment const &other);
    // The plain parts from the environment (not from this environment's own
    // plain part); the level parts stay, the copy is unattached.
    VyCCEnvironment &operator=(VyUBEnvironment const &other);
    ~VyCCEnvironment() override;

    typeinfo const &_type() const override;
    void *_castTo(typeinfo const &type) override;

    // With the ORB initialised and not yet attached: subscribes to the client
    // context (once only, however often it is attached) and merges the
    // level parts in through contextChanged(). Otherwise nothing.
    void attach();
    // Attached: reads user part, base part and every level part that moved
    // afresh and merges; -1 only when neither user nor base part could be
    // read. Unattached: the plain load.
    int load() override;
    // Re-reads the level parts whose object changed and merges again; the
    // changed flags of the table survive on the names still defined.
    void contextChanged() override;

    int attached() const { return attached_; }
    VyLevelEnvPart &projectPart() { return project_; }
    VyLevelEnvPart &configPart() { return config_; }
    VyLevelEnvPart &phasePart() { return phase_; }
    VyLevelEnvPart &systemPart() { return system_; }

private:
    // Base, the four level parts and user, in that order.
    void mergeParts();
    // The four updates, all of them; 1 when any part was read again.
    int updateLevels();

    int attached_ = 0;
    VyLevelEnvPart project_;
    VyLevelEnvPart config_;
    VyLevelEnvPart phase_;
    VyLevelEnvPart system_;
};
