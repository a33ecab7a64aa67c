#pragma once

#include <string>

#include "stubgen/description.h"
#include "stubgen/slots.h"

namespace stubgen {

class Diagnostics;
class RunIndex;

// The files of one description of a checked run, by name ("broker.h",
// "broker.cpp") to text: a description of the model pattern goes to the
// model's walk (stubgen/modelwalk.h), one of service classes to the
// service walk (stubgen/servicewalk.h), and one of classes written by
// hand gives no file. `prefix` is the output folder as the generated code
// includes it ("orb" for #include "orb/broker.h").
Files generate(Description const &description, RunIndex const &index, std::string const &prefix);

// Generates every primary description of a checked run into the folder
// (made when missing, with the subfolders the model's layout names), and
// the model's handles.h and model.h once when the run has model classes.
// A file whose text is unchanged is not written, so that the build does
// not recompile what depends on it. False when a folder or a file cannot
// be written, each at file:line.
bool emitRun(RunIndex const &index, std::string const &folder, std::string const &prefix, Diagnostics &diag);

}  // namespace stubgen
