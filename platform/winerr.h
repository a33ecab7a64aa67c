#pragma once

#include <cerrno>

// The three error values of the original platform, kept apart as there:
// the last Win32 error, the last Windows Sockets error, and the runtime
// library's errno (the C library's own). An emulated Win32 call sets the
// Win32 value, an emulated socket call the Sockets value; each clears the
// stale one of its own kind when it succeeds, so that a system-error
// message built afterwards names the failure that really happened.
namespace win {

using DWORD = unsigned int;

DWORD GetLastError();
void SetLastError(DWORD code);

int WSAGetLastError();
void WSASetLastError(int code);

// Win32 error codes that the emulated calls report.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_DRIVE = 15;
constexpr DWORD ERROR_CURRENT_DIRECTORY = 16;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_LOCK_VIOLATION = 33;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_BUSY = 170;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_DIRECTORY = 267;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;
constexpr DWORD ERROR_IO_DEVICE = 1117;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_TIMEOUT = 1460;

// The system's own text for a Win32 error code, without a line end, or
// null when the system has none for it (the caller then falls back to
// its own wording). The texts are static.
char const *systemMessageText(DWORD code);

// The Win32 code that a failed POSIX call's errno stands for. EEXIST has
// two Win32 faces: a file that CreateFile or CopyFile would not overwrite
// (ERROR_FILE_EXISTS) and a directory or move target that is already
// there (ERROR_ALREADY_EXISTS); existsCode picks the one the emulated
// call reports. An errno of 0 gives ERROR_SUCCESS; one without a closer
// match gives ERROR_INVALID_FUNCTION.
DWORD errorFromErrno(int errnoValue, DWORD existsCode = ERROR_FILE_EXISTS);

// After a failed emulated Win32 call: the last Win32 error becomes the
// code of errnoValue (errno by default); returns that code.
DWORD setErrorFromErrno(int errnoValue = errno, DWORD existsCode = ERROR_FILE_EXISTS);

// After a successful emulated Win32 call: a stale Win32 error must not be
// taken for the cause of a later failure of another kind.
void clearLastError();

// After a failed runtime-style call (the C library's kind, reporting
// through errno): errno becomes the error and the stale Win32 and Sockets
// errors are cleared, so that they do not win over it; answers -1.
int failRuntime(int error);

// The Windows Sockets code (10004 ...) that a failed socket call's errno
// stands for; 0 for an errno of 0. A socket failure without a closer
// match gives WSAEINVAL (10022).
int socketErrorFromErrno(int errnoValue);

// After a failed emulated socket call: the last Sockets error becomes the
// code of errnoValue and the last Win32 error is cleared, because the
// Win32 error is looked at first and would otherwise hide this one;
// returns the Sockets code.
int setSocketErrorFromErrno(int errnoValue = errno);

// The Windows Sockets code of a failed host lookup: from h_errno after
// gethostbyname and its kin, and from the result of getaddrinfo
// (HOST_NOT_FOUND 11001, TRY_AGAIN 11002, NO_RECOVERY 11003, NO_DATA 11004).
int socketErrorFromHostError(int hostError);
int socketErrorFromAddrInfo(int addrInfoError);

// After a successful emulated socket call.
void clearSocketError();

// Before a runtime-library call whose failure leaves only errno behind:
// clears the Win32 and Sockets values and errno, so that a system-error
// message built on failure reports errno.
void clearErrors();

}  // namespace win
