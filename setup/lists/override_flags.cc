// The editor's flag keys and its search through OVERRIDE.QV: the parts of
// the override editor that need no screen.
#include "common/records/area_override.h"
#include "common/support/text_helpers.h"
#include "setup/lists/override_editor.h"

namespace setup {

bool ToggleDefaultFlag(std::uint16_t& flags) {
  // A forced area that stops being a default one would be forced on
  // callers who never chose it, so it loses "forced" too.
  const std::uint16_t both = records::kOverrideDefaultArea | records::kOverrideForced;
  const bool note = (flags & both) == both;
  if (note) flags = static_cast<std::uint16_t>(flags & ~records::kOverrideForced);
  flags ^= records::kOverrideDefaultArea;
  return note;
}

void ToggleForcedFlag(std::uint16_t& flags) {
  flags ^= records::kOverrideForced;
  if (flags & records::kOverrideForced) flags |= records::kOverrideDefaultArea;
}

std::int32_t FindOverrideByTag(overrides::OverrideFile& file, const std::string& text,
                               records::AreaOverride& found) {
  records::AreaOverride record;
  for (std::int32_t offset = 0; file.ReadAt(offset, record);
       offset += static_cast<std::int32_t>(records::kAreaOverrideSize)) {
    if (support::FindTextNoCase(text, record.tag)) {
      found = record;
      return offset;
    }
  }
  return -1;
}

}  // namespace setup
