#pragma once

// The client halves of the system version's operations on its file
// versions (freeze, copy, derive, select, deselect, remove): each keeps
// the working files of its external file versions in step with what the
// repository's remote method does. The hook that gives SystemVersion_proxy
// its hand-written members is installed from a static initialiser in
// usystemv.cpp; the phase and configuration version halves share the
// pieces declared here.

#include "model/model.h"
#include "orb/orbmsgs.h"
#include "base/string.h"

// The comments of a freeze the client does on its own behalf: the text of
// 112108 before a copy, select or deselect, of 112110 before a derive.
String copyFreezeComment();
String deriveFreezeComment();

// The version's status as the server holds it now: the cache is dropped
// and read again, since a freeze or unfreeze through another handle
// leaves it behind. -1 when the load failed (its message is raised).
int currentStatus(Version_proxy &version);

// After a freeze the cached status is the old one: the next read asks the
// server again, so that a second operation on the same handle does not
// take a frozen version for a working one. No remote call here.
void forgetStatus(Version_proxy &version);

// Raises the ERROR `number` (120011 "Empty handle for parameter '%'", or
// 120038 for a derive) with the parameter name and answers -1 when the
// handle is empty; 0 otherwise. An operation refuses an empty handle before
// anything else, without a remote call.
int refuseNilHandle(bool isNil, char const *parameter, int number = ORB_MSG_NIL_HANDLE);
