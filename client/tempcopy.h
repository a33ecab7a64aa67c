#pragma once

// A scratch file for contents that pass through the file system. A file
// copied over another is written beside it and put in its place whole
// (copyFileInPlace, base/filesys.h).

#include "base/filesys.h"
#include "base/pathname.h"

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
