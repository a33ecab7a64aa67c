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
// registration into stem.cpp; a description of the model pattern goes to
// its walk (stubgen/modelemit.h), and one of classes written by hand gives
// no file. What the checks let through but the pattern cannot generate (a
// value type no header declares) is a fault at file:line, and no file is
// answered.
bool generate(Description const &description, std::vector<Description> const &run, std::string const &prefix,
              std::map<std::string, std::string> &files, Diagnostics &diag);

// Generates every primary description of a checked run into the folder
// (made when missing, with the subfolders the model's layout names), and
// the model's handles.h and model.h once when the run has model classes. A file whose text is unchanged is not written, so
// that the build does not recompile what depends on it. False after any
// fault, each at file:line.
bool emitRun(std::vector<Description> const &run, std::string const &folder, std::string const &prefix,
             Diagnostics &diag);

}  // namespace stubgen
