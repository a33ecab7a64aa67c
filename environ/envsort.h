#pragma once

#include <cstdint>
#include <vector>

class VyEnvironment;
class VyVar;

// The records of an environment in the plain byte order of their names
// (strcmp's, bytes unsigned), the order in which the tool prints them. The
// environment must not change while the list is in use.
//
// Names are compared several bytes at a time, held in the list as one
// number: sorting by those numbers touches no record, and only names that
// agree in all those bytes are read again, for their next ones. A
// comparison sort reading every name through its record at each step spent
// most of its time waiting for memory. An entry is one 64-bit word: the
// record's slot in the table in its low bits and as many bytes of the name
// as the rest holds (five for a table of up to 2^24 slots, never fewer than
// four) above them, so that at the peak of a large run, when every record
// is in memory, the list adds eight bytes a variable. Once sorted, each
// entry becomes the record's address, so that the printing reads the list
// in order and no slot again.
class VyEnvSorted {
public:
    explicit VyEnvSorted(VyEnvironment const &environment);

    uint32_t count() const { return static_cast<uint32_t>(entries_.size()); }
    VyVar *at(uint32_t index) const { return reinterpret_cast<VyVar *>(static_cast<uintptr_t>(entries_[index])); }

private:
    std::vector<uint64_t> entries_;
};
