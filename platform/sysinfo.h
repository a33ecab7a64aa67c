#pragma once

#include <cstdint>

#include "platform/winerr.h"

// What Win32 tells a program about the system, this process and its user,
// answered from Linux. The system reports itself as the Windows NT family.
namespace win {

// Major version in the low byte, minor in the next, build number in the high
// word; the top bit is clear (NT family).
DWORD GetVersion();

// The process id: GetCurrentProcessId, with the file services.

// The folder for scratch files, with "\\" as separator and ending in one:
// TMP, else TEMP, else TMPDIR, else "/tmp" (so "\\tmp\\"). Answers the
// length copied without the zero, or the size needed (zero included) when
// the buffer is too small; 0 on failure.
DWORD GetTempPathA(DWORD size, char *buffer);

// The host's name, as the system knows it. On entry *size is the buffer's
// size; on success it holds the length copied and the answer is non-zero;
// when too small, *size holds the size needed and ERROR_BUFFER_OVERFLOW (111)
// is set.
int GetComputerNameA(char *buffer, DWORD *size);

// The name of the account running the process, from the account database.
// On entry *size is the buffer's size; on success it holds the length
// copied with its zero. Too small: 0, *size the size needed,
// ERROR_INSUFFICIENT_BUFFER (122).
int GetUserNameA(char *buffer, DWORD *size);

// Looks a host name up and answers its first IPv4 address, first octet in
// the most significant byte; 0 when the name is unknown (*found says which).
// A name found is answered from memory afterwards (platform/hostlookup.h).
uint32_t hostAddressOf(char const *name, int *found);

// Puts HOMEDRIVE and HOMEPATH into the environment as a logon would when
// neither is there: HOMEDRIVE empty and HOMEPATH the value of HOME. Runs its
// check once per process; the process environment calls it before its first
// answer.
void supplyLogonEnvironment();
// The check itself, each time it is called.
void applyLogonDefaults();

// The registry holds nothing here: every key opens as "not found".
using HKEY = void *;
using LONG = int32_t;
extern HKEY const HKEY_CURRENT_USER;
extern HKEY const HKEY_LOCAL_MACHINE;
constexpr DWORD KEY_READ = 0x20019;

LONG RegOpenKeyExA(HKEY key, char const *subKey, DWORD options, DWORD access, HKEY *result);
LONG RegQueryValueExA(HKEY key, char const *valueName, DWORD *reserved, DWORD *type,
                      unsigned char *data, DWORD *size);
LONG RegCloseKey(HKEY key);

}  // namespace win
