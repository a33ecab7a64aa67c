#pragma once

#include <string>
#include <vector>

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
    std::string const &dir() const { return dir_; }
    // Writes a file below the folder (making its folders); its full path.
    std::string write(std::string const &relative, std::string const &content) const;
    std::string read(std::string const &relative) const;

private:
    struct Saved {
        std::string name;
        bool present;
        std::string value;
    };
    void save(char const *name);

    std::vector<Saved> saved_;
    std::string dir_;
    VyUBEnvironment *previous_;
};
