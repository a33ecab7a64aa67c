#pragma once

#include <iosfwd>
#include <string>

namespace stubgen {

// Where every complaint of a run goes: one line "file:line: message" each,
// written at once, so that an editor can jump to them in order. A run fails
// (status 1) when any was written; line 0 leaves the line out, for a file
// that cannot be read at all.
class Diagnostics {
public:
    explicit Diagnostics(std::ostream &out) : out_(out) {}
    Diagnostics(Diagnostics const &) = delete;
    Diagnostics &operator=(Diagnostics const &) = delete;

    void error(std::string const &file, int line, std::string const &message);
    int count() const { return count_; }

private:
    std::ostream &out_;  // borrowed
    int count_ = 0;
};

}  // namespace stubgen
