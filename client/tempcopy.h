#pragma once

// Copying a file over another without losing the target to a copy that
// fails half-way: the copy is written to a new file next to the target,
// created exclusively, and takes the target's place only when complete.
// And a scratch file for contents that pass through the file system.

#include "base/filesys.h"
#include "base/pathname.h"

// 0 when `to` now holds `from`'s contents; -1, with the system's message
// and the file system's numbered ones (copyFileInPlace, base/filesys.h),
// when it could not, `to` left as it was and the temporary file removed.
// With `keepMode` the copy takes the existing target's permission bits
// before it replaces it.
int copyInPlace(PathName const &from, PathName const &to, bool keepMode);

// Runs `use` on a new temporary file, created exclusively so that no name
// planted in the temporary folder is followed, and removes the file
// afterwards whatever happened (also after a download that failed half-way,
// and on SIGINT, SIGTERM or SIGHUP meanwhile): `use`'s answer, or -1 when
// no file could be made.
template <class Use>
int withTempFile(Use use) {
    PathName const temp = makeTempFile();
    if (temp.fileName().length() == 0) return -1;
    int const result = use(temp);
    removeFile(temp);
    return result;
}
