// General Information (main-menu item G): the BBS and sysop names, the
// packet id, the network address, the default origin and the five reader
// bulletins with their access strings.
#pragma once

#include "setup/startup/setup_state.h"

namespace setup {

// Runs the screen until the sysop leaves its menu with Esc.
void EditGeneralInfo(SetupState& state);

// The hint of one item in the window's last row (the item action of every
// item).
void ShowGeneralInfoHint(const char* hint);

}  // namespace setup
