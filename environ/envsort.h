#pragma once

#include <cstdint>
#include <vector>

class VyEnvironment;
class VyVar;

// The records of an environment in the plain byte order of their names
// (strcmp's, bytes unsigned), the order in which the tool prints them. The
// environment must not change while the list is in use.
//
// Names are compared eight bytes at a time, held in the list as one number:
// sorting by those numbers touches no record, and only names that agree in
// all eight bytes are read again, for their next eight. A comparison sort
// reading every name through its record at each step spent most of its
// time waiting for memory.
class VyEnvSorted {
public:
    explicit VyEnvSorted(VyEnvironment const &environment);

    uint32_t count() const { return static_cast<uint32_t>(entries_.size()); }
    VyVar *at(uint32_t index) const { return entries_[index].var; }

private:
    struct Entry {
        uint64_t key;  // eight bytes of the name from the depth of its run
        VyVar *var;    // borrowed: the environment owns the records
    };

    std::vector<Entry> entries_;
};
