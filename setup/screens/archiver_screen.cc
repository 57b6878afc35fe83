// The archiver list and the archiver entry form.
#include "setup/screens/archiver_screen.h"

#include <array>
#include <cstdio>
#include <string>

#include "common/support/text_helpers.h"
#include "setup/kit/screen_kit.h"
#include "setup/kit/screen_routines.h"
#include "setup/screens/screen_help.h"
#include "video/backend.h"
#include "video/pick_list.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace setup {
namespace {

constexpr int kListWidth = 39, kListHeight = 15;
constexpr std::uint8_t kListAttr = 27;
constexpr std::uint8_t kKeyAttr = 30, kTextAttr = 31;
constexpr std::uint8_t kListTitleAttr = 94;
constexpr std::uint8_t kBarAttr = 112;
constexpr std::uint8_t kMarkChar = 0xFE;
constexpr std::int16_t kListHelp = 105;
constexpr video::KeyCode kAltD = 0x2000;
// Lets Alt-D end a run of the list, so that EditArchivers can recognise it in exit_key.
constexpr video::PickExitKey kListExitKeys[] = {{static_cast<std::int16_t>(kAltD), -1, -1, -1, -1}, {0, 0, 0, 0, 0}};

constexpr int kEntryWidth = 74, kEntryHeight = 16;
constexpr std::uint8_t kEntryAttr = 3, kEntryBorderAttr = 9;
constexpr int kEntryValueColumn = 21;
constexpr std::uint8_t kEntryBarWidth = 20;

// ESC, A and an attribute byte switch the colour inside the row. The literal is split after \x1b
// because the A would otherwise be read as a further hex digit. A used entry with a 3-character
// name and a description of up to 24 takes 41 bytes, of which 35 are visible, well within the
// 80-byte buffer.
std::string PickText(const records::ArchiverEntry& entry) {
  char text[80];
  if (entry.InUse()) {
    std::snprintf(text, sizeof text, " \x1b" "A%c%3s      \x1b" "A%c%-24s ", kKeyAttr, entry.name.c_str(), kListAttr,
                  entry.description.c_str());
  } else {
    // The dots fill the same 3 and 24 columns as a name and a description, so used and unused rows
    // line up.
    std::snprintf(text, sizeof text, " \x1b" "A%c%s      \x1b" "A%c%s ", kKeyAttr, support::Repeated('\xFA', 3).c_str(),
                  kListAttr, support::Repeated('\xFA', 24).c_str());
  }
  return text;
}

void DrawListFrame() {
  OpenScreenWindow(kListWidth, kListHeight, kListAttr, kListAttr, " Archiver Configuration Editor ", kListTitleAttr, 2);
  video::PrintAt(0, 2, kTextAttr, "Name     Description");
  video::DrawSeparator(1, 0, kListWidth - 2, 0, kListAttr);
  video::DrawSeparator(10, 0, kListWidth - 2, 0, kListAttr);
  video::PrintAt(11, 1, kKeyAttr, "<Enter>");
  video::PrintAt(11, 9, kTextAttr, "Edit Archiver Configuration");
  video::PrintAt(12, 1, kKeyAttr, "<Alt-D>");
  video::PrintAt(12, 9, kTextAttr, "Set as Default for New User");
}

// The pick list over the interior rows 2 to 9: its frame lies one cell
// outside them, on the separators and the window's sides.
video::PickList ListOver(const video::TextWindow& window, video::PickItem* first, std::int32_t current) {
  video::PickList list;
  const int inner_top = video::PosRow(window.inner_top_left);
  // With inner_top at 5 the frame lies on rows 6 and 15 and the items on rows 7 to 14. A change
  // here must follow the separators in DrawListFrame, which stand on window rows 1 and 10.
  list.top = static_cast<std::int16_t>(inner_top + 1);
  list.bottom = static_cast<std::int16_t>(inner_top + 10);
  list.left = static_cast<std::int16_t>(video::PosColumn(window.outer_top_left));
  list.right = static_cast<std::int16_t>(video::PosColumn(window.outer_bottom_right));
  list.border_attr = kListAttr;
  list.back_attr = kListAttr;
  list.bar_attr = kBarAttr;
  list.mark_attr = kKeyAttr;
  list.marker_attr = kKeyAttr;
  list.mark_char = kMarkChar;
  list.help_category = kListHelp;
  list.exit_keys = kListExitKeys;
  list.first_item = first;
  list.current = current;
  return list;
}

// The values stand in the order of kEntryItems, since value i is printed on row i + 1. A zero
// hotkey is shown as empty text.
void ShowEntryValues(const records::ArchiverEntry& entry) {
  const std::string values[] = {entry.hotkey ? std::string(1, entry.hotkey) : std::string(), entry.name,
                                entry.description, entry.compress_command, entry.decompress_command};
  for (int i = 0; i < 5; ++i) {
    video::GotoWindowXY(static_cast<std::uint8_t>(i + 1), kEntryValueColumn);
    // Clears the rest of the row first, so a shorter new value leaves no tail of the old one.
    video::ClearToEol();
    video::PrintAt(static_cast<std::uint8_t>(i + 1), kEntryValueColumn, kValueAttr, values[i].c_str());
  }
}

void DrawEntryFrame() {
  OpenScreenWindow(kEntryWidth, kEntryHeight, kEntryBorderAttr, kEntryAttr, " Edit Archiver Configuration ");
  video::DrawSeparator(7, 0, kEntryWidth - 2, 0, kEntryBorderAttr);
  video::DrawSeparator(12, 0, kEntryWidth - 2, 0, kEntryBorderAttr);
  video::PrintCenteredRow(8, 10, "Macros to be used in the Compress and Decompress Command Lines");
  video::PrintCenteredRow(10, 14, "@F - Translates to file to build or unpack");
  video::PrintCenteredRow(11, 14, "@I - Translates to files to be included   ");
  video::PrintAt(13, 0, 27, " Press <F1> for help on each menu item.                                 ");
}

// The position in this table is also the index into kEntryLengths, the case number in
// EditArchiverEntry and the place in the values of ShowEntryValues. Adding or moving an item means
// changing all of them together.
constexpr std::array<WindowMenuItem, 5> kEntryItems{{
    {1, 2, 'H', "Hotkey            ", 100},
    {2, 2, 'N', "Name              ", 101},
    {3, 2, 'D', "Description       ", 102},
    {4, 2, 'C', "Compress Command  ", 103},
    {5, 2, 'e', "Decompress Command", 104},
}};
// The 3 and 24 match the column widths in PickText; its formats pad short texts but do not cut
// long ones, so longer fields here would push the list columns out of line.
constexpr int kEntryLengths[] = {1, 3, 24, 50, 50};

}  // namespace

