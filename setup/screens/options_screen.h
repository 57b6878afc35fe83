// Options and Toggles (main-menu item O): swap methods, screen writes, the
// option bits, the log switches and the caller's line mode.
#pragma once

#include <string>

#include "common/records/door_config.h"
#include "setup/startup/setup_state.h"

namespace setup {

inline constexpr std::size_t kOptionItemCount = 18;

// Runs the screen until the sysop leaves its menu with Esc.
void EditOptions(SetupState& state);

// Flips the switch of item `index` (0 to 17, in the screen's order).
void FlipOption(records::DoorConfig& config, std::size_t index);
// The value the screen shows for item `index`: "Yes"/"No ", or "FD  "/"Bink".
std::string OptionValueText(const records::DoorConfig& config, std::size_t index);

}  // namespace setup
