// Protocol Configuration (main-menu item P): the internal protocols with
// their hotkeys, the ten external protocols and the default protocol for
// new callers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/records/door_config.h"
#include "setup/startup/setup_state.h"

namespace setup {

// The protocol editor until Esc.
void EditProtocols(SetupState& state);

// Switches an internal protocol on (asking its hotkey until one is given)
// or off (its hotkey becomes 0), then warns about a hotkey used twice.
void ToggleInternalProtocol(records::DoorConfig& config, std::uint16_t bit, std::size_t slot, int row);

// The form of external protocol `index` (0 to 9): Esc stores nothing, F5
// empties the form, F10 or Enter on the last field stores it.
void EditExternalProtocol(records::DoorConfig& config, std::size_t index);
// The key reader of that form.
std::uint16_t FilterExternalProtocolKeys();

// How many protocols, internal and external, have hotkey `c` (0 counts none).
int CountProtocolHotkey(const records::DoorConfig& config, char c);
// The warning window when `c` is used by more than one protocol.
void CheckProtocolHotkey(const records::DoorConfig& config, char c);

// Asks for the letter of the new default protocol; refuses inactive ones.
void PickDefaultProtocol(records::DoorConfig& config);

// The row (1 to 18) of the screen that holds the default protocol, 0 when
// no active protocol has its hotkey.
int DefaultProtocolRow(const records::DoorConfig& config);

}  // namespace setup