void SetDefaultArchiver(records::DoorConfig& config, std::size_t index) {
  // Returns before any flag is touched, so Alt-D on an unused entry leaves the present default in
  // place.
  if (!config.archivers[index].InUse()) return;
  for (records::ArchiverEntry& entry : config.archivers) entry.default_flag = 0;
  config.archivers[index].default_flag = 1;
}

// If no entry is in use, the loop at the end finds nothing and the configuration is left without a
// default.
void SettleDefaultArchiver(records::DoorConfig& config) {
  bool any = false;
  for (records::ArchiverEntry& entry : config.archivers) {
    if (entry.hotkey == 0) entry.default_flag = 0;
    any = any || entry.default_flag != 0;
  }
  if (any) return;
  for (records::ArchiverEntry& entry : config.archivers) {
    if (entry.InUse()) {
      entry.default_flag = 1;
      return;
    }
  }
}

// The description is optional; the other three texts and the hotkey are not. A complete entry
// named "zip" becomes "ZIP", while the same entry without its decompress command is reset as a
// whole, its description and default flag included.
void SettleArchiverEntry(records::ArchiverEntry& entry) {
  if (!entry.name.empty() && !entry.compress_command.empty() && !entry.decompress_command.empty() &&
      entry.hotkey != 0) {
    entry.name = support::UpperCased(entry.name);
    return;
  }
  entry = records::ArchiverEntry{};
}

