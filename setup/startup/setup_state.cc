/*
 * Reads and writes the configuration named in the state, starting each load from a fresh
 * DoorConfig.
 */
#include "setup/startup/setup_state.h"

namespace setup {

bool LoadConfig(SetupState& state) {
  state.config = records::DoorConfig{};
  return records::ReadConfigForEditing(state.config_name, state.config);
}

bool SaveConfigOnQuit(SetupState& state) { return records::SaveConfigFile(state.config_name, state.config); }

}  // namespace setup
