// The installation screens: run when the configuration file cannot be
// opened, they build a new configuration from the BBS's MAX.PRM and the
// edition's presets and write it.
#pragma once

#include "setup/install/edition_presets.h"
#include "setup/startup/setup_state.h"

namespace setup {

// Returns once a new configuration is in the state (and written when the
// file could be created); a refusal, Esc at the path or a MAX.PRM that
// cannot be used ends the program with exit code 0.
void RunInstallation(SetupState& state, const SetupEdition& edition);

}  // namespace setup
