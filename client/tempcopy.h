#pragma once

// Copying a file over another without losing the target to a copy that
// fails half-way: the copy is written to a new file next to the target,
// created exclusively, and takes the target's place only when complete.

#include "base/pathname.h"

// 0 when `to` now holds `from`'s contents; -1, with the system's message
// added, when it could not, `to` left as it was and the temporary file
// removed. With `keepMode` the copy takes the existing target's
// permission bits before it replaces it.
int copyInPlace(PathName const &from, PathName const &to, bool keepMode);
