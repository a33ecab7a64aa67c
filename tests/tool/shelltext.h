#pragma once

// What the tests of the vyenv program share: shell quoting for the command
// lines they build, and running one and reading back what it wrote.

#include <cstdio>
#include <cstdlib>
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

// What a run printed on each stream, and its exit status.
struct Result {
    std::string out, err;
    int status;
    bool has(std::string const &line) const { return ("\n" + out).find("\n" + line + "\n") != std::string::npos; }
};

// Runs a command through /bin/sh with its streams and status in files of
// the folder, and reads them back; stdoutTo, when given, is the
// redirection of its standard output instead.
inline Result captured(std::string const &command, std::string const &folder, std::string const &stdoutTo = "") {
    std::string out = stdoutTo.empty() ? ">'" + folder + "/out'" : stdoutTo;
    std::remove((folder + "/out").c_str());
    std::system((command + " " + out + " 2>'" + folder + "/err'; echo $? >'" + folder + "/status'").c_str());
    return Result{slurp(folder + "/out"), slurp(folder + "/err"), std::atoi(slurp(folder + "/status").c_str())};
}

}  // namespace tooltest
