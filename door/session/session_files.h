// Files the session keeps open: the area overrides (index and records,
// both optional) and the message-area files of the BBS.
#pragma once

#include "door/bbs/area_record.h"

namespace door {

// Starts the index library and opens OVERRIDE.IDX and OVERRIDE.QV in the
// current directory; without either file the door runs without overrides.
void OpenOverrideFiles();
// True when both override files are open.
bool OverridesOpen();
// The lookup over the open override files; empty when they are not open.
OverrideLookup SessionOverrideLookup();
// Closes the override files and shuts the index library down.
void CloseOverrideFiles();
// Closes the files an interrupted operation may have left open.
void CloseSessionFiles();

}  // namespace door
