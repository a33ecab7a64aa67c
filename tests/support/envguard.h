#pragma once

#include "environ/environ.h"
#include "environ/host.h"
#include "environ/ubenv.h"
#include "environ/vyvar.h"
#include "tests/support/scratchdir.h"

#include <cctype>
#include <memory>
#include <string>
#include <vector>

// The process environment of one test: it starts with no suite variables
// (VY_... in any case), no VeyraUserEnv, LC_CTYPE or LC_COLLATE, no
// environment singleton and no remembered user data, and puts every one of
// them back at the end, including those that the code under test set (the
// environment's set operations reach the process environment), in both the
// program's copy and the system's environment. Any other variable changed
// through set() or unset() is put back too. Set the variables before the
// first use of the singleton: it reads them when it is made. dir() gives
// the test a fresh temporary folder, made on first use and removed at the
// end.
class EnvGuard {
public:
    EnvGuard() : previous_(VyUBEnvironment::setInstance(nullptr)) {
        for (std::string const &entry : ours()) {
            std::string::size_type eq = entry.find('=');
            saved_.push_back({entry.substr(0, eq), true, entry.substr(eq + 1)});
            Environ::unset(saved_.back().name.c_str());
        }
        Vy_Host::forgetUser();
    }
    ~EnvGuard() {
        delete VyUBEnvironment::setInstance(previous_);
        for (std::string const &entry : ours())
            Environ::unset(entry.substr(0, entry.find('=')).c_str());
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->present)
                Environ::set(it->name.c_str(), it->value.c_str());
            else
                Environ::unset(it->name.c_str());
        }
        Vy_Host::forgetUser();
    }
    EnvGuard(EnvGuard const &) = delete;
    EnvGuard &operator=(EnvGuard const &) = delete;

    void set(char const *name, char const *value) {
        save(name);
        Environ::set(name, value);
    }
    void unset(char const *name) {
        save(name);
        Environ::unset(name);
    }

    // The temporary folder, in POSIX form without a trailing "/".
    std::string const &dir() const { return scratch().native(); }
    // Writes a file below the folder (making its folders); its full path.
    std::string write(std::string const &relative, std::string const &content) const {
        return scratch().write(relative, content);
    }
    std::string read(std::string const &relative) const { return scratch().read(relative); }

private:
    struct Saved {
        std::string name;
        bool present;
        std::string value;
    };

    static std::string upper(std::string text) {
        for (char &c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }
    static bool isOurs(std::string const &entry) {
        if (entry.size() > 3 && upper(entry.substr(0, 3)) == "VY_")
            return true;
        std::string name = upper(entry.substr(0, entry.find('=')));
        return name == "VEYRAUSERENV" || name == "LC_CTYPE" || name == "LC_COLLATE";
    }
    static std::vector<std::string> ours() {
        std::vector<std::string> found;
        for (char const *const *e = Environ::copy(); *e != nullptr; ++e)
            if (isOurs(*e))
                found.push_back(*e);
        return found;
    }
    // The first value seen of a name wins: it is the one from before the test.
    void save(char const *name) {
        std::string const key = upper(name);
        for (Saved const &s : saved_)
            if (upper(s.name) == key)
                return;
        char const *value = Environ::get(name);
        saved_.push_back({name, value != nullptr, value != nullptr ? value : ""});
    }
    ScratchDir &scratch() const {
        if (!scratch_)
            scratch_.reset(new ScratchDir);
        return *scratch_;
    }

    std::vector<Saved> saved_;
    VyUBEnvironment *previous_;
    mutable std::unique_ptr<ScratchDir> scratch_;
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
