#pragma once

#include <iosfwd>

#include "stubgen/description.h"

namespace stubgen {

// The model of one description in a normalised form, one fact a line:
// types and parameters spelled canonically, defaults filled in (key,
// display name, result kinds and failure values, the base a republished
// slot comes from), methods and members in their order. Two descriptions
// that say the same dump the same, which is what the tests compare. The
// file is named without its folder.
void dump(Description const &description, std::ostream &out);

}  // namespace stubgen
