#include "platform/procenv.h"

#include "platform/sysinfo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>

extern char **environ;

namespace win {
namespace {

// The value of an entry whose name equals the given one ignoring case, or
// null. Entries without "=" hold no variable and are passed over.
char const *valueIn(char const *entry, char const *name, size_t nameLength) {
    char const *eq = std::strchr(entry, '=');
    if (eq == nullptr || static_cast<size_t>(eq - entry) != nameLength)
        return nullptr;
    return strncasecmp(entry, name, nameLength) == 0 ? eq + 1 : nullptr;
}

// The exact spellings of every entry matching the name, copied out first:
// unsetenv changes the array that is being walked.
std::vector<std::string> spellingsOf(char const *name) {
    std::vector<std::string> names;
    size_t length = std::strlen(name);
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        if (valueIn(*entry, name, length) != nullptr)
            names.emplace_back(*entry, length);
    return names;
}

bool validName(char const *name) {
    return name != nullptr && *name != '\0' && std::strchr(name, '=') == nullptr;
}

}  // namespace

DWORD GetEnvironmentVariableA(char const *name, char *buffer, DWORD size) {
    supplyLogonEnvironment();
    if (validName(name)) {
        size_t length = std::strlen(name);
        for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            char const *value = valueIn(*entry, name, length);
            if (value == nullptr)
                continue;
            size_t valueLength = std::strlen(value);
            SetLastError(0);
            if (buffer == nullptr || valueLength >= size)
                return static_cast<DWORD>(valueLength + 1);
            std::memcpy(buffer, value, valueLength + 1);
            return static_cast<DWORD>(valueLength);
        }
    }
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
}

BOOL SetEnvironmentVariableA(char const *name, char const *value) {
    supplyLogonEnvironment();
    if (!validName(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int savedErrno = errno;  // errno is the runtime's value, not ours to change
    std::vector<std::string> spellings = spellingsOf(name);
    if (value == nullptr && spellings.empty()) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    for (std::string const &spelling : spellings)
        if (value == nullptr || spelling != name)
            unsetenv(spelling.c_str());
    BOOL ok = 1;
    SetLastError(0);
    if (value != nullptr && setenv(name, value, 1) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        ok = 0;
    }
    errno = savedErrno;
    return ok;
}

char const *const *runtimeEnvironment() {
    supplyLogonEnvironment();
    static char const *const empty[] = {nullptr};
    return environ != nullptr ? environ : empty;
}

}  // namespace win
