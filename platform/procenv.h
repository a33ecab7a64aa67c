#pragma once

#include "platform/winerr.h"

// The process environment as Win32 shows it, over the C library's own
// (environ, setenv, unsetenv). Names are matched ignoring letter case, as on
// Windows: setting a name replaces every entry that differs from it only by
// case, so a child process never inherits two spellings of one variable.
// The C library keeps its own copies of the texts; nothing handed out here
// shares storage with a caller.
namespace win {

using BOOL = int;

// Copies the value of the first entry whose name equals the given one
// ignoring case into the buffer. Answers the length copied (without the
// zero); when the buffer is too small, the size needed (zero included) and
// nothing is copied; 0 with ERROR_ENVVAR_NOT_FOUND (203) when there is none.
DWORD GetEnvironmentVariableA(char const *name, char *buffer, DWORD size);

// Sets the variable to the value, or removes it when the value is null.
// Answers non-zero on success; 0 with ERROR_INVALID_PARAMETER (87) for a
// null or empty name or one holding "=", and with ERROR_ENVVAR_NOT_FOUND
// (203) when removing a variable that is not there.
BOOL SetEnvironmentVariableA(char const *name, char const *value);

// The runtime's environment array (NAME=VALUE texts ending in a null
// pointer), read-only: it belongs to the C library and changes with every
// SetEnvironmentVariableA.
char const *const *runtimeEnvironment();

}  // namespace win
