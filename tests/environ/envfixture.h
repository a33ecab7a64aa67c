#pragma once

#include <string>
#include <vector>

#include "tests/support/scratchdir.h"

class VyUBEnvironment;

// A controlled process environment for one test: every variable the test
// changes through it is put back afterwards, in both the program's copy and
// the system's environment. It starts the test with no suite variables
// (VY_... in any case), no VeyraUserEnv, LC_CTYPE or LC_COLLATE, no
// environment singleton and no remembered user data, and gives the test a
// fresh temporary folder, removed at the end.
class EnvFixture {
public:
    EnvFixture();
    ~EnvFixture();
    EnvFixture(EnvFixture const &) = delete;
    EnvFixture &operator=(EnvFixture const &) = delete;

    void set(char const *name, char const *value);
    void unset(char const *name);

    // The temporary folder, in POSIX form without a trailing "/".
    std::string const &dir() const { return scratch_.native(); }
    // Writes a file below the folder (making its folders); its full path.
    std::string write(std::string const &relative, std::string const &content) const {
        return scratch_.write(relative, content);
    }
    std::string read(std::string const &relative) const { return scratch_.read(relative); }

private:
    struct Saved {
        std::string name;
        bool present;
        std::string value;
    };
    void save(char const *name);

    std::vector<Saved> saved_;
    ScratchDir scratch_;
    VyUBEnvironment *previous_;
};
