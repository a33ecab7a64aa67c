/*
 * Asks Windows for the machine's name and address and for the user's account name and home folder.
 * A host object does its lookup in the constructor and owns a malloc'd copy of the name. The user
 * data sit in one static record that findUser fills at the first userName or homeDirectory call.
 * Both return text held in that record, so a pointer from them must not be kept across forgetUser.
 */
#include "environ/host.h"

#include "base/string.h"
#include "environ/environ.h"
#include "platform/sysinfo.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned int HOST_NAME_BUFFER = 513;
constexpr win::DWORD USER_NAME_BUFFER = 80;
// GetVersion has this top bit set on the Windows 95 line and clear on NT systems.
constexpr win::DWORD WIN95_FAMILY = 0x80000000u;

// The user data, found once. Kept whole, however long: a name or folder
// cut to a fixed buffer would name another account or folder.
struct UserData {
    // Means looked up, not found: an empty name or home is kept as the answer and not asked for
    // again.
    bool known = false;
    String name;
    String home;
};

UserData &userData() {
    static UserData data;
    return data;
}

char *duplicate(char const *text) {
    if (text == nullptr)
        return nullptr;
    size_t length = std::strlen(text);
    char *copy = static_cast<char *>(checkedMalloc(static_cast<unsigned int>(length + 1)));
    std::memcpy(copy, text, length + 1);
    return copy;
}

// On success the count includes the terminator, so "clerk" gives 6 and is cut to 5. When the
// buffer is too small, the count is the size needed, which the next attempt uses.
String accountName() {
    win::DWORD size = USER_NAME_BUFFER;
    for (int attempt = 0; attempt < 3; ++attempt) {
        String buffer(' ', size);
        win::DWORD got = size;
        if (win::GetUserNameA(buffer.uniqueChars(), &got)) {
            buffer.truncate(got > 0 ? got - 1 : 0);
            return buffer;
        }
        // Another attempt helps only with a larger buffer; any other failure ends in the empty
        // name.
        if (win::GetLastError() != win::ERROR_INSUFFICIENT_BUFFER || got <= size)
            break;
        size = got;
    }
    return String();  // no account for this process: no name
}

String profileFolder() {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExA(win::HKEY_CURRENT_USER,
                           "Software\\Microsoft\\Windows\\CurrentVersion\\ProfileReconciliation", 0,
                           win::KEY_READ, &key) != 0)
        return String();
    String folder;
    win::DWORD size = 0;
    // The first query passes no buffer and only learns the size; the second reads the text.
    if (win::RegQueryValueExA(key, "ProfileDirectory", nullptr, nullptr, nullptr, &size) == 0 &&
        size > 0) {
        String buffer('\0', size);
        if (win::RegQueryValueExA(key, "ProfileDirectory", nullptr, nullptr,
                                  reinterpret_cast<unsigned char *>(buffer.uniqueChars()), &size) == 0)
            folder = buffer.chars();
    }
    win::RegCloseKey(key);
    return folder;
}

void findUser() {
    UserData &data = userData();
    if (data.known)
        return;
    data.known = true;
    data.name = accountName();
    data.name.toLower();
    if ((win::GetVersion() & WIN95_FAMILY) != 0) {
        data.home = profileFolder();
        return;
    }
    // Both are needed: "C:" and "\Users\clerk" give "C:\Users\clerk", while one alone falls
    // through to VY_HOME.
    char const *drive = Environ::get("HOMEDRIVE");
    char const *path = Environ::get("HOMEPATH");
    if (drive != nullptr && path != nullptr)
        data.home = String(drive) + path;
    else if (char const *installation = Environ::get("VY_HOME"))
        data.home = String(installation) + "\\etc";
    else
        data.home = String();
}

}  // namespace

Vy_Host::Vy_Host() : address_(0), addressLength_(16), name_(nullptr) {
    char buffer[HOST_NAME_BUFFER];
    win::DWORD size = sizeof buffer;
    if (!win::GetComputerNameA(buffer, &size))
        return;
    name_ = duplicate(buffer);
    int found = 0;
    uint32_t address = win::hostAddressOf(name_, &found);
    if (!found)
        return;
    address_ = address;
    for (char *c = name_; *c != '\0'; ++c)
        *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
}

Vy_Host::Vy_Host(Vy_Host const &other)
    : address_(other.address_), addressLength_(other.addressLength_), name_(duplicate(other.name_)) {}

Vy_Host &Vy_Host::operator=(Vy_Host const &other) {
    if (this != &other) {
        // Copied before the old text is freed; a null name stays null, and free accepts null.
        char *name = duplicate(other.name_);
        std::free(name_);
        name_ = name;
        address_ = other.address_;
        addressLength_ = other.addressLength_;
    }
    return *this;
}

Vy_Host::~Vy_Host() { std::free(name_); }

char const *Vy_Host::userName() {
    findUser();
    return userData().name;
}

char const *Vy_Host::homeDirectory() {
    findUser();
    return userData().home;
}

void Vy_Host::forgetUser() {
    UserData &data = userData();
    data.known = false;
    data.name = String();
    data.home = String();
}
