#pragma once

#include "environ/environ.h"
#include "environ/host.h"
#include "environ/ubenv.h"
#include "environ/vyvar.h"

#include <cctype>
#include <string>
#include <vector>

// The process environment of one test of the ORB's settings: it starts
// with no suite variables (VY_... in any case), no VeyraUserEnv and no
// environment singleton, and puts every one of them back at the end,
// including those that the code under test set (the environment's set
// operations reach the process environment). Set the variables before the
// first use of the singleton: it reads them when it is made.
class EnvGuard {
public:
    EnvGuard() : previous_(VyUBEnvironment::setInstance(nullptr)) {
        for (std::string const &entry : ours()) {
            std::string name = entry.substr(0, entry.find('='));
            saved_.push_back(entry);
            Environ::unset(name.c_str());
        }
        Vy_Host::forgetUser();
    }
    ~EnvGuard() {
        delete VyUBEnvironment::setInstance(previous_);
        for (std::string const &entry : ours())
            Environ::unset(entry.substr(0, entry.find('=')).c_str());
        for (std::string const &entry : saved_) {
            std::string::size_type eq = entry.find('=');
            Environ::set(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str());
        }
        Vy_Host::forgetUser();
    }
    EnvGuard(EnvGuard const &) = delete;
    EnvGuard &operator=(EnvGuard const &) = delete;

    void set(char const *name, char const *value) { Environ::set(name, value); }

private:
    static bool isOurs(std::string const &entry) {
        auto upper = [&entry](std::string::size_type i) {
            return static_cast<char>(std::toupper(static_cast<unsigned char>(entry[i])));
        };
        if (entry.size() > 3 && upper(0) == 'V' && upper(1) == 'Y' && entry[2] == '_')
            return true;
        std::string name = entry.substr(0, entry.find('='));
        for (char &c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return name == "VEYRAUSERENV" || name == "LC_CTYPE" || name == "LC_COLLATE";
    }
    static std::vector<std::string> ours() {
        std::vector<std::string> found;
        for (char const *const *e = Environ::copy(); *e != nullptr; ++e)
            if (isOurs(*e))
                found.push_back(*e);
        return found;
    }

    std::vector<std::string> saved_;
    VyUBEnvironment *previous_;
};

// Sets a variable, or with a context its variant for that context, PW,
// through the environment singleton: a host's variant has dots in its
// name, which no process variable can carry.
inline void setVariable(char const *name, char const *context, char const *value) {
    if (context == nullptr)
        VyUBEnvironment::instance()->set(name, value, VyVar::PW);
    else
        VyUBEnvironment::instance()->set(name, context, value, VyVar::PW);
}
