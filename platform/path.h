#pragma once

#include <string>

#include "platform/winerr.h"

// The system writes paths as Win32 does: "\" between components and an
// optional drive ("C:\dir\f.txt"), and like Win32 it also takes "/" wherever
// it looks for a separator. At the operating-system boundary every "\"
// becomes "/" and a leading drive is dropped, so a POSIX path from a user
// ("/opt/suite") passes through unchanged; folders that come back from the
// system (current and temporary directory) have their "/" turned into "\".
namespace platform {

inline bool isSeparator(char c) { return c == '\\' || c == '/'; }

// A drive letter and colon at the start ("C:"), as Win32 names it.
inline bool hasDrive(char const *path) {
    return path && ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')) &&
           path[1] == ':';
}

// The path as Linux reads it: "\" to "/", a leading drive dropped
// ("C:\x\y" gives "/x/y", "C:x" gives "x"). A null path gives "".
std::string nativePath(char const *path);

// A path from Linux in the system's form: "/" to "\".
std::string systemPath(char const *native);

}  // namespace platform

namespace win {

// Win32 contract: the length written (without the terminating zero); when
// the buffer is too small, the size needed (with it) and nothing written;
// 0 on failure with the last error set. The folder comes in "\" form.
DWORD GetCurrentDirectoryA(DWORD size, char *buffer);

// 1 on success, 0 on failure with the last error set.
int SetCurrentDirectoryA(char const *path);

// The folder for scratch files is win::GetTempPathA (platform/sysinfo.h).

}  // namespace win
