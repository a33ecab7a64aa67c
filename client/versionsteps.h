#pragma once

// The steps the configuration and phase versions' client halves share
// around their remote methods: the working test, the collecting freeze
// below a version in the name of its current context, and the freeze of
// the working counterparts of another version's members; and the test of
// a version state whose contents are the server's, which the system and
// external file versions' halves share.

#include "client/common.h"
#include "client/uextcoll.h"
#include "model/model.h"

namespace versionsteps {

// The contents are the server's stored ones, not a working file's (an int
// takes the answers that may also be -1 for a failed read).
inline bool keptContents(int status) { return status == Version::FROZEN || status == Version::ARCHIVED; }

// 1 when the version is working, 0 when not, -1 when its load failed.
inline int working(Version_proxy &version) {
    unsigned const mark = client::handler()->count();
    Version::Status const status = version.status();
    return client::handler()->arrivedSince(mark) ? -1 : status == Version::WORKING ? 1 : 0;
}

// The freeze of `frozenBelow`'s working externals, into a fresh list, in
// the name of its current context (read first, for a roll-back after a
// later step): 0, or -1 after the context could not be read or the
// collecting freeze failed. A collecting freeze rolls back what it froze
// itself; one that could not read its own context froze nothing, so the
// fresh list is empty then.
template <class V>
int collect(V const &frozenBelow, String const &comment, ConfigVersion &context, ORB_Sequence<FileVersion> &frozen) {
    unsigned const mark = client::handler()->count();
    context = frozenBelow->currentContext();
    if (client::handler()->arrivedSince(mark)) return -1;
    return frozenBelow->freezeWorkingExternals(comment, frozen);
}

// For each version of `theirs` in order, self's working version of the
// same Phase or System (found by `counterpart`, which leaves it empty when
// there is none or it is not working) freezes its working externals into
// the one list. 0, or -1 once the whole list is rolled back in `context`,
// whatever failed: a look-up, or a collecting freeze (which may not have
// been able to roll back, when its own context could not be read).
template <class Self, class V>
int freezeCounterparts(Self &self, ORB_Sequence<V> const &theirs, int (*counterpart)(Self &, V const &, V &),
                       String const &comment, ConfigVersion const &context, ORB_Sequence<FileVersion> &frozen) {
    for (int i = 0; i < theirs.length(); ++i) {
        if (theirs[i].isNil()) continue;
        V mine;
        if (counterpart(self, theirs[i], mine) == -1 ||
            (!mine.isNil() && mine->freezeWorkingExternals(comment, frozen) == -1)) {
            unfreezeExternalsIn(context, frozen);
            return -1;
        }
    }
    return 0;
}

}  // namespace versionsteps
