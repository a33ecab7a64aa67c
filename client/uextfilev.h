#pragma once

// The client halves of the external file versions: the working contents
// live in a plain file below the system version's directory, and each
// operation keeps that file and the repository in step. The hook that
// gives ExternalFileVersion_proxy its hand-written members is installed
// from a static initialiser in uextfilev.cpp.

#include "base/pathname.h"
#include "model/handles.h"

// The FileTransferMode of the version's downloads and uploads: 1 when its
// File is of class 4, else 0.
int transferMode(ExternalFileVersion const &version);

// 0 for the PathName() that a place computation answers when there is no
// working file (directory "." and no name), which must never be used as a
// file; 1 for any other path.
int isWorkingFilePath(PathName const &path);

// Makes the directory that is to hold `file` when it is not there yet: 0,
// or -1 when it could not be examined or made.
int ensureFileDirectory(PathName const &file);
