#pragma once

#include "environ/vyenv.h"

class VyUBEnvironment;

// The base of the process-wide environment: built-in defaults, process
// variables, the installation folder and the site file below it.
class VyBaseEnvPart : public VyEnvironment {
public:
    // The containing environment, whose user part is asked for Vy_home.
    explicit VyBaseEnvPart(VyUBEnvironment *owner);
    // Copies the records; the link stays with the new owner.
    VyBaseEnvPart(VyBaseEnvPart const &other, VyUBEnvironment *owner);
    // Copies the records only: the link always names the containing
    // environment.
    VyBaseEnvPart &operator=(VyBaseEnvPart const &other);

    // Clears, then defaults, process variables, Vy_home and the site file;
    // the answer of reading the site file.
    int load() override;
    void loadDefaults();
    // Every process variable named with the prefix in any case, as
    // "Vy_" and the rest of its name in lower case.
    void loadProcessVariables();

private:
    VyUBEnvironment *owner_;  // borrowed: the environment holding this part
};

// The user's part: the user's environment file. Every variable set through
// it also reaches the process environment, as its value, ";" and its mode's
// name, so child processes inherit it with its mode.
class VyUserEnvPart : public VyFileEnvironment {
public:
    // The file is fixed now: later changes of VeyraUserEnv or of the home
    // folder reach only parts made afterwards.
    VyUserEnvPart();

    using VyEnvironment::set;
    int set(String const &name, String const &value, int mode) override;

    // The file named by the process variable VeyraUserEnv when it exists;
    // else VeyraUserEnv.txt in the user's home folder; no file at all (the
    // empty path) when the home folder is unknown.
    static PathName fileName();
};

// The environment every program sees: the merge of the base part and then
// the user part. Values set through it go to its own table and then to the
// user part (and so to the process environment); nothing is written to a
// file.
class VyUBEnvironment : public VyEnvironment {
public:
    VyUBEnvironment();
    VyUBEnvironment(VyUBEnvironment const &other);
    VyUBEnvironment &operator=(VyUBEnvironment const &other);
    ~VyUBEnvironment() override;

    using VyEnvironment::set;
    // -1 at once when the own table refuses; otherwise the user part's
    // answer (after the own table has changed).
    int set(String const &name, String const &value, int mode) override;

    // Clears, loads the user part and then the base part (which may take
    // Vy_home from the user's file), merges them in that order; -1 only
    // when both files were missing.
    int load() override;

    VyBaseEnvPart &basePart() { return base_; }
    VyUserEnvPart &userPart() { return user_; }
    VyBaseEnvPart const &basePart() const { return base_; }
    VyUserEnvPart const &userPart() const { return user_; }

    // The singleton: made, loaded and copied to LC_CTYPE and LC_COLLATE on
    // first use; never destroyed here.
    static VyUBEnvironment *instance();
    // Replaces the singleton and hands the previous one to the caller, who
    // loads the new one and deletes the old one as needed.
    static VyUBEnvironment *setInstance(VyUBEnvironment *environment);
    // 1 while the singleton is being made or loaded: its table is being
    // rebuilt and does not hold Vy_home yet, so whatever would take the
    // installation folder from it (the message-file search) must not.
    static int composing();

private:
    // Declared in this order so that the user part goes first, then the
    // base part, then the own records.
    VyBaseEnvPart base_;
    VyUserEnvPart user_;
};
