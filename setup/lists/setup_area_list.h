// The setup program's own reading of the BBS's message areas: the opener of
// the area data file (through MAX.PRM), the reader of one area record, and
// the list of areas (one node per area with a tag, in area-file order) that
// the override editor, the gateway screen and the user editor pick from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/maximus/area_files.h"
#include "common/records/door_user.h"
#include "platform/fs/dos_fs.h"
#include "setup/startup/setup_state.h"

namespace setup {

// Characters of the area name a node keeps.
inline constexpr std::size_t kAreaNodeNameMax = 9;

// Note box of the area-file opener.
inline constexpr int kAreaFileNoteHelp = 2005;
inline constexpr int kNoteAttribute = 79;

struct SetupAreaNode {
  std::string name;               // first 9 characters, case as in the area file
  std::int64_t offset = 0;        // of the area's record in the data file
  std::uint32_t tag_crc = 0;      // Crc32String of the upper-cased tag
  bool has_override = false;
  // Set only when the list is built for a caller.
  bool selected = false;
  bool forced = false;
  bool blocked = false;
  std::uint8_t personal = 0;      // 0, kSelectionPersonal or kSelectionPersonalAndAll
};

// In area-file order; the vector owns the nodes.
using SetupAreaList = std::vector<SetupAreaNode>;

// The MAX.PRM path of the configuration with "%T" and "%N" filled for task
// 00, then 01, then 02: the first name that exists, else the last one.
std::string ResolveMaxPrmPath(const std::string& configured);

// Opens the area data file (the message-area base of MAX.PRM, upper-cased,
// + ".DAT") read-only. On failure the file is closed and `note` holds the
// note box's text (the MAX.PRM reader's, or "Unable to open %s."). MAX.PRM
// is freed again either way.
dosfs::File OpenMaxAreaData(SetupState& state, std::string& note);
// OpenMaxAreaData that shows its note (help 2005, attribute 79).
dosfs::File OpenMaxAreaFile(SetupState& state);

// Reads the area record at `offset` into `area` (cleared first): 0 when no
// record can be read there (the end of the file, or a record that runs past
// it), 1 otherwise; a record whose heap is empty gives 1 with every string
// empty. `area.next_offset` is where the next record begins.
int ReadMaxArea(dosfs::File& area_file, std::int64_t offset, maximus::MaxAreaRecord& area);

// Builds the list from the whole data file; with a caller, marks the
// caller's area selections in it (selected, forced, blocked, personal).
// No window is shown.
SetupAreaList BuildAreaList(dosfs::File& area_file, const records::DoorUser* caller);
// BuildAreaList with "Please wait..." shown in a small window meanwhile.
SetupAreaList LoadAreaList(dosfs::File& area_file, const records::DoorUser* caller);
// Marks one caller's selections in a list (the flags are cleared first).
void MarkCallerSelections(SetupAreaList& list, const records::DoorUser& caller);
void FreeAreaList(SetupAreaList& list);

// One row of an area pick list: name, tag and description in their
// attributes, with the pick list's in-text codes.
std::string FormatAreaPickRow(const maximus::MaxAreaRecord& area);

// Runs an area pick list over `rows` in its window (columns 2 to 77, rows 2
// to rows - 3) titled `title`, with "<Enter>" `enter_text` and "<Esc>"
// "Abort Area Changes" in the foot. The chosen row's index, or -1 on Esc
// (and for no rows).
int RunAreaPickList(const std::vector<std::string>& rows, const char* title, const char* enter_text,
                    int help_category);

}  // namespace setup
