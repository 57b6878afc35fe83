// Directories and File Paths (main-menu item D): the paths of the door's
// files and working directories and the three semaphore files.
#pragma once

#include <string>

#include "common/records/door_config.h"
#include "setup/startup/setup_state.h"

namespace setup {

inline constexpr char kLongPathNote[] =
    "This path is longer than the field: type a new one, or press Esc to keep it.";
inline constexpr char kInvalidPathNote[] = "A path cannot hold the characters * ? < > | or \".";

// Runs the screen until the sysop leaves its menu with Esc.
void EditDirectories(SetupState& state);

// What the screen does to the paths before it shows them: each directory
// is emptied when shorter than 4 characters and otherwise ends in a
// backslash; every path and semaphore name is upper-cased.
void NormalizeConfigPaths(records::DoorConfig& config);

// The field check of the path entries: refuses wildcards and the
// characters no path can hold (with a note); 0 accepts.
std::int16_t CheckPathField(const char* text);

}  // namespace setup