// Works on the stored entry itself, so each accepted field takes effect at once and Esc from the
// form does not undo it. The index is not checked and must be that of an existing entry.
void EditArchiverEntry(records::DoorConfig& config, std::size_t index) {
  records::ArchiverEntry& entry = config.archivers[index];
  DrawEntryFrame();
  int current = 0;
  for (;;) {
    // Shown again on each pass, so the form displays what was stored, such as the upper-cased
    // hotkey.
    ShowEntryValues(entry);
    const int chosen = RunWindowMenu(kEntryItems, current, kEntryBarWidth, kEntryAttr);
    if (chosen < 0) break;
    current = chosen;
    const std::uint8_t row = kEntryItems[static_cast<std::size_t>(chosen)].row;
    const int help = kEntryItems[static_cast<std::size_t>(chosen)].help_category;
    const int length = kEntryLengths[chosen];
    switch (chosen) {
      case 0: {
        // The field edits text but the entry holds one character, with 0 for none, so the value is
        // converted both ways. Emptying the field stores 0, which makes SettleArchiverEntry clear
        // the entry when the form closes.
        std::string hotkey = entry.hotkey ? std::string(1, entry.hotkey) : std::string();
        if (EditTextField(row, kEntryValueColumn, hotkey, length, help)) {
          hotkey = support::UpperCased(hotkey);
          entry.hotkey = hotkey.empty() ? 0 : hotkey[0];
        }
        break;
      }
      case 1: EditTextField(row, kEntryValueColumn, entry.name, length, help); break;
      case 2: EditTextField(row, kEntryValueColumn, entry.description, length, help); break;
      case 3: EditTextField(row, kEntryValueColumn, entry.compress_command, length, help); break;
      default: EditTextField(row, kEntryValueColumn, entry.decompress_command, length, help); break;
    }
  }
  // Done only after the menu ends, because an entry being filled in is incomplete between one
  // field and the next.
  SettleArchiverEntry(entry);
  video::CloseWindow();
}

// The items are built anew on each pass, since an edit changes the row texts and Alt-D moves the
// mark; current carries the bar position over to the new list.
void EditArchivers(SetupState& state) {
  records::DoorConfig& config = state.config;
  DrawListFrame();
  std::int32_t current = 0;
  for (;;) {
    video::PickItem* first = nullptr;
    video::PickItem* last = nullptr;
    for (const records::ArchiverEntry& entry : config.archivers) {
      // Each entry gets an item, used or not and in array order. That is why list.current can
      // serve directly as the archiver index below.
      last = video::NewPickItem(last, PickText(entry).c_str(), kListAttr,
                                entry.default_flag ? video::kPickMarked : 0, nullptr, true);
      if (first == nullptr) first = last;
    }
    video::PickList list = ListOver(*video::ActiveWindow(), first, current);
    video::RunPickList(&list);
    current = list.current;
    const video::KeyCode key = list.exit_key;
    video::FreePickList(first, true);
    if (key == video::kKeyEsc) break;
    if (key == kAltD) {
      SetDefaultArchiver(config, static_cast<std::size_t>(current));
    } else {
      // Whatever key other than Esc and Alt-D ended the list opens the form.
      EditArchiverEntry(config, static_cast<std::size_t>(current));
    }
  }
  // Must follow the last edit, since the form may have cleared the entry that was the default.
  SettleDefaultArchiver(config);
  video::CloseWindow();
}

void AddArchiverHelp(HelpCategoryList& out) {
  out.push_back(kListHelp);
  for (const WindowMenuItem& item : kEntryItems) out.push_back(item.help_category);
}

}  // namespace setup
