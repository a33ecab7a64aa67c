#pragma once

// What the tests of the vyenv program share: shell quoting for the command
// lines they build, and reading back what a run wrote.

#include <cstdio>
#include <string>

namespace tooltest {

// The text as one sh word.
inline std::string quoted(std::string const &text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The whole file, or "" when it cannot be read.
inline std::string slurp(std::string const &path) {
    std::string text;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

}  // namespace tooltest
