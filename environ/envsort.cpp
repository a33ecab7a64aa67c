#include "environ/envsort.h"

#include "base/compiler.h"
#include "environ/vyenv.h"

#include <algorithm>

namespace {

// n bytes of the name from depth on, the first the highest, zeros after its
// end; depth lies within the name.
uint64_t keyAt(char const *name, uint32_t depth, uint32_t n) {
    unsigned char const *c = reinterpret_cast<unsigned char const *>(name) + depth;
    uint64_t key = 0;
    uint32_t i = 0;
    for (; i < n && c[i] != 0; ++i)
        key = key << 8 | c[i];
    return key << 8 * (n - i);
}

}  // namespace

VyEnvSorted::VyEnvSorted(VyEnvironment const &environment) {
    uint32_t slots = environment.slots();
    uint32_t slotBits = 0;
    while ((uint64_t(1) << slotBits) < slots)
        ++slotBits;
    uint32_t const keyBytes = std::min<uint32_t>((64 - slotBits) / 8, 7);
    uint64_t const slotMask = (uint64_t(1) << slotBits) - 1;
    entries_.reserve(environment.count());
    for (uint32_t slot = 0; slot < slots; ++slot)
        if (!environment.isEmptySlot(static_cast<int>(slot)))
            entries_.push_back(slot);
    auto record = [&environment](uint64_t entry, uint64_t mask) -> VyVar const * {
        return static_cast<VyVar const *>(environment.at(static_cast<int>(entry & mask)));
    };
    // Runs still to sort, each with the depth where its names may first
    // differ; a list, not recursion, since names may be long.
    struct Run {
        size_t begin, end;
        uint32_t depth;
    };
    std::vector<Run> runs;
    if (entries_.size() > 1)
        runs.push_back({0, entries_.size(), 0});
    while (!runs.empty()) {
        Run run = runs.back();
        runs.pop_back();
        uint64_t *first = entries_.data() + run.begin;
        uint64_t *last = entries_.data() + run.end;
        // Each name is three reads away (slot, record, text), none of them
        // likely in the cache: they are asked for ahead, a step apart.
        uint32_t const AHEAD = 8;
        bool alike = true;
        uint64_t firstKey = 0;
        for (uint64_t *e = first; e < last; ++e) {
            if (last - e > 2 * AHEAD)
                VY_PREFETCH(record(e[2 * AHEAD], slotMask));
            if (last - e > AHEAD)
                VY_PREFETCH(record(e[AHEAD], slotMask)->name.buffer());
            uint64_t key = keyAt(record(*e, slotMask)->name.chars(), run.depth, keyBytes);
            *e = key << slotBits | (*e & slotMask);
            if (e == first)
                firstKey = key;
            else
                alike = alike && key == firstKey;
        }
        // Names that agree in all their bytes so far, none of them at its
        // end, go on to their next ones; a zero among them means the names
        // end there alike, which unique names never do.
        if (alike) {
            if ((firstKey & 0xFF) != 0)
                runs.push_back({run.begin, run.end, run.depth + keyBytes});
            continue;
        }
        std::sort(first, last);
        for (uint64_t *e = first; e < last;) {
            uint64_t key = *e >> slotBits;
            uint64_t *same = e + 1;
            while (same < last && (*same >> slotBits) == key)
                ++same;
            if (same - e > 1 && (key & 0xFF) != 0)
                runs.push_back({static_cast<size_t>(e - entries_.data()), static_cast<size_t>(same - entries_.data()),
                                run.depth + keyBytes});
            e = same;
        }
    }
    // The loads are independent of one another, so they overlap.
    for (uint64_t &e : entries_)
        e = reinterpret_cast<uintptr_t>(record(e, slotMask));
}
