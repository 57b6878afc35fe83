// The setup program's state, one instance for the whole run: the name of the
// configuration file, the configuration being edited and, while the
// installation or the area-file opener needs it, the BBS's configuration.
#pragma once

#include <optional>
#include <string>

#include "common/maximus/max_prm.h"
#include "common/records/door_config.h"

namespace setup {

struct SetupState {
  std::string config_name = records::kDefaultConfigName;
  records::DoorConfig config;
  std::optional<maximus::MaxPrm> max_prm;  // loaded MAX.PRM; none when not loaded
  // The screens show the settings only the DOS edition uses (swapping,
  // extended and expanded memory, direct screen writes, the swap file).
  bool shows_dos_memory_settings = true;
};

// Zeroes the configuration and reads up to 8192 bytes of the configuration
// file (a short file leaves zeros, a long one is cut). False when the file
// cannot be opened: the caller then runs the installation.
bool LoadConfig(SetupState& state);

// The Yes of the quit dialog: stores "Maximus 3.0" and writes the 8192 bytes
// over the configuration file. False when the file cannot be written.
bool SaveConfigOnQuit(SetupState& state);

}  // namespace setup
