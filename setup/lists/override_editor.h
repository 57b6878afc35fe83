// The Message Area Override Editor (main-menu item M): picks a message area,
// shows and edits its override in OVERRIDE.QV (indexed by OVERRIDE.IDX),
// steps through the records, searches them by tag, marks them deleted, and
// packs both files when the sysop leaves.
#pragma once

#include <cstdint>
#include <string>

#include "common/overrides/override_file.h"
#include "common/records/area_override.h"
#include "platform/fs/dos_fs.h"
#include "setup/lists/setup_area_list.h"
#include "setup/startup/setup_state.h"

namespace setup {

// What one run of the editor works on.
struct OverrideSession {
  explicit OverrideSession(SetupState& s) : state(s) {}
  SetupState& state;
  dosfs::File area_file;
  SetupAreaList areas;
  overrides::OverrideFile file;
  records::AreaOverride current;
  std::int32_t current_offset = -1;  // -1: no current record
  std::string search;                // kept for the next search
};

// The select function of the main-menu item: runs the whole editor in the
// current directory (where OVERRIDE.QV and OVERRIDE.IDX live).
void EditOverrides(SetupState& state);

// The area pick list of the editor: on Enter the chosen area's override
// becomes current (an existing one is read; a new one is made from the area
// and appended). False on Esc, on an empty list (after a note) and when the
// new record could not be stored.
bool PickOverrideArea(OverrideSession& session);

// Asks for a search text and makes the first record from the start of
// OVERRIDE.QV whose tag contains it (deleted records included) current;
// "Area not found." keeps the record that was current.
void FindOverrideTag(OverrideSession& session);

// The record lookup behind FindOverrideTag: the offset of the first record
// whose tag contains `text` (case-blind), or -1.
std::int32_t FindOverrideByTag(overrides::OverrideFile& file, const std::string& text,
                               records::AreaOverride& found);

// The '*' and '!' keys on a flag word: '*' flips "default" (a forced record
// loses "forced" first: true when the note about that is due), '!' flips
// "forced" and a forced record is always a default one.
bool ToggleDefaultFlag(std::uint16_t& flags);
void ToggleForcedFlag(std::uint16_t& flags);

}  // namespace setup
