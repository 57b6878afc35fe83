// The caller's configuration menu.
#pragma once

namespace door {

// The main menu's C key; new callers start here too.
void ConfigMenu();

}  // namespace door
