#pragma once

#include <string>

#include "stubgen/description.h"
#include "stubgen/slots.h"

namespace stubgen {

class RunIndex;

// The walk of the ORB's service-class pattern over one description of a
// checked run: for each class its handle, interface and proxy into
// stem.h, its descriptor, stubs and registration into stem.cpp. The
// checks have judged everything it writes, so it cannot fail. `prefix` is
// the output folder as the generated code includes it ("orb").
void walkService(Description const &description, RunIndex const &index, std::string const &prefix, Files &files);

}  // namespace stubgen
