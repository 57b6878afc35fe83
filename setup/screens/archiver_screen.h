// Archiver Definitions (main-menu item A): the eight archiver entries and
// the default archiver for new callers.
#pragma once

#include <cstddef>

#include "common/records/door_config.h"
#include "setup/startup/setup_state.h"

namespace setup {

// The list of the eight entries until Esc: Enter edits one, Alt-D makes an
// entry in use the default.
void EditArchivers(SetupState& state);

// The entry form of archiver `index` until Esc; an entry without name,
// commands or hotkey is cleared whole.
void EditArchiverEntry(records::DoorConfig& config, std::size_t index);

// Makes entry `index` the only default; nothing for an unused entry.
void SetDefaultArchiver(records::DoorConfig& config, std::size_t index);
// When the list closes: unused entries lose the default flag, and without
// any default the first entry in use gets it.
void SettleDefaultArchiver(records::DoorConfig& config);
// When the entry form closes: the name upper-cased for a complete entry,
// else the whole entry cleared.
void SettleArchiverEntry(records::ArchiverEntry& entry);

}  // namespace setup
