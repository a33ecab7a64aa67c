#pragma once

#include <vector>

#include "stubgen/description.h"

namespace stubgen {

class Diagnostics;

// The checks of a run over every description read, those named on the
// command line and those found on the search path alike: what a
// transcription of a method table gets wrong (an index that is not its
// entry's position unless a swap says so, a duplicate index, signature or
// C++ declaration, a missing "_packObject()" at 0, an unknown type), bases
// that are not described or loop, and republished slots: a stub marked
// `replaces` must match a base method by name and parameter types, and one
// that matches must say so. Each fault is reported as file:line; the answer
// is false when any was. Completes the model with what needs the other
// classes (Method::replacedFrom, resultKind, failValue, Param::mayBeNil).
bool checkRun(std::vector<Description> &run, Diagnostics &diag);

}  // namespace stubgen
