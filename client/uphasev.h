#pragma once

// The client halves of the phase version's operations on its system
// versions (freeze, copy, derive, select, deselect, remove): before the
// remote method runs on a working phase version, the working external file
// versions of the system version concerned are frozen, and unfrozen again
// when the method fails; a copied system version gets the working contents
// of its source's external files. The hook that gives PhaseVersion_proxy
// its hand-written members is installed from a static initialiser in
// uphasev.cpp; callers use the members through a PhaseVersion handle.

#include "model/model.h"
