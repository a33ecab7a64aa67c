#pragma once

// The runtime library's process calls over Linux: the path of the running
// program and running another program in its place. Like the other
// runtime-style calls (platform/files.h) each failure answers -1 and sets
// errno, clearing a stale Win32 and Windows Sockets error so that the
// system error reported is this one.
//
// The paths here are Linux's own, "/" between components, and are not
// converted: the program's path comes from the kernel and goes back to it
// (typically with a sibling's name in place of its own), and a "\" that a
// real folder name holds must survive the round trip.
namespace win {

// The path of the running program's file, symbolic links resolved, as
// the kernel names it: *path points at it, in storage of the runtime's
// that stays for the rest of the process. Found at the first call; a
// failure then (the name cannot be read, or it is longer than 64 KiB:
// ENAMETOOLONG) leaves *path null and is answered again on each call.
int _get_pgmptr(char const **path);

// Replaces this program with the one at path, which receives the argument
// and environment arrays (each ending in a null pointer) and this
// process's standard streams and id. Returns only on failure: -1, with
// errno (ENOENT, EACCES, ENOEXEC ...).
int _execve(char const *path, char const *const *argv, char const *const *envp);

}  // namespace win
