#pragma once

#include "base/pathname.h"

// Names for scratch files: folder, prefix (at most five characters,
// "merro" by default), the process id in eight hexadecimal digits, "_", a
// counter and ".tmp", as in C:\tmp\merro00001a2b_1.tmp. A name is skipped
// while a file or directory of that name exists. Only names are made here:
// a caller that creates the file must do so exclusively (makeTempFile()
// does), because another process may take the name in between.

// A new buffer of 260 characters with an unused name, null when it cannot
// be allocated; the caller releases it with delete[]. A null folder, or one
// of 228 characters or more, means the system's temporary folder; a null
// prefix the default.
char *makeTempName(char const *folder, char const *prefix);

// The same name kept by the module: valid until the next call. When no name
// can be made, tempNameFailed().
char const *tempName(char const *folder, char const *prefix);

// "cannot make temporary file name" as perror writes it, then exit(1).
[[noreturn]] void tempNameFailed();

// The name as a path, in the system's temporary folder or in the folder.
PathName tempPathName(char const *prefix = nullptr);
PathName tempPathName(Location const &folder, char const *prefix = nullptr);

// A folder for scratch files: TEMP from the process environment as it is,
// else the current directory when writable, else the folder temp below the
// process variable VY_HOME when writable; "." when none is (and the next
// call looks again). A choice once made answers every later call. An empty
// TEMP names no folder and counts as unset, as on the original system,
// where a variable set to nothing is removed.
Location tempDirectory();
