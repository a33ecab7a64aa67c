#pragma once

#include <map>
#include <string>
#include <vector>

#include "stubgen/description.h"

namespace stubgen {

class Diagnostics;

// The files of one description, by name ("broker.h", "broker.cpp") to
// text. `prefix` is the output folder as the generated code includes it
// ("orb" for #include "orb/broker.h"). Each pattern has its own walk over
// the same model; the service pattern writes the handle, interface and
// proxy of each class into stem.h and its descriptor, stubs and
// registration into stem.cpp. What the checks let through but the pattern
// cannot generate (a class of the model pattern, for now; a value type no
// header declares) is a fault at file:line, and no file is answered.
bool generate(Description const &description, std::vector<Description> const &run, std::string const &prefix,
              std::map<std::string, std::string> &files, Diagnostics &diag);

// Generates every primary description of a checked run into the folder
// (made when missing). A file whose text is unchanged is not written, so
// that the build does not recompile what depends on it. False after any
// fault, each at file:line.
bool emitRun(std::vector<Description> const &run, std::string const &folder, std::string const &prefix,
             Diagnostics &diag);

}  // namespace stubgen
