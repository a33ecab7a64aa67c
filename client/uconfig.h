#pragma once

// The client halves of the configuration version's operations (freeze,
// derive, copy, and the derive, select, deselect and remove of a phase
// version in it): the working external file versions below are frozen
// before the remote method runs and unfrozen again when it fails. A
// configuration version is its own context. The hook that gives
// ConfigVersion_proxy its hand-written members is installed from a static
// initialiser in uconfig.cpp; callers use them through a ConfigVersion
// handle.

#include "model/model.h"
