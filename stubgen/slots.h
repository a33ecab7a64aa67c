#pragma once

#include <map>
#include <string>

namespace stubgen {

// The values of a template's @name@ slots.
typedef std::map<std::string, std::string> Slots;

// Generated files, by their path below the output folder, to their text.
typedef std::map<std::string, std::string> Files;

// The template with every @name@ replaced by its value; "@@" is one "@".
// A slot the map does not hold is a fault of the generator itself, not of
// a description: it is left in the text as "@?name@", where the compiler
// of the output trips over it at once.
std::string fill(char const *tpl, Slots const &slots);

}  // namespace stubgen
