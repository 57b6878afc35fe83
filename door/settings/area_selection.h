// The caller's choice of message areas for download: the area menu that
// turns listed areas on and off (all messages, personal only, or personal
// and "All"), the two area lists, and the rebuild of the stored
// AreaSelection entries from the session's area list when the caller
// leaves the menu.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/records/door_user.h"
#include "door/bbs/area_node.h"

namespace door {

// A word of this many characters or more names no area.
inline constexpr std::size_t kAreaWordLimit = 10;

// True when the node is forced on (by an override or a stored selection).
bool IsForcedArea(const AreaNode& node);

// The stored entry of a selected node: flag 0x01 for a stored forced
// selection, 0x04 personal only, 0x08 personal and All.
records::AreaSelection SelectionOf(const AreaNode& node, std::uint32_t tag_crc);

// The new list: every stored entry that blocks an area, in order and with
// its flag byte exactly 0x02, then `selected` (in order) while room remains
// within 512 entries.
std::vector<records::AreaSelection> RebuildAreaSelections(const std::vector<records::AreaSelection>& stored,
                                                          const std::vector<records::AreaSelection>& selected);

// The area menu loop; the selection is saved when the caller leaves it.
void AreaToggleMenu();
// Toggles every area named by a word of `line` (blank-separated).
void ToggleAreasByName(std::string_view line);
// The on/off question for the area list's current node.
void ToggleAreaDialog();
// The selected areas, and every listed area, under the boxed head.
void ListActiveAreas();
void ListAllAreas();
void ShowAreaTableHeader();
// Rebuilds the caller's AreaSelection entries (Records().user) from the
// session's area list.
void SaveAreaSelections();

}  // namespace door
