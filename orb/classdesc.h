#pragma once

#include <cstdint>

// One row of a remote class's method table. The index is the method id that
// travels in every request, so it is protocol, not a position: a table may
// place an entry where its index does not say.
struct ORB_MethodEntry {
    char const *signature;  // the method's declaration as text, "_packObject()"
    uint32_t index;
    uint32_t reserved;      // 0 in every table
};

// The fixed description of a remote class, one per class, written by the
// stub generator as constant data. It is an aggregate on purpose: constant
// data is in place before any static initialiser runs, so a class may be
// registered, and named by another class's registration, in any order.
// Entry 0 of every table is "_packObject()".
struct ORB_ClassDescriptor {
    char const *name;   // for messages: "Broker"; "ORB_class" for ORB_object
    char const *key;    // registration key and the class name new identities carry
    int methodCount;
    ORB_MethodEntry const *methods;  // methodCount entries; null when there are none

    // The entry that carries this method id. Absent: FATAL 120043 with the
    // index and the class's name, and null; an index can only be missing
    // when a stub and its table disagree.
    ORB_MethodEntry const *findMethod(unsigned long index) const;
    // The entry with exactly this signature text, or null; nothing is
    // reported, as the generator and the tests ask it to find out.
    ORB_MethodEntry const *findMethod(char const *signature) const;
};
