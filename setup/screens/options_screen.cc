// The Options and Toggles screen: each item flips one switch of the
// configuration, as a table of where the switch lives and how it shows.
#include "setup/screens/options_screen.h"

#include <array>
#include <vector>

#include "common/support/text_helpers.h"
#include "setup/kit/screen_kit.h"
#include "setup/screens/screen_help.h"
#include "setup/screens/setup_banner.h"
#include "video/cells.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace setup {
namespace {

// Lists the switches of the configuration and flips one at each choice. A kItems row says where
// its switch lives and how it reads on screen; SwitchSet reads it, OptionValueText words it and
// FlipOption changes it. EditOptions filters the rows by edition into shown, builds a menu in the
// same order and loops, turning each position chosen back into a kItems index through shown.
// Changes land in state.config at once, and leaving the screen does not undo them.
constexpr int kWidth = 74, kHeight = 19;
constexpr std::uint8_t kAttr = 3;
constexpr std::uint8_t kBorderAttr = 9;
// Left texts fill columns 1 to 31 and right texts 40 to 65, so one blank column stays before each
// value.
constexpr int kLeftValueColumn = 33, kRightValueColumn = 67;
constexpr std::uint8_t kBarWidth = 32;
// The topic of the whole screen, which the help index and main menu name.
constexpr int kOptionsScreenHelp = 318;

// A new place needs a case in both SwitchSet and FlipOption, or its items would read as clear and
// never change.
enum class Where { kSwapMethods, kDirectVideo, kOptions, kLogClass, kLineMode };
// kYesWhenClear serves bits that forbid something: with kOptionNoGoodbye set, the item that allows
// the command shows No.
enum class Shows { kYesWhenSet, kYesWhenClear, kLogStyle };

struct OptionItem {
  WindowMenuItem menu;
  Where where;
  std::uint32_t bit;  // the bit, or the log class for kLogClass
  Shows shows;
};

// FlipOption and OptionValueText take positions in this table. For a log class the number is an
// index into log_classes, 0 to 5, not a mask; for direct video and line mode it is not read.
const std::array<OptionItem, kOptionItemCount> kItems{{
    {{2, 1, 'S', "Swap to Disk (Extern. Programs)", 300}, Where::kSwapMethods, records::kSwapDisk, Shows::kYesWhenSet},
    {{3, 1, 'T', "Use ExTended Memory for Swap   ", 301}, Where::kSwapMethods, records::kSwapXms, Shows::kYesWhenSet},
    {{4, 1, 'P', "Use ExPanded Memory for Swap   ", 302}, Where::kSwapMethods, records::kSwapEms, Shows::kYesWhenSet},
    {{5, 1, 'D', "Direct (Fast) Screen Writes    ", 303}, Where::kDirectVideo, 0, Shows::kYesWhenSet},
    {{6, 1, 'G', "Allow G)oodbye Commands        ", 304}, Where::kOptions, records::kOptionNoGoodbye,
     Shows::kYesWhenClear},
    {{7, 1, 'I', "Hang-Up on Input Timeout       ", 305}, Where::kOptions, records::kOptionKeepLineOnInactivity,
     Shows::kYesWhenClear},
    {{8, 1, 'L', "Hang-Up when Time Limit Expires", 306}, Where::kOptions, records::kOptionKeepLineOnTimeLimit,
     Shows::kYesWhenClear},
    {{9, 1, 'A', "Allow +)All Msg Areas Command  ", 307}, Where::kOptions, records::kOptionAllAreasCommand,
     Shows::kYesWhenSet},
    {{12, 1, 'N', "Delete .NEW Packet After Upload", 308}, Where::kOptions, records::kOptionLocalDeletesNewPacket,
     Shows::kYesWhenSet},
    {{13, 1, 'K', "Keep Old DL Pkts (Don't Erase) ", 309}, Where::kOptions, records::kOptionLocalKeepsOldPackets,
     Shows::kYesWhenSet},
    {{2, 40, ':', "Scanning Information   ':'", 310}, Where::kLogClass, 0, Shows::kYesWhenSet},
    {{3, 40, '+', "Bundling Information   '+'", 311}, Where::kLogClass, 1, Shows::kYesWhenSet},
    {{4, 40, '@', "Upload Information     '@'", 312}, Where::kLogClass, 2, Shows::kYesWhenSet},
    {{5, 40, '!', "Error Messages         '!'", 313}, Where::kLogClass, 3, Shows::kYesWhenSet},
    {{6, 40, '*', "Scan/Bundle Totals     '*'", 314}, Where::kLogClass, 4, Shows::kYesWhenSet},
    {{7, 40, '=', "General Activity       '='", 315}, Where::kLogClass, 5, Shows::kYesWhenSet},
    {{8, 40, 'F', "Format of Log (FD/Bink)   ", 316}, Where::kOptions, records::kOptionDashedLogStyle, Shows::kLogStyle},
    {{12, 40, 'M', "Telnet Line Mode          ", 317}, Where::kLineMode, 0, Shows::kYesWhenSet},
}};

// The swap and screen-write switches are settings of the DOS edition only.
bool IsDosMemorySetting(const OptionItem& item) {
  return item.where == Where::kSwapMethods || item.where == Where::kDirectVideo;
}

// Gives the raw state of the switch, not the answer shown; OptionValueText turns it round where
// needed. Any line mode other than Telnet counts as clear.
bool SwitchSet(const records::DoorConfig& config, const OptionItem& item) {
  switch (item.where) {
    case Where::kSwapMethods: return (config.swap_methods & item.bit) != 0;
    case Where::kDirectVideo: return config.direct_video != 0;
    case Where::kOptions: return (config.options & item.bit) != 0;
    case Where::kLogClass: return config.log_classes[item.bit] != 0;
    case Where::kLineMode: return config.line_mode == records::kLineModeTelnet;
  }
  return false;
}

void DrawFrame() {
  RedrawSetupBackground();
  OpenScreenWindow(kWidth, kHeight, kBorderAttr, kAttr, " Options and Toggles ");
  video::PrintAt(1, 1, kHeadAttr, "Global Options");
  // The rule runs from column 16 to 36. The one under Local Mode Options starts at 20 and is four
  // shorter, so both end at the same column.
  video::PrintAt(1, 16, kRuleAttr, support::Repeated('\xC4', 21).c_str());
  DrawSectionHead(1, 40, "Logging Options");
  video::PrintAt(11, 1, kHeadAttr, "Local Mode Options");
  video::PrintAt(11, 20, kRuleAttr, support::Repeated('\xC4', 17).c_str());
  DrawSectionHead(11, 40, "Line Options");
  video::DrawSeparator(15, 0, kWidth - 2, 0, kBorderAttr);
  video::PrintAt(16, 0, 27, " Press <F1> for help with each menu item.                               ");
}

}  // namespace

