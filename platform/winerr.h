#pragma once

// The three error values of the original platform, kept apart as there:
// the last Win32 error, the last Windows Sockets error, and the runtime
// library's errno (the C library's own). An emulated Win32 call sets the
// Win32 value, an emulated socket call the Sockets value.
namespace win {

using DWORD = unsigned int;

DWORD GetLastError();
void SetLastError(DWORD code);

int WSAGetLastError();
void WSASetLastError(int code);

}  // namespace win
