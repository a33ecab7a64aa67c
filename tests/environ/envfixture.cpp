/*
 * Records a variable's state in saved_ before its first change and replays the records on
 * destruction, so a name that never passed through set or unset is not restored.
 */
#include "tests/environ/envfixture.h"

#include "environ/environ.h"
#include "environ/host.h"
#include "environ/ubenv.h"

#include <cctype>

EnvFixture::EnvFixture() : previous_(VyUBEnvironment::setInstance(nullptr)) {
    std::vector<std::string> suite;
    // Names are gathered first and unset afterwards, because unsetting alters the array this loop
    // walks.
    for (char const *const *e = Environ::copy(); *e != nullptr; ++e) {
        std::string entry(*e);
        if (entry.size() > 3 && std::toupper(static_cast<unsigned char>(entry[0])) == 'V' &&
            std::toupper(static_cast<unsigned char>(entry[1])) == 'Y' && entry[2] == '_')
            suite.push_back(entry.substr(0, entry.find('=')));
    }
    for (std::string const &name : suite)
        unset(name.c_str());
    unset("VeyraUserEnv");
    unset("LC_CTYPE");
    unset("LC_COLLATE");
    Vy_Host::forgetUser();
}

EnvFixture::~EnvFixture() {
    // setInstance hands back the singleton the test left, which is deleted here as the earlier one
    // returns.
    delete VyUBEnvironment::setInstance(previous_);
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->present)
            Environ::set(it->name.c_str(), it->value.c_str());
        else
            Environ::unset(it->name.c_str());
    }
    Vy_Host::forgetUser();
}

void EnvFixture::save(char const *name) {
    std::string upper(name);
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only the first record for a name holds its value from before the test; Vy_a and VY_A share
    // one.
    for (Saved const &s : saved_)
        if (s.name == upper)
            return;
    char const *value = Environ::get(name);
    saved_.push_back({upper, value != nullptr, value != nullptr ? value : ""});
}

void EnvFixture::set(char const *name, char const *value) {
    save(name);
    Environ::set(name, value);
}

void EnvFixture::unset(char const *name) {
    save(name);
    Environ::unset(name);
}
