#pragma once

#include "stubgen/headers.h"

namespace stubgen {

class Diagnostics;
class RunIndex;

// The checks of a run over every description read, those named on the
// command line and those found on the search path alike: what a
// transcription of a method table gets wrong (an index that is not its
// entry's position unless a swap says so, a duplicate index, signature or
// C++ declaration, a missing "_packObject()" at 0, an unknown type), bases
// that are not described or loop, and republished slots: a stub marked
// `replaces` must match a base method by name and parameter types, and one
// that matches must say so; and what each pattern can write (stubgen/
// headers.h), so that a run these checks pass is written without a fault.
// Each fault is reported as file:line; the answer is false when any was.
// Completes the model with what needs the other classes
// (Method::replacedFrom, resultKind, failValue, Member::failValue,
// Param::mayBeNil) through the index, which is over the run. A run that is
// to be generated names only handles of its own classes (OF_THE_RUN); a
// description checked alone may name classes described elsewhere with a
// `handle` line (DECLARED).
bool checkRun(RunIndex const &index, Handles handles, Diagnostics &diag);

}  // namespace stubgen
