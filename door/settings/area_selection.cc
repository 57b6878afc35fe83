// The area menu, the area lists and the save of the selection.
#include "door/settings/area_selection.h"

#include <algorithm>

#include "common/records/door_config.h"
#include "common/support/crc32.h"
#include "common/support/text_helpers.h"
#include "door/bbs/area_ids.h"
#include "door/bbs/area_list.h"
#include "door/console/caller_console.h"
#include "door/settings/menu_text.h"
#include "door/state/door_records.h"
#include "door/state/session_state.h"

namespace door {

namespace {

constexpr int kCarriageReturn = 13;
constexpr std::size_t kMenuLineMax = 79;
constexpr std::size_t kListAnswerMax = 70;
// The two bits exclude each other, so both are cleared before one is set; with neither set, a
// selected area gives all messages.
constexpr std::uint8_t kPersonalFlags = kNodePersonal | kNodePersonalAndAll;
constexpr int kMorePromptLength = 13;

bool AllAreasCommand() { return (Session().options & records::kOptionAllAreasCommand) != 0; }

// The node answers to its name in the list and to the id it has in packets.
bool NamesArea(const AreaNode& node, std::string_view word) {
  // Words of kAreaWordLimit characters or more never match, whatever the area is called.
  if (word.size() >= kAreaWordLimit) return false;
  return support::EqualsNoCase(node.name, word) || support::EqualsNoCase(PacketAreaId(node), word);
}

// Each text is 8 wide, which covers the 6 columns of the header's Status field and the bars on
// both sides. Forced is tested before the personal flags, so a forced area with a personal choice
// shows as Forced.
const char* StatusOf(const AreaNode& node) {
  if (!node.selected) return "        ";
  if (IsForcedArea(node)) return " Forced ";
  if (node.flags & kNodePersonal) return " Persnl ";
  if (node.flags & kNodePersonalAndAll) return " P+All  ";
  return " All    ";
}

void ShowAreaRow(std::size_t index) {
  const AreaNode& node = Areas().nodes()[index];
  // LoadCurrentArea works on the current area, so the index is set first. It stays there
  // afterwards. An area that fails to load is still listed, with an empty description.
  Areas().SetCurrent(index);
  const bool loaded = LoadCurrentArea();
  Say(13, support::AlignedRight(node.name, kNodeNameMax) + " ");
  Say(10, StatusOf(node));
  SayLine(11, loaded ? CurrentArea().description : "");
}

// Rows per page for a screen of `length` lines less `reserved`; 0 for a
// screen too short to page (every row would ask).
int PageRows(int reserved) {
  const int rows = Session().caller_screen_length - reserved;
  return rows > 0 ? rows : 0;
}

// "More [Y,n]? ": false when the caller answers N.
bool AskMore() {
  Say(15, "More [Y,n]? ");
  for (;;) {
    const int key = GetMenuChoice();
    if (key == 'N') {
      std::string erase;
      // Going back, printing a blank and going back again wipes the prompt from the right, one
      // column at a time.
      for (int i = 0; i < kMorePromptLength; ++i) erase += "\b \b";
      PrintText(erase);
      return false;
    }
    if (key == 'Y' || key == kCarriageReturn || key == 0) {
      // Only moves the cursor back, so that the next row is written over the prompt.
      PrintText(std::string(kMorePromptLength, '\b'));
      return true;
    }
  }
}

// "Area #(s) or More [Y,n]? ": false when the caller answers N; other
// answers toggle the areas they name and ask again.
bool AskMoreOrToggle() {
  for (;;) {
    Say(15, "Area #(s) or More [Y,n]? ");
    std::string answer = ReadAnswer(kListAnswerMax);
    support::TrimBlanks(answer);
    if (answer.empty() || answer == "Y") return true;
    if (answer == "N") return false;
    // Toggling moves the current area. ListAreas is not disturbed, as it goes by its own index and
    // sets the current area for each row.
    ToggleAreasByName(answer);
  }
}

// The boxed list of the selected (or all) areas. The row count starts at
// `first_row` and the caller is asked at each multiple of the screen length
// less `reserved`; `ask` returns false to end the listing.
void ListAreas(bool selected_only, int first_row, int reserved, bool (*ask)()) {
  ClearScreen();
  ShowAreaTableHeader();
  const int page = PageRows(reserved);
  int rows = first_row;
  for (std::size_t i = 0; i < Areas().nodes().size(); ++i) {
    if (selected_only && !Areas().nodes()[i].selected) continue;
    ShowAreaRow(i);
    ++rows;
    // With a screen of 24 lines the active list has pages of 22 and starts at 4, so it first asks
    // after 18 areas and then after every 22. The full list has pages of 21 and starts at 3, which
    // also gives 18 first.
    if (page > 0 && rows % page == 0 && !ask()) return;
  }
}

void ShowAreaMenuPrompt() {
  SayKeyed(14, "Areas", 7, " to Toggle, ");
  SayKeyed(14, "*", 7, ")List Areas, ");
  SayKeyed(14, "%", 7, ")Your Active Areas, ");
  if (AllAreasCommand()) {
    SayKeyed(14, "+", 7, ")All, ");
    SayKeyed(14, "-", 7, ")All, ");
  } else {
    SayKeyed(14, "-", 7, ")Delete All, ");
  }
  SayKeyed(14, "!", 7, ")Quit");
  PrintLine("");
  PrintText(":");
  SetColor(11);
}

void SelectEveryArea() {
  for (AreaNode& node : Areas().nodes()) {
    node.selected = true;
    // Clears only the personal choice, so every area gives all messages while its forced flags
    // stay.
    node.flags &= static_cast<std::uint8_t>(~kPersonalFlags);
  }
  Say(14, "Added ");
  Say(12, "ALL");
  SayLine(14, " areas.");
}

void DeselectEveryArea() {
  for (AreaNode& node : Areas().nodes()) {
    // Forced areas are skipped entirely and keep their personal choice as well.
    if (IsForcedArea(node)) continue;
    node.selected = false;
    node.flags &= static_cast<std::uint8_t>(~kPersonalFlags);
  }
  Say(9, "Deleted ");
  Say(12, "ALL ");
  SayLine(9, "areas.");
}

}  // namespace

bool IsForcedArea(const AreaNode& node) { return (node.flags & (kNodeForced | kNodeStoredForced)) != 0; }

records::AreaSelection SelectionOf(const AreaNode& node, std::uint32_t tag_crc) {
  records::AreaSelection entry;
  entry.tag_crc = tag_crc;
  // Only the stored kind of forcing is written back. An area that is forced by kNodeForced alone
  // is saved as an ordinary selection.
  if (node.flags & kNodeStoredForced) entry.flags |= records::kSelectionForced;
  if (node.flags & kNodePersonal) entry.flags |= records::kSelectionPersonal;
  if (node.flags & kNodePersonalAndAll) entry.flags |= records::kSelectionPersonalAndAll;
  return entry;
}

// Blocked entries go in first and the total is capped at kAreaSelectionCount, so when space runs
// out it is the last selected areas that are lost and not the blocks.
std::vector<records::AreaSelection> RebuildAreaSelections(const std::vector<records::AreaSelection>& stored,
                                                          const std::vector<records::AreaSelection>& selected) {
  std::vector<records::AreaSelection> list;
  // No area node carries a blocked entry, so each one is kept from the
  // stored list, in front.
  for (const records::AreaSelection& entry : stored) {
    if (list.size() == records::kAreaSelectionCount) break;
    // Entries after the end mark are not in use and must not be read as blocks.
    if (entry.tag_crc == records::kSelectionEndMark) break;
    // The other flags of the stored entry are dropped; a blocked entry keeps just that flag and
    // its CRC.
    if (entry.flags & records::kSelectionBlocked) list.push_back({records::kSelectionBlocked, entry.tag_crc});
  }
  for (const records::AreaSelection& entry : selected) {
    if (list.size() == records::kAreaSelectionCount) break;
    list.push_back(entry);
  }
  return list;
}

// Changes the record in memory only; SaveDoorUser writes it to the file. The stored list is the
// input for its own replacement, which works because RebuildAreaSelections builds a separate list.
void SaveAreaSelections() {
  std::vector<records::AreaSelection> selected;
  AreaList& areas = Areas();
  for (std::size_t i = 0; i < areas.nodes().size(); ++i) {
    if (!areas.nodes()[i].selected) continue;
    areas.SetCurrent(i);
    // A selection is identified by the CRC of the area's tag, so an area that does not load or has
    // no tag cannot be saved and drops out.
    if (!LoadCurrentArea() || CurrentArea().tag.empty()) continue;
    selected.push_back(SelectionOf(areas.nodes()[i], support::Crc32String(CurrentArea().tag)));
  }
  records::DoorUser& user = Records().user;
  user.selections = RebuildAreaSelections(user.selections, selected);
}

// Works on the current area, so the caller must call SetCurrent first. The question is repeated
// until P, +, Enter or 0 comes back.
void ToggleAreaDialog() {
  AreaNode& node = Areas().nodes()[Areas().current()];
  for (;;) {
    if (Session().hotkeys) PrintText("\r\n");
    Say(3, "Area ");
    Say(13, support::Padded(node.name, kNodeNameMax));
    Say(3, ": ");
    SayKeyed(10, "P", 3, ")ersonal msgs only, ");
    SayKeyed(10, "+", 3, ")Personal+\"All\", ");
    Say(10, "[ENTER]");
    SetColor(3);
    const bool was_selected = node.selected;
    if (!was_selected) node.flags &= static_cast<std::uint8_t>(~kPersonalFlags);
    PrintText(was_selected ? ")Turn OFF:  \b" : ")All Msgs:  \b");
    SetColor(15);
    const int key = GetMenuChoice();
    if (key != 'P' && key != '+' && key != kCarriageReturn && key != 0) continue;
    if (Session().hotkeys) PrintText(key == 'P' || key == '+' ? KeyText(key) : " ");
    // Cleared for every answer, so changing from P to + leaves one flag and turning an area off
    // leaves none.
    node.flags &= static_cast<std::uint8_t>(~kPersonalFlags);
    if (key == 'P') node.flags |= kNodePersonal;
    if (key == '+') node.flags |= kNodePersonalAndAll;
    // Enter gives all messages to an area that was off and turns one off
    // that was on; P and + always leave it on.
    node.selected = (key == 'P' || key == '+') ? true : !was_selected;
    return;
  }
}

void ToggleAreasByName(std::string_view line) {
  AreaList& areas = Areas();
  std::size_t at = 0;
  while (at < line.size()) {
    // Without a further blank, find gives npos and min turns that into the end of the line. For
    // "12 15" the words end at 2 and 5, and the loop stops once at is 6.
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string_view word = line.substr(at, end - at);
    at = end + 1;
    // Two blanks in a row give an empty word, which would otherwise be reported as an unknown
    // area.
    if (word.empty()) continue;
    bool matched = false;
    // The search does not stop at the first match: a word that is one area's name and another's
    // packet id brings up both in turn.
    for (std::size_t i = 0; i < areas.nodes().size(); ++i) {
      const AreaNode& node = areas.nodes()[i];
      if (!NamesArea(node, word)) continue;
      matched = true;
      areas.SetCurrent(i);
      // Only a forced area that is already on is refused; one that is off still gets the dialog.
      if (node.selected && IsForcedArea(node)) {
        Say(14, "\r\nArea ");
        Say(12, support::Padded(node.name, kNodeNameMax));
        SayLine(14, ": is SysOp-Forced, and cannot be turned off.");
      } else {
        ToggleAreaDialog();
      }
    }
    if (!matched) {
      Say(14, "\r\nThere is no area '");
      Say(12, support::PrintableText(word));
      SayLine(14, "'.");
    }
  }
  PrintLine("");
}

void ShowAreaTableHeader() {
  // The border is 80 columns wide: fields of 9, 6 and 61 and four line characters. The joints must
  // stay in step with the bars of the title row.
  SayLine(9, support::Repeated(218, 1) + support::Repeated(196, 9) + support::Repeated(194, 1) + support::Repeated(196, 6) + support::Repeated(194, 1) + support::Repeated(196, 61) +
                 support::Repeated(191, 1));
  const std::string bar = support::Repeated(179, 1);
  Say(9, bar);
  Say(14, "  Area   ");
  Say(9, bar);
  Say(14, "Status");
  Say(9, bar);
  Say(14, "                Description of Message Area                 ");
  SayLine(9, bar);
  SayLine(9, support::Repeated(192, 1) + support::Repeated(196, 9) + support::Repeated(193, 1) + support::Repeated(196, 6) + support::Repeated(193, 1) + support::Repeated(196, 61) +
                 support::Repeated(217, 1));
}

void ListActiveAreas() { ListAreas(true, 4, 2, AskMore); }

// The count starts at 3 for the three header lines printed above the rows.
void ListAllAreas() { ListAreas(false, 3, 3, AskMoreOrToggle); }

// The first character alone decides, so "-5" deselects all areas and is not looked up as a name.
// An empty line acts like "!", the only way out of the loop.
void AreaToggleMenu() {
  for (;;) {
    ShowAreaMenuPrompt();
    const std::string line = ReadAnswer(kMenuLineMax);
    const char first = line.empty() ? '!' : line[0];
    if (first == '!') {
      PrintLine("");
      SetColor(15);
      // Toggles change only the area nodes until this call puts the selection into the user
      // record.
      SaveAreaSelections();
      ClearScreen();
      return;
    }
    if (first == '%') {
      ListActiveAreas();
    } else if (first == '*') {
      ListAllAreas();
    } else if (first == '+' && AllAreasCommand()) {
      SelectEveryArea();
    } else if (first == '-') {
      DeselectEveryArea();
    } else {
      ToggleAreasByName(line);
    }
  }
}

}  // namespace door
