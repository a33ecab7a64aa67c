#pragma once

// The steps the configuration and phase versions' client halves share
// around their remote methods: the working test, and the collecting freeze
// below a version in the name of its current context.

#include "model/model.h"
#include "base/exchandler.h"

namespace versionsteps {

enum { WORKING = 1 };

inline int messageCount() { return static_cast<int>(ExceptionHandler::instance()->count()); }
inline bool failedSince(int mark) { return messageCount() > mark; }

// 1 when the version is working, 0 when not, -1 when its load failed.
inline int working(Version_proxy &version) {
    int const mark = messageCount();
    int const status = static_cast<int>(version.status());
    return failedSince(mark) ? -1 : status == WORKING ? 1 : 0;
}

// The freeze of `frozenBelow`'s working externals in the name of its
// current context (read first, for the roll-back): 0, or -1 after the
// collecting freeze rolled back or the context could not be read.
template <class V>
int collect(V const &frozenBelow, String const &comment, ConfigVersion &context, ORB_Sequence<FileVersion> &frozen) {
    int const mark = messageCount();
    context = frozenBelow->currentContext();
    if (failedSince(mark)) return -1;
    return frozenBelow->freezeWorkingExternals(comment, frozen);
}

}  // namespace versionsteps
