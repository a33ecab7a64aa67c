#pragma once

#include "base/clist.h"

// An observer of the process environment, told of every change after it
// happened, with the upper-cased name. Both hooks do nothing here.
class EnvironSubscriber {
public:
    virtual void variableSet(char const *name);
    virtual void variableRemoved(char const *name);

protected:
    // Not virtual: subscribers are never deleted through this base.
    ~EnvironSubscriber() = default;
};

// The program's copy of its process environment, kept in step with the
// system's (so child processes inherit every change) and holding every
// name in upper case: each operation upper-cases the name it is given.
//
// The copy is made at the first set, get or unset. Its entry texts are its
// own (the C library keeps separate ones of its own), so neither side ever
// frees or rewrites the other's storage. When the system holds two names
// that differ only by case, the copy keeps the first. Entries beginning
// with "=" and the marker variable never enter the copy.
//
// The marker "__QUORVANTIS_PROCESS__" is removed from the system when the
// copy gets its first entry and set to "1" when the program removes the
// last one, so that the system's block never becomes empty.
class Environ {
public:
    // 0; -1 (nothing done, no notification) for a null or empty name or one
    // holding "=", which no lookup could find again.
    static int set(char const *name, char const *value);
    // The value inside the copy's entry, or null. Valid until the variable
    // is next set or removed.
    static char const *get(char const *name);
    static void unset(char const *name);
    // NAME=VALUE, split at the first "="; -1 without "=" or without a name.
    static int put(char const *text);

    static void subscribe(EnvironSubscriber *subscriber);
    static void unsubscribe(EnvironSubscriber *subscriber);

    // The copy when it is made, else the runtime's environment array.
    static char const *const *entries();
    // The copy, made now when it is not there yet.
    static char const *const *copy();
    // The number of entries of the copy plus one, 0 before it is made.
    static unsigned int count();

    // Drops the copy, so that the next use makes it again from the system.
    // For tests, which need to start from an environment they control.
    static void discardCopy();

    static char const *const MARKER;
};

// A position in the environment array (Environ::entries), walked in array
// order; it does not make the copy.
class EnvironIter {
public:
    EnvironIter() : index_(0) {}
    char const *first();
    char const *next();
    char const *current() const;

private:
    int index_;
};
