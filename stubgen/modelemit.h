#pragma once

#include <map>
#include <string>
#include <vector>

#include "stubgen/description.h"

namespace stubgen {

class Diagnostics;

// The walk of the repository model's pattern over a checked run. Files are
// named by their path below the output folder ("levels/config.h").
//
// generateModel: one description's proxies and stubs (folder/stem.h and
// .cpp) and, for its class with an argument file, folder/oSTEM.h and .cpp.
// A class written by hand (header) gives nothing.
bool generateModel(Description const &description, std::vector<Description> const &run, std::string const &prefix,
                   std::map<std::string, std::string> &files, Diagnostics &diag);

// The run's own files, once: handles.h (the handles of every primary model
// class) and model.h (every class and argument header of them). Nothing
// when the run has no primary model class.
bool generateModelRun(std::vector<Description> const &run, std::string const &prefix,
                      std::map<std::string, std::string> &files, Diagnostics &diag);

// Whether the description holds a class of the model pattern.
bool isModel(Description const &description);

}  // namespace stubgen
