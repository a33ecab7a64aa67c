#pragma once

#include <string>

#include "stubgen/description.h"
#include "stubgen/slots.h"

namespace stubgen {

class RunIndex;

// The walk of the repository model's pattern over a checked run. Files are
// named by their path below the output folder ("levels/config.h"). The
// checks have judged everything it writes, so it cannot fail.
//
// walkModel: one description's proxies and stubs (folder/stem.h and .cpp)
// and, for its class with an argument file, folder/oSTEM.h and .cpp. A
// class written by hand (header) gives nothing.
void walkModel(Description const &description, RunIndex const &index, std::string const &prefix, Files &files);

// The run's own files, once: handles.h (the handles of every primary model
// class) and model.h (every class and argument header of them). Nothing
// when the run has no primary model class.
void walkModelRun(RunIndex const &index, std::string const &prefix, Files &files);

}  // namespace stubgen
