#pragma once

// Made-up remote classes for the ORB's tests of requests and connections:
// a class descriptor as the stub generator would write one, over one of two
// method tables, so that every test file calls the same methods.

#include "orb/classdesc.h"

#include <cstddef>

namespace fake {

// Entry 0 of every table, then resize(640, "wide") answering an int (the
// call of tests/support/loopconn.h), then a method without arguments.
inline ORB_MethodEntry const RESIZE_METHODS[] = {
    {"_packObject()", 0, 0},
    {"int resize(int width, String const & label)", 1, 0},
    {"int count()", 2, 0},
};

// A table whose entries carry ids other than their positions, as the
// remote file's does.
inline ORB_MethodEntry const SWAPPED_METHODS[] = {
    {"_packObject()", 0, 0},
    {"int upLoad()", 2, 0},
    {"int downLoad()", 1, 0},
};

// The class of that name and key with every entry of the table.
template <std::size_t N>
constexpr ORB_ClassDescriptor classOf(char const *name, char const *key, ORB_MethodEntry const (&methods)[N]) {
    return ORB_ClassDescriptor{name, key, static_cast<int>(N), methods};
}

}  // namespace fake
