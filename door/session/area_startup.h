// The session's start-up steps over the area list and access strings: the
// evaluator of the configuration's access strings, the caller's area list
// built over the open override files, its packet ids, and a new caller's
// default areas.
#pragma once

#include "door/state/startup_failure.h"

namespace door {

// Fills the session's access caller (keys of the BBS record, the door
// record's names, the classes of ACCESS.DAT) and installs the evaluator of
// the configuration's access strings; runs before the session settings are
// derived from them.
void InstallSessionAccess();

// Builds the caller's area list with the session's overrides and notes
// whether some default area exists; fails when the area index cannot be
// opened.
StartupResult BuildAreaList();
// Renames or numbers the areas and makes their short ids.
void AssignAreaIds();
// Lists a new caller's default areas and stores them as the caller's
// selection.
void ShowDefaultAreas();

}  // namespace door
