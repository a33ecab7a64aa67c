#pragma once

// The server's version states that the client logic tells apart, as values
// of the model's Version::Status: only working versions are frozen and
// uploaded, only frozen ones unfrozen; a frozen or archived version's
// contents are the server's. The model declares the type without naming
// its values, so they are named here, once, for the whole client layer.

#include "model/model.h"

namespace versionstate {

constexpr Version::Status WORKING = static_cast<Version::Status>(1);
constexpr Version::Status FROZEN = static_cast<Version::Status>(2);
constexpr Version::Status INACTIVE = static_cast<Version::Status>(3);
constexpr Version::Status ARCHIVED = static_cast<Version::Status>(4);

// The contents are the server's stored ones, not a working file's (an int
// takes the answers that may also be -1 for a failed read).
inline bool keptContents(int status) { return status == FROZEN || status == ARCHIVED; }

}  // namespace versionstate
