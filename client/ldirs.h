#pragma once

// Level directories: where each level of a work context keeps its files
// on the client, computed afresh from the user's home directory, the
// levels' "fileSystemPath" properties and the repository names. Nothing is
// stored. Every operation answers "." (Location()) on failure, after ERROR
// 112193 with the object's text; callers take the handler's count before
// the call when they need to tell a failure apart.

#include "model/model.h"
#include "base/pathname.h"
#include "base/string.h"

// The client halves the version classes' hooks run for directory().
Location configVersionDirectory(ConfigVersion_proxy &self);
Location phaseVersionDirectory(PhaseVersion_proxy &self, ConfigVersion context);
Location systemVersionDirectory(SystemVersion_proxy &self, ConfigVersion context);

// The name of the property that moves a level's place: "fileSystemPath".
String const &fileSystemPathProperty();
// A repository name made fit for a default place: blanks, tabs and
// newlines become '_'.
String levelDefaultName(String const &name);
// A name from the server that must make one path component of its own may
// not walk out of the user's tree: empty, ".", a separator or ".." anywhere
// is refused. 0, or -1 after ERROR 112280 (the name, the object's text).
int checkPlaceComponent(String const &name, String const &objectText);
// A relative "fileSystemPath" value may not climb with a ".." component.
// 0, or -1 after ERROR 112280 (the value, the object's text).
int checkRelativePlace(String const &value, String const &objectText);
