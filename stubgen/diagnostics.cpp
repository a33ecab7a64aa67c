/*
 * Formats one complaint, omitting a line of zero or below, and raises the count emitRun compares.
 */
#include "stubgen/diagnostics.h"

#include <ostream>

namespace stubgen {

void Diagnostics::error(std::string const &file, int line, std::string const &message) {
    out_ << file << ':';
    if (line > 0)
        out_ << line << ':';
    out_ << ' ' << message << '\n';
    ++count_;
}

}  // namespace stubgen
