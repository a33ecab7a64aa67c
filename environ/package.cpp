/*
 * Maps edition names to their method and target numbers, and those numbers to texts and folder
 * names. The current edition is a cached copy of the table row that Vy_package names in the
 * environment singleton. After the first current() call, a change made to Vy_package directly is
 * not seen until setCurrent or forgetCurrent is called.
 */
#include "environ/package.h"

#include "environ/ubenv.h"
#include "environ/varnames.h"

#include <cstring>

namespace {

struct CurrentPackage {
    bool known = false;
    Package package;
};

CurrentPackage &currentPackage() {
    static CurrentPackage current;
    return current;
}

// The default goes in first, so a missing Vy_package or a value that names no edition leaves
// "<unknown>". That result counts as known too and is not looked up again.
void takeCurrentFromEnvironment() {
    CurrentPackage &current = currentPackage();
    current.known = true;
    current.package = Package();
    if (VyVar *var = VyUBEnvironment::instance()->find(Vy_package))
        if (Package const *edition = Package::find(var->value))
            current.package = *edition;
}

}  // namespace

Package::Package() : method_(NO_METHOD), target_(0), name_("<unknown>") {}

Package::Package(char const *name, int target, int method)
    : method_(method), target_(target), name_(name) {}

Package::Package(char const *name) : Package() {
    if (Package const *edition = find(name))
        *this = *edition;
}

Package const *Package::editions() {
    static Package const table[] = {
        {"Quorvantis-OMT/Gen", 1, OMT},      {"Quorvantis-OMT/Ingres", 2, OMT},
        {"Quorvantis-OMT/Informix", 4, OMT}, {"Quorvantis-OMT/Oracle", 5, OMT},
        {"Quorvantis-OMT/SQLServer", 7, OMT}, {"Quorvantis-OMT/Sybase", 8, OMT},
    };
    return table;
}

// Must equal the number of rows in editions(), since find stops here. Targets 3 and 6 have folder
// names in targetName but no row.
int Package::editionCount() { return 6; }

Package const *Package::find(char const *name) {
    if (name == nullptr)
        return nullptr;
    Package const *table = editions();
    for (int i = 0; i < editionCount(); ++i)
        if (sameIgnoringCase(table[i].name_, name))
            return &table[i];
    return nullptr;
}

Package const &Package::current() {
    if (!currentPackage().known)
        takeCurrentFromEnvironment();
    return currentPackage().package;
}

int Package::setCurrent(char const *name) {
    Package const *edition = find(name);
    if (edition == nullptr)
        return -1;
    // The variable is set before the cache: when the environment refuses, the current package
    // stays as it was.
    if (VyUBEnvironment::instance()->set(Vy_package, edition->name_, VyVar::PW) != 0)
        return -1;
    takeCurrentFromEnvironment();
    return 0;
}

void Package::forgetCurrent() {
    currentPackage().known = false;
    currentPackage().package = Package();
}

char const *Package::methodName(int method) {
    static char const *const names[] = {"YRN", "WM", "SSADM", "OMT"};
    // Methods count from 1, so OMT (4) reads names[3], and NO_METHOD falls outside the range.
    return method >= YRN && method <= OMT ? names[method - 1] : "<unknown>";
}

char const *Package::methodDirName(int method) {
    static char const *const names[] = {"yrn", "wm", "ssadm", "omt"};
    return method >= YRN && method <= OMT ? names[method - 1] : "<unknown>";
}

char const *Package::targetName(int target) {
    static char const *const names[] = {"t_gen", "t_ing", "t_w4gl", "t_inf",
                                        "t_ora", "t_emb", "t_mss", "t_syb"};
    return target >= 1 && target <= 8 ? names[target - 1] : "<unknown>";
}

char *splitAt(char const *text, char c, char const *&rest) {
    char const *at = text != nullptr ? std::strchr(text, c) : nullptr;
    // strchr finds the terminator when asked for '\0', and rest would then point past the text.
    // Otherwise "ab/cd" split at '/' gives a new "ab" and rest pointing at "cd" inside the
    // caller's text.
    if (at == nullptr || c == '\0') {
        rest = nullptr;
        return nullptr;
    }
    size_t length = static_cast<size_t>(at - text);
    char *before = new char[length + 1];
    std::memcpy(before, text, length);
    before[length] = '\0';
    rest = at + 1;
    return before;
}
