/*
 * Answers Win32 questions about version, folders, names, environment and registry with host calls
 * and the emulated environment. GetTempPathA and the logon defaults read variables through one
 * helper, while the computer name, user name and host address come from the host, with errno put
 * back afterwards so that the failure shows in the answer or the Win32 error.
 * supplyLogonEnvironment and applyLogonDefaults call each other, and a static flag ends that
 * circle. The registry calls keep no state and answer from the key alone.
 */
#include "platform/sysinfo.h"

#include "platform/hostlookup.h"
#include "platform/procenv.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace win {
namespace {

// No account maps to the process's user id (Win32's ERROR_NONE_MAPPED).
constexpr DWORD NO_ACCOUNT = 1332;

// Windows XP: 5.1, build 2600.
constexpr DWORD VERSION_MAJOR = 5;
constexpr DWORD VERSION_MINOR = 1;
constexpr DWORD VERSION_BUILD = 2600;

// A variable's value, found ignoring case; false when there is none.
bool variable(char const *name, std::string &value) {
    // By the Win32 contract a null buffer asks for the size with its zero, so 0 means no such
    // variable, while a variable set to nothing needs 1 and ends as true with an empty value.
    DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
    if (needed == 0)
        return false;
    std::vector<char> buffer(needed);
    DWORD got = GetEnvironmentVariableA(name, buffer.data(), needed);
    if (got >= needed)
        return false;  // changed in between; cannot happen in one thread
    value.assign(buffer.data(), got);
    return true;
}

}  // namespace

// Going through an unsigned integer of pointer width keeps the top bit from being sign-extended.
// The registry calls here compare a key with null and never follow it.
HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));

// 2600, 1 and 5 pack into 0x0A280105.
DWORD GetVersion() { return (VERSION_BUILD << 16) | (VERSION_MINOR << 8) | VERSION_MAJOR; }

// With no variable set the folder becomes "\\tmp\\", five characters: a size of 6 copies it and
// answers 5, a size of 5 copies nothing and answers 6.
DWORD GetTempPathA(DWORD size, char *buffer) {
    std::string folder;
    // An empty value is passed over like a missing one, so the folder is never empty when back()
    // is called on it below.
    if (!(variable("TMP", folder) && !folder.empty()) &&
        !(variable("TEMP", folder) && !folder.empty()) &&
        !(variable("TMPDIR", folder) && !folder.empty()))
        folder = "/tmp";
    for (char &c : folder)
        if (c == '/')
            c = '\\';
    if (folder.back() != '\\')
        folder += '\\';
    SetLastError(0);
    if (buffer == nullptr || folder.size() >= size)
        return static_cast<DWORD>(folder.size() + 1);
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return static_cast<DWORD>(folder.size());
}

int GetComputerNameA(char *buffer, DWORD *size) {
    // One byte more than the host is told of, and all zero, so the name stays terminated even if
    // the host cuts it at 256 bytes.
    char name[256 + 1] = {};
    int savedErrno = errno;
    int rc = gethostname(name, sizeof name - 1);
    errno = savedErrno;
    if (rc != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    size_t length = std::strlen(name);
    // Equal is too small as well, because the zero needs a place: "box" has length 3 and needs a
    // size of 4. On success *size becomes 3 here, whereas GetUserNameA would report 4.
    if (buffer == nullptr || size == nullptr || length >= *size) {
        if (size != nullptr)
            *size = static_cast<DWORD>(length + 1);
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return 0;
    }
    std::memcpy(buffer, name, length + 1);
    *size = static_cast<DWORD>(length);
    SetLastError(0);
    return 1;
}

int GetUserNameA(char *buffer, DWORD *size) {
    int savedErrno = errno;
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    // The strings of the account entry lie in this buffer, so it must live until the name has been
    // copied out. A hint of -1 means the host states no limit.
    std::vector<char> scratch(hint > 0 ? static_cast<size_t>(hint) : 1024);
    passwd entry;
    passwd *found = nullptr;
    int rc;
    // ERANGE means the entry did not fit. The buffer doubles until it reaches 1 MiB; if that is
    // still too small, the call ends as an unknown account.
    while ((rc = getpwuid_r(getuid(), &entry, scratch.data(), scratch.size(), &found)) == ERANGE &&
           scratch.size() < (1u << 20))
        scratch.resize(scratch.size() * 2);
    errno = savedErrno;
    // An id without an account gives rc 0 and a null result, so both must be looked at.
    if (rc != 0 || found == nullptr || found->pw_name == nullptr) {
        SetLastError(NO_ACCOUNT);
        return 0;
    }
    size_t length = std::strlen(found->pw_name);
    if (buffer == nullptr || size == nullptr || length >= *size) {
        if (size != nullptr)
            *size = static_cast<DWORD>(length + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, found->pw_name, length + 1);
    *size = static_cast<DWORD>(length + 1);
    SetLastError(0);
    return 1;
}

uint32_t hostAddressOf(char const *name, int *found) {
    if (found != nullptr)
        *found = 0;
    // No look-up for an empty name, unlike gethostbyname in the socket layer, which takes it for
    // this host.
    if (name == nullptr || *name == '\0')
        return 0;
    std::string canon;
    std::vector<uint32_t> addresses;
    int savedErrno = errno;
    int rc = platform::lookUpHost(name, canon, addresses);
    errno = savedErrno;
    if (rc != 0)
        return 0;
    if (found != nullptr)
        *found = 1;
    return ntohl(addresses.front());
}

void supplyLogonEnvironment() {
    static bool done = false;
    if (done)
        return;
    done = true;  // first, so that the look-ups below do not come back here
    applyLogonDefaults();
}

void applyLogonDefaults() {
    // On a first direct call this runs a complete check of its own through supplyLogonEnvironment,
    // and the check below then runs again.
    supplyLogonEnvironment();
    // Look-ups that find nothing may set the Win32 error, so the caller's value is kept and put
    // back at the end.
    DWORD savedError = GetLastError();
    std::string drive, path, home;
    // Either variable alone is enough to leave both as they are, and without HOME nothing is set.
    if (!variable("HOMEDRIVE", drive) && !variable("HOMEPATH", path) && variable("HOME", home)) {
        SetEnvironmentVariableA("HOMEDRIVE", "");
        SetEnvironmentVariableA("HOMEPATH", home.c_str());
    }
    SetLastError(savedError);
}

// The code is the return value, as in Win32, and the last error is not touched. The result is
// nulled even on failure, so closing it afterwards gives ERROR_INVALID_HANDLE.
LONG RegOpenKeyExA(HKEY key, char const *, DWORD, DWORD, HKEY *result) {
    if (result != nullptr)
        *result = nullptr;
    return key == nullptr ? static_cast<LONG>(ERROR_INVALID_HANDLE)
                          : static_cast<LONG>(ERROR_FILE_NOT_FOUND);
}

LONG RegQueryValueExA(HKEY key, char const *, DWORD *, DWORD *, unsigned char *, DWORD *) {
    return key == nullptr ? static_cast<LONG>(ERROR_INVALID_HANDLE)
                          : static_cast<LONG>(ERROR_FILE_NOT_FOUND);
}

LONG RegCloseKey(HKEY key) {
    return key == nullptr ? static_cast<LONG>(ERROR_INVALID_HANDLE) : 0;
}

}  // namespace win
