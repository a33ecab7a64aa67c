/*
 * Converts path text between the "\" and "/" forms, and reads and sets the current directory with
 * it. GetCurrentDirectoryA converts what getcwd gives and leaves the length contract to copyOut;
 * SetCurrentDirectoryA converts before chdir.
 */
#include "platform/path.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "platform/files.h"

namespace platform {

std::string nativePath(char const *path) {
    if (!path) return std::string();
    if (hasDrive(path)) path += 2;
    std::string out(path);
    for (char &c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string systemPath(char const *native) {
    if (!native) return std::string();
    std::string out(native);
    for (char &c : out)
        if (c == '/') c = '\\';
    return out;
}

}  // namespace platform

namespace win {
namespace {

DWORD copyOut(std::string const &text, DWORD size, char *buffer) {
    DWORD length = static_cast<DWORD>(text.size());
    // The zero needs room too: "\tmp" has length 4, so a size of 4 answers 5 and writes nothing.
    if (!buffer || size < length + 1) return length + 1;
    std::memcpy(buffer, text.c_str(), length + 1);
    return length;
}

}  // namespace

DWORD GetCurrentDirectoryA(DWORD size, char *buffer) {
    // getcwd itself has no useful upper bound; grow until it fits.
    std::string cwd(256, '\0');
    while (!getcwd(&cwd[0], cwd.size())) {
        // Only ERANGE means the buffer was too small; the doubling ends after a try with 2 MiB.
        if (errno != ERANGE || cwd.size() > (1u << 20)) {
            setErrorFromErrno();
            return 0;
        }
        cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    clearLastError();
    return copyOut(platform::systemPath(cwd.c_str()), size, buffer);
}

int SetCurrentDirectoryA(char const *path) {
    if (!path || chdir(platform::nativePath(path).c_str()) != 0) {
        if (path) setErrorFromErrno(); else SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    clearLastError();
    return 1;
}

}  // namespace win
