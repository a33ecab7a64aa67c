#pragma once

// The collection and roll-back of working external file versions that a
// freeze, copy, derive, select or deselect of a configuration, phase or
// system version runs before its remote call: every working external file
// version below is frozen and listed, in the order of freezing, and on a
// failure the list is unfrozen again in the context of the work.
//
// Who rolls back: every level that sees a -1 rolls the whole list back
// once in its own context, the operation that made the list included.
// A -1 alone never says whether the list was rolled back below: a
// collecting freeze that cannot read its own context has none to roll
// back in, and leaves the list to its caller. Entries no longer frozen are
// passed over, so a repeated roll-back costs one status read per entry.
//
// A collecting freeze answers 0 or -1 and raises nothing of its own (the
// freezes and remote calls report themselves). A context or listing call
// that fails fails the freeze: only an empty answer given without a
// message means "nothing to freeze".

#include "model/model.h"

// 1 for a working external file version, 0 for any other; the status is
// tested first, so that a version of another status never loads its File.
// -1 when a load failed.
int isWorkingExternal(FileVersion const &version);

// Freezes one version and lists it. A freeze that fails after the server
// froze (the working file's step failing) has still changed the version:
// it is listed too, read afresh, so that the roll-back takes it back. 0,
// or -1 when the freeze failed.
int freezeCollected(FileVersion const &version, String const &comments, ORB_Sequence<FileVersion> &frozen);

int configFreezeWorkingExternals(ConfigVersion_proxy &self, String const &comments, ORB_Sequence<FileVersion> &frozen);
int phaseFreezeWorkingExternals(PhaseVersion_proxy &self, String const &comments, ORB_Sequence<FileVersion> &frozen);
int systemFreezeWorkingExternals(SystemVersion_proxy &self, String const &comments, ORB_Sequence<FileVersion> &frozen);

// Unfreezes every frozen external entry of the list in self's context; the
// list is not changed. 0, or -1 when any unfreeze failed (or an entry's
// status could not be read again); one failure does not stop the rest.
int configUnfreezeExternals(ConfigVersion_proxy &self, ORB_Sequence<FileVersion> const &frozen);
// The same in any context, an empty one included.
int unfreezeExternalsIn(ConfigVersion const &context, ORB_Sequence<FileVersion> const &frozen);

// Uploads the working contents of every working external file version of
// the system version; -1 at the first failure (listing, load or upload),
// nothing rolled back.
int systemUploadWorkingExternals(SystemVersion_proxy &self);