// The index is a position in kItems, not in the menu on screen, and is not checked against the
// table's size.
void FlipOption(records::DoorConfig& config, std::size_t index) {
  const OptionItem& item = kItems[index];
  switch (item.where) {
    case Where::kSwapMethods: config.swap_methods ^= static_cast<std::uint8_t>(item.bit); break;
    // Any nonzero value counts as on, so it is set to 0 or 1 rather than toggled by bit: a stored
    // 5 becomes 0, then 1.
    case Where::kDirectVideo: config.direct_video = config.direct_video ? 0 : 1; break;
    case Where::kOptions: config.options ^= item.bit; break;
    case Where::kLogClass: config.log_classes[item.bit] = config.log_classes[item.bit] ? 0 : 1; break;
    // A stored mode that is neither of the two becomes Telnet at the first flip and plain at the
    // second.
    case Where::kLineMode:
      config.line_mode = config.line_mode == records::kLineModeTelnet ? records::kLineModePlain
                                                                       : records::kLineModeTelnet;
      break;
  }
}

std::string OptionValueText(const records::DoorConfig& config, std::size_t index) {
  const OptionItem& item = kItems[index];
  const bool set = SwitchSet(config, item);
  switch (item.shows) {
    case Shows::kYesWhenSet: return support::YesNo(set);
    case Shows::kYesWhenClear: return support::YesNo(!set);
    // "FD" is padded to the length of "Bink", so that printing one over the other leaves no
    // letters behind.
    case Shows::kLogStyle: return set ? "FD  " : "Bink";
  }
  return "";
}

void EditOptions(SetupState& state) {
  DrawFrame();
  // The items shown, by their index in kItems.
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < kItems.size(); ++i) {
    // Keeps table positions instead of copies, because both the value text and the flip need the
    // index in kItems.
    if (state.shows_dos_memory_settings || !IsDosMemorySetting(kItems[i])) shown.push_back(i);
  }
  // The global options left move up into the rows the others leave.
  const int hidden = static_cast<int>(kItems.size() - shown.size());
  std::vector<WindowMenuItem> menu;
  for (std::size_t i : shown) {
    WindowMenuItem item = kItems[i].menu;
    // With the four DOS items hidden, rows 6 to 9 move up to 2 to 5. The row test keeps the Local
    // Mode items at 12 and 13 in place, and the column test keeps the log format item at row 8 on
    // the right.
    if (item.column == 1 && kItems[i].where == Where::kOptions && item.row < 11) item.row -= hidden;
    menu.push_back(item);
  }
  int current = 0;
  for (;;) {
    // Every value is printed again before each choice, which is how a flip becomes visible.
    // menu[k] and shown[k] describe the same item.
    for (std::size_t k = 0; k < shown.size(); ++k) {
      const int column = menu[k].column == 1 ? kLeftValueColumn : kRightValueColumn;
      video::PrintAt(static_cast<std::uint8_t>(menu[k].row), static_cast<std::uint8_t>(column), kValueAttr,
                     OptionValueText(state.config, shown[k]).c_str());
    }
    const int chosen = RunWindowMenu(menu, current, kBarWidth, kAttr);
    if (chosen < 0) break;
    current = chosen;
    // The menu's position is not the table's: with the DOS items hidden, position 0 is kItems[4],
    // the Goodbye switch.
    FlipOption(state.config, shown[static_cast<std::size_t>(chosen)]);
  }
  video::CloseWindow();
  video::CloseWindow();
  video::HideCursor();
}

// Lists the topics of all items, including the DOS-only ones that EditOptions may hide.
void AddOptionsHelp(HelpCategoryList& out) {
  for (const OptionItem& item : kItems) out.push_back(item.menu.help_category);
  out.push_back(kOptionsScreenHelp);
}

// Uses the same test as the menu filter, so these are exactly the topics of the items that filter
// can hide, 300 to 303.
void AddDosOnlyOptionsHelp(HelpCategoryList& out) {
  for (const OptionItem& item : kItems) {
    if (IsDosMemorySetting(item)) out.push_back(item.menu.help_category);
  }
}

}  // namespace setup
