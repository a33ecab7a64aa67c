#pragma once

#include <string>

namespace stubgen {

// The whole file, or false with the reason. A folder or an I/O error is as
// unreadable as a missing file. The descriptions are read so, and so is
// the output a run compares before it writes.
bool readFile(std::string const &path, std::string &text, std::string &why);

}  // namespace stubgen
