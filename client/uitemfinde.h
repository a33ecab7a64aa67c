#pragma once

#include "model/handles.h"
#include "model/base/records.h"
#include "orb/sequence.h"

// The client half of renaming an item's references (ItemFinder_proxy's two
// renameRefs forms install from uitemfinde.cpp): the finder's phase version
// is found first, the server renames, the client context follows the new
// system and file versions, then the directories and external files named
// after the old name move. At a context of depth 5 or 6 only an answer of 0
// goes on past the server; below that every answer but -1 does.

// Moves the default directory of every system version and the default file
// of every external file version that decomposes newItem in the phase
// version from the place oldItem's name gave it to the place computed now.
// 0 when everything was moved or nothing had to be; -1 with 112265 (old
// item's text, new item's name, context's text) as the newest message. A
// move never replaces what lies at the new place; a place that stays the
// same is left alone; names that would pick a level's own directory or one
// above it are refused before the server is asked. Nothing moved before a
// failure is moved back.
int moveDecompositionFiles(PhaseVersion const &phaseVersion, Item const &oldItem, Item const &newItem,
                           ConfigVersion const &context);

// The item named by the newId of the first record whose oldId is item's
// identity (nil for an empty handle); empty when no record matches.
Item findChangedItem(Item const &item, ORB_Sequence<ItemChange> const &changes);
