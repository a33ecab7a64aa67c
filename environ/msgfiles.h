#pragma once

#include "base/pathname.h"

// Where the message file of a module is, as the installation layout finds
// product files: message.<module> in etc\message below the Vy_home of the
// environment singleton, else below its target, language, or target and
// then language subfolder (Vy_MsgName); the plain path when it is nowhere.
// The first call composes the environment when nobody has yet, so a Vy_home
// from the site or the user file counts.
//
// While the singleton is being composed its table does not hold Vy_home
// yet, and the layout would keep a wrong installation folder for good: a
// message raised then takes its module's file from etc\message below the
// process variable VY_HOME (MessageModule::defaultFileName), and the layout
// is left untouched. The same plain path serves at exit, once the static
// objects of the layout may be gone.
//
// The environment library installs it with MessageModule::setFileLocator
// before main, in every program that links the environment.
PathName vyMessageFileName(int module);
