// Files the session keeps open: the area overrides (index and records,
// both optional) and the message-area files of the BBS.
#pragma once

namespace door {

// Starts the index library and opens OVERRIDE.IDX and OVERRIDE.QV; without
// either file the door runs without overrides.
void OpenOverrideFiles();
// True when both override files are open.
bool OverridesOpen();
// Closes the override files and shuts the index library down.
void CloseOverrideFiles();
// Closes the files an interrupted operation may have left open.
void CloseSessionFiles();

}  // namespace door
