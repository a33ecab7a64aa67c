#pragma once

#include "base/string.h"

#include <cstddef>
#include <cstdint>

// One variable of the suite's environment: a value with a mode that says
// which sources may replace it. The name comes first: a table keyed by
// records looks a record up by its name.
class VyVar {
public:
    enum Mode {
        RW = 0,  // every source may replace it
        RO = 1,  // nothing may
        PW = 2,  // only set operations and merged PW or PO records
        PO = 3,  // nothing may
    };

    VyVar(String const &name, String const &value, int mode);
    VyVar(VyVar const &other) = default;
    VyVar &operator=(VyVar const &other) = default;

    // Records come from blocks of records kept for reuse: a large
    // environment costs a few allocations, not one per record, and no
    // allocator's header per record.
    static void *operator new(size_t size);
    static void operator delete(void *memory, size_t size);

    // Value and mode; changed stays as it is.
    void set(String const &value, int mode);

    // Leading white space, a sign and digits; 0 without digits, the nearest
    // int when out of range.
    int intValue() const;
    double doubleValue() const;

    // 1 "RO", 2 "PW", 3 "PO", anything else "RW".
    static char const *modeName(int mode);
    // "RW" 0, "RO" 1, "PW" 2, "PO" 3, exactly; any other text 0.
    static int parseMode(String const &text);
    // The same for the n bytes at text.
    static int parseMode(char const *text, unsigned int n);

    String name;
    String value;
    // Mode and flag share one word with room to spare (modes are 0 to 3, the
    // flag 0 or 1), so that with the hash a record takes three words: a
    // large environment holds two records for most of its variables.
    int mode : 29;
    // 1 after VyEnvironment::set; callers may clear it.
    int changed : 3;

    // The hash of the name (String::hash), kept for the tables: a record's
    // name does not change while a table holds it.
    uint32_t nameHash() const { return nameHash_; }

private:
    friend class VyEnvironment;
    // With the name's hash at hand.
    VyVar(String const &name, String const &value, int mode, uint32_t nameHash);

    uint32_t nameHash_;
};
