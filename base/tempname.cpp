/*
 * Builds names for scratch files and, separately, picks a folder for them. makeTempName() fills
 * the shared folder and prefix buffers, then formatName() prints them with the process id and the
 * current counter, so the buffers must be set before it runs. tempName() keeps the latest result
 * in a static pointer, and both tempPathName() forms go through it. tempDirectory() uses none of
 * that state and remembers its own choice.
 */
#include "base/tempname.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/procenv.h"
#include "platform/sysinfo.h"

namespace {

constexpr unsigned FOLDER_SIZE = 228;  // characters, the closing separator included
constexpr unsigned PREFIX_SIZE = 5;
constexpr unsigned NAME_SIZE = 260;
char const DEFAULT_PREFIX[] = "merro";

char folderBuffer[FOLDER_SIZE + 1];
char prefixBuffer[PREFIX_SIZE + 1];
// Carries on from call to call, so two names made in a row differ even if no file was created in
// between.
uint32_t counter = 0;

// The name tempName() hands out; released when the next one is made.
char *&currentName() {
    static char *name = nullptr;
    return name;
}

void formatName(char *buffer) {
    // The longest name is 228 + 5 + 8 + 1 + 8 + 4 = 254 characters, which fits NAME_SIZE with its
    // terminator.
    std::snprintf(buffer, NAME_SIZE, "%s%s%08x_%x.tmp", folderBuffer, prefixBuffer,
                  static_cast<unsigned>(win::GetCurrentProcessId()), static_cast<unsigned>(counter));
}

bool writable(char const *path) { return win::_access(path, 2) == 0; }

// The value of a process variable at any length; empty when it is not set.
String processVariable(char const *name) {
    win::DWORD needed = win::GetEnvironmentVariableA(name, nullptr, 0);
    if (needed == 0) return String();
    std::vector<char> value(needed + 1);
    win::DWORD length = win::GetEnvironmentVariableA(name, value.data(), static_cast<win::DWORD>(value.size()));
    // A length that reaches the buffer size means the value grew between the two calls; it counts
    // as unset.
    if (length == 0 || length >= value.size()) return String();
    return String(value.data());
}

}  // namespace

char *makeTempName(char const *folder, char const *prefix) {
    if (!folder || !*folder || std::strlen(folder) >= FOLDER_SIZE) {
        win::DWORD length = win::GetTempPathA(FOLDER_SIZE, folderBuffer);
        // A system folder too long for the buffer leaves the current one.
        if (length == 0 || length >= FOLDER_SIZE) std::strcpy(folderBuffer, ".\\");
    } else {
        size_t length = std::strlen(folder);
        std::memcpy(folderBuffer, folder, length + 1);
        if (!platform::isSeparator(folder[length - 1])) {
            // The longest folder accepted, 227 characters, puts the separator at index 227 and the
            // terminator at 228, the buffer's last element.
            folderBuffer[length] = '\\';
            folderBuffer[length + 1] = '\0';
        }
    }
    std::strncpy(prefixBuffer, prefix ? prefix : DEFAULT_PREFIX, PREFIX_SIZE);
    // strncpy writes no terminator when the prefix has five characters or more, as the default
    // has.
    prefixBuffer[PREFIX_SIZE] = '\0';

    char *name = new (std::nothrow) char[NAME_SIZE];
    if (!name) return nullptr;
    ++counter;
    formatName(name);
    while (win::_access(name, 0) == 0) {
        ++counter;
        formatName(name);
    }
    return name;
}

char const *tempName(char const *folder, char const *prefix) {
    char cut[PREFIX_SIZE + 1];
    if (prefix && std::strlen(prefix) > PREFIX_SIZE) {
        std::memcpy(cut, prefix, PREFIX_SIZE);
        cut[PREFIX_SIZE] = '\0';
        prefix = cut;
    }
    // The old buffer goes first; the assignment then replaces its pointer, with null on failure,
    // so it is not freed twice.
    delete[] currentName();
    currentName() = makeTempName(folder, prefix);
    if (!currentName()) tempNameFailed();
    return currentName();
}

void tempNameFailed() {
    std::perror("cannot make temporary file name");
    std::exit(1);
}

PathName tempPathName(char const *prefix) { return PathName(tempName(nullptr, prefix)); }

PathName tempPathName(Location const &folder, char const *prefix) {
    return PathName(tempName(folder.text(), prefix));
}

Location tempDirectory() {
    static String chosen;
    if (!chosen.isEmpty()) return Location(chosen);
    // The process environment as the system sees it: names ignore case.
    String temp = processVariable("TEMP");
    if (!temp.isEmpty()) {
        // TEMP is taken without the write test that the two later candidates must pass.
        chosen = temp;
        return Location(chosen);
    }
    win::DWORD needed = win::GetCurrentDirectoryA(0, nullptr);
    if (needed > 0) {
        std::vector<char> cwd(needed + 1);
        win::DWORD length = win::GetCurrentDirectoryA(static_cast<win::DWORD>(cwd.size()), cwd.data());
        // On success the length leaves out the terminator; one as large as the buffer means the
        // path did not fit.
        if (length > 0 && length < cwd.size() && writable(cwd.data())) {
            chosen = cwd.data();
            return Location(chosen);
        }
    }
    // The installation's own temp folder, named through the process variable.
    String home = processVariable("VY_HOME");
    // A value set through the environment carries its mode: "d:\q;PW".
    if (int mode = home.index(';'); mode >= 0) home = String(home(0, mode));
    if (!home.isEmpty()) {
        String below(home);
        below += "\\temp";
        if (writable(below)) {
            chosen = below;
            return Location(chosen);
        }
    }
    return Location();
}
