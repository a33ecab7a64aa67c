#include "environ/envsort.h"

#include "environ/vyenv.h"

#include <algorithm>

namespace {

// The eight bytes of the name from depth on, the first the highest, zeros
// after its end; depth lies within the name.
uint64_t keyAt(char const *name, uint32_t depth) {
    unsigned char const *c = reinterpret_cast<unsigned char const *>(name) + depth;
    uint64_t key = 0;
    for (int i = 0; i < 8 && c[i] != 0; ++i)
        key |= uint64_t(c[i]) << (56 - 8 * i);
    return key;
}

}  // namespace

VyEnvSorted::VyEnvSorted(VyEnvironment const &environment) {
    entries_.reserve(environment.count());
    VyEnvIter it(environment);
    for (VyVar *var = it.first(); var != nullptr; var = it.next())
        entries_.push_back({0, var});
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
        Entry *first = entries_.data() + run.begin;
        Entry *last = entries_.data() + run.end;
        for (Entry *e = first; e < last; ++e)
            e->key = keyAt(e->var->name.chars(), run.depth);
        std::sort(first, last, [](Entry const &a, Entry const &b) { return a.key < b.key; });
        for (Entry *e = first; e < last;) {
            Entry *same = e + 1;
            while (same < last && same->key == e->key)
                ++same;
            // Names that agree in eight bytes, none of them the end, go on
            // to their next eight; a zero among them means the names end
            // there alike, which unique names never do.
            if (same - e > 1 && (e->key & 0xFF) != 0)
                runs.push_back({static_cast<size_t>(e - entries_.data()), static_cast<size_t>(same - entries_.data()),
                                run.depth + 8});
            e = same;
        }
    }
}
