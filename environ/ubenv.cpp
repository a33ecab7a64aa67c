#include "environ/ubenv.h"

#include "base/msgmodule.h"
#include "environ/environ.h"
#include "environ/host.h"
#include "environ/msgfiles.h"
#include "environ/varnames.h"
#include "platform/chartype.h"

#include <cctype>
#include <cstring>

namespace {

VyUBEnvironment *singleton_ = nullptr;
int composing_ = 0;  // nested: the first load runs inside instance()

// Message files are found through the installation layout from before main
// on. Installed from this file because every program that uses the
// environment or the installation paths links it (they all reach
// instance()); a static library would leave out a file of its own that
// nothing calls, and its installer with it.
struct MessageFileSearch {
    MessageFileSearch() { MessageModule::setFileLocator(&vyMessageFileName); }
} const messageFileSearch;

// "Vy_" in any case: the copy holds the names in upper case.
bool hasPrefix(char const *text) {
    return (text[0] == 'V' || text[0] == 'v') && (text[1] == 'Y' || text[1] == 'y') && text[2] == '_';
}

}  // namespace

VyBaseEnvPart::VyBaseEnvPart(VyUBEnvironment *owner) : owner_(owner) {}

VyBaseEnvPart::VyBaseEnvPart(VyBaseEnvPart const &other, VyUBEnvironment *owner)
    : VyEnvironment(other), owner_(owner) {}

VyBaseEnvPart &VyBaseEnvPart::operator=(VyBaseEnvPart const &other) {
    VyEnvironment::operator=(other);
    return *this;
}

int VyBaseEnvPart::load() {
    clear(1);
    loadDefaults();
    loadProcessVariables();
    VyVar *home = find(Vy_home);
    if (home == nullptr && owner_ != nullptr)
        home = owner_->userPart().find(Vy_home);
    if (home == nullptr)
        home = store(Vy_home, VY_DEFAULT_HOME, VyVar::RW, 1);
    String folder = home->value;  // the site file may change the record
    return readFile(PathName(Location(folder, "etc", nullptr), "vyenv", ""));
}

void VyBaseEnvPart::loadDefaults() {
    for (VyDefault const *row = vyDefaults; row->name != nullptr; ++row)
        store(row->name, row->value, VyVar::RW, 1);
}

void VyBaseEnvPart::loadProcessVariables() {
    for (char const *const *entry = Environ::copy(); *entry != nullptr; ++entry) {
        char const *text = *entry;
        if (std::strlen(text) <= 3 || !hasPrefix(text))
            continue;
        char const *eq = std::strchr(text, '=');
        if (eq == nullptr)
            continue;
        // The entry becomes the line in place: one copy, not one per piece.
        String line(text);
        char *chars = line.uniqueChars();
        std::memcpy(chars, "Vy_", 3);
        for (char *c = chars + 3; c < chars + (eq - text); ++c)
            if (localeIsUpper(static_cast<unsigned char>(*c)))
                *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        parseLine(line);
    }
}

VyUserEnvPart::VyUserEnvPart() : VyFileEnvironment(fileName()) {}

int VyUserEnvPart::set(String const &name, String const &value, int mode) {
    if (VyEnvironment::set(name, value, mode) != 0)
        return -1;
    Environ::set(name, value + ";" + VyVar::modeName(mode));
    return 0;
}

PathName VyUserEnvPart::fileName() {
    if (char const *named = Environ::get("VeyraUserEnv"))
        return PathName(named);
    char const *home = Vy_Host::homeDirectory();
    if (*home == '\0')
        return PathName("");
    return PathName(Location(home), "VeyraUserEnv", "txt");
}

VyUBEnvironment::VyUBEnvironment() : base_(this) {}

VyUBEnvironment::VyUBEnvironment(VyUBEnvironment const &other)
    : VyEnvironment(other), base_(other.base_, this), user_(other.user_) {}

VyUBEnvironment &VyUBEnvironment::operator=(VyUBEnvironment const &other) {
    if (this != &other) {
        VyEnvironment::operator=(other);
        base_ = other.base_;
        user_ = other.user_;
    }
    return *this;
}

VyUBEnvironment::~VyUBEnvironment() = default;

int VyUBEnvironment::set(String const &name, String const &value, int mode) {
    if (VyEnvironment::set(name, value, mode) != 0)
        return -1;
    return user_.set(name, value, mode);
}

int VyUBEnvironment::load() {
    int singleton = this == singleton_;
    composing_ += singleton;
    clear(1);
    int user = user_.load();
    int base = base_.load();
    // Sized once for both parts, so that the second merge does not grow
    // the table again.
    reserve(base_.count() + uint64_t(base_.newKeys(user_)));
    merge(base_);
    merge(user_);
    composing_ -= singleton;
    return user == -1 && base == -1 ? -1 : 0;
}

VyUBEnvironment *VyUBEnvironment::instance() {
    if (singleton_ != nullptr)
        return singleton_;
    ++composing_;
    singleton_ = new VyUBEnvironment;
    singleton_->load();
    --composing_;
    if (VyVar *ctype = singleton_->find(Vy_lc_ctype))
        Environ::set("LC_CTYPE", ctype->value);
    if (VyVar *collate = singleton_->find(Vy_lc_collate))
        Environ::set("LC_COLLATE", collate->value);
    return singleton_;
}

int VyUBEnvironment::composing() { return composing_ > 0; }

VyUBEnvironment *VyUBEnvironment::setInstance(VyUBEnvironment *environment) {
    VyUBEnvironment *previous = singleton_;
    singleton_ = environment;
    return previous;
}
