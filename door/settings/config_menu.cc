// The configuration menu.
#include "door/settings/config_menu.h"

#include <string>
#include <string_view>

#include "common/records/door_config.h"
#include "common/support/text_helpers.h"
#include "door/console/caller_console.h"
#include "door/console/file_display.h"
#include "door/settings/area_selection.h"
#include "door/settings/caller_settings.h"
#include "door/settings/keyword_lists.h"
#include "door/settings/lastread_commands.h"
#include "door/settings/menu_text.h"
#include "door/settings/password_settings.h"
#include "door/state/door_records.h"
#include "door/state/session_state.h"
#include "door/transfer/protocols.h"

namespace door {

namespace {

// Shows the caller's configuration menu, reads a key, turns it into an action code and runs the
// matching dialog, over and over until the caller quits. Experts get a one-line key list and
// others a box drawn row by row from fixed-width cells. In hotkey mode ReadHotkeyChoice drops
// unusable keys before ConfigMenuActionOf looks them up; otherwise the lookup alone refuses them.
// The dialogs work on the user record in Records(), while the menu takes its marks partly from
// that record and partly from the session, so both must be kept in step.
constexpr int kCarriageReturn = 13;
constexpr std::size_t kBoxIndent = 10;
constexpr std::size_t kBoxInner = 58;  // 60 columns with the borders
// A row holds the mark (2), a blank (1) and the two cells: 2 + 1 + 29 + 26 = 58, which is
// kBoxInner. Change one width without the others and the right border moves out of line.
constexpr std::size_t kLeftCell = 29;
constexpr std::size_t kRightCell = 26;
constexpr std::size_t kShownNameMax = 10;
// Must stay larger than kShownNameMax, because DrawCell subtracts the name's length and 1 from it
// in unsigned arithmetic. A name of 10 leaves 0 blanks, one of 3 leaves 7.
constexpr std::size_t kShownNameField = 11;  // the name, ")" and blanks
constexpr int kBorderColor = 27;
constexpr int kHotColor = 30;
constexpr int kItemColor = 27;
constexpr int kMarkColor = 29;
constexpr int kParenColor = 23;
constexpr int kLegendColor = 31;
constexpr int kShadowColor = 7;
constexpr char kMenuTitle[] = "The Quorvane Mail Door Configuration Menu ";

struct KeyAction {
  char key;
  int action;
};

// A new key is also needed in kHotkeysTaken, or hotkey mode refuses it, and in ExpertPrompt, or
// experts are not told of it. Letters are matched exactly, in upper case.
constexpr KeyAction kKeyActions[] = {
    {'C', kConfigChooseAreas}, {'R', kConfigResetLastreads}, {'A', kConfigArchiver},
    {'P', kConfigProtocol},    {'S', kConfigPassword},       {'K', kConfigKeywords},
    {'F', kConfigFilters},     {'H', kConfigHotkeys},        {'X', kConfigExpert},
    {'Q', kConfigQuit},        {'M', kConfigMacros},         {'G', kConfigGraphics},
    {'B', kConfigBundleFromYou}, {'?', kConfigHelp},         {'E', kConfigExtendedInfo},
    {'L', kConfigPacketSize},  {'N', kConfigNewFiles},       {'U', kConfigNumericExt},
    {'D', kConfigScreenCharset},
};

// The keys hotkey mode takes (0 and CR lead to no action).
constexpr std::string_view kHotkeysTaken = "\rCAPRSKFLMHGBXUDENQ?";

// Reads the session's options word, which is separate from the caller's own options in the user
// record.
bool NoNewFilesOption() { return (Session().options & records::kOptionNoNewFiles) != 0; }

// One cell of a row: the hot key, its text, and for the protocol and
// archiver items the current name in parentheses; padded to `width`.
struct Cell {
  char key = 0;
  std::string text;
  // Not owned: it points at a string that must outlive the drawing of the row. Null means the cell
  // shows no name.
  const std::string* shown_name = nullptr;
};

void DrawCell(const Cell& cell, std::size_t width) {
  // Counts the columns printed so far, for the padding at the end. For ")rotocol" with its key
  // that is 9, and the name part adds 13, so 4 blanks fill the cell of 26.
  std::size_t used = 0;
  if (cell.key != 0) {
    Say(kHotColor, KeyText(cell.key));
    ++used;
  }
  Say(kItemColor, cell.text);
  used += cell.text.size();
  if (cell.shown_name != nullptr) {
    // Longer names are cut, which keeps the name part the same width for any protocol or archiver.
    const std::string name = cell.shown_name->substr(0, kShownNameMax);
    Say(kParenColor, " (");
    Say(kItemColor, name);
    Say(kParenColor, ")");
    Say(kItemColor, std::string(kShownNameField - name.size() - 1, ' '));
    used += 2 + kShownNameField;
  }
  // The test keeps the unsigned subtraction from wrapping; text wider than the cell is not cut and
  // would push the border right.
  if (used < width) PrintText(std::string(width - used, ' '));
}

// Takes two columns whether on or off, so the items stay aligned.
void DrawMark(bool on) {
  if (on) {
    Say(kMarkColor, support::Repeated(254, 1) + " ");
  } else {
    Say(kItemColor, "  ");
  }
}

void RowStart() {
  PrintText(std::string(kBoxIndent, ' '));
  Say(kBorderColor, support::Repeated(186, 1));
}

void RowEnd() {
  Say(kBorderColor, support::Repeated(186, 1));
  SayLine(kShadowColor, support::Repeated(219, 1));
}

void ItemRow(bool mark_on, const Cell& left, const Cell& right) {
  RowStart();
  DrawMark(mark_on);
  Say(kItemColor, " ");
  DrawCell(left, kLeftCell);
  DrawCell(right, kRightCell);
  RowEnd();
}

void EmptyRow() {
  RowStart();
  Say(kItemColor, std::string(kBoxInner, ' '));
  RowEnd();
}

void LegendRow() {
  const std::string legend = "Indicates Option is ON";
  // The legend has 22 characters, so (58 - 2 - 22) / 2 gives 17 blanks on the left, and the same
  // sum leaves 17 on the right.
  const std::size_t left = (kBoxInner - 2 - legend.size()) / 2;
  RowStart();
  Say(kItemColor, std::string(left, ' '));
  DrawMark(true);
  Say(kLegendColor, legend + std::string(kBoxInner - left - 2 - legend.size(), ' '));
  RowEnd();
}

void TopBorder() {
  PrintText(std::string(kBoxIndent, ' '));
  Say(kBorderColor, support::Repeated(201, 1) + support::Repeated(205, 2));
  Say(kHotColor, kMenuTitle);
  // sizeof counts the closing zero byte, hence the - 1. The title's 42 characters and the 2 before
  // it leave 14 to fill the 58. A title of more than 56 would make this unsigned count wrap.
  Say(kBorderColor, support::Repeated(205, kBoxInner - 2 - (sizeof(kMenuTitle) - 1)) + support::Repeated(187, 1));
  SayLine(kShadowColor, support::Repeated(219, 1));
}

void BottomBorder() {
  PrintText(std::string(kBoxIndent, ' '));
  Say(kBorderColor, support::Repeated(200, 1) + support::Repeated(205, kBoxInner) + support::Repeated(188, 1));
  SayLine(kShadowColor, support::Repeated(219, 1));
  // Starts one column right of the box and is as wide as the box with its borders, so it ends
  // under the shadow column that RowEnd draws.
  SayLine(kShadowColor, std::string(kBoxIndent + 1, ' ') + support::Repeated(223, kBoxInner + 2));
}

void ExpertPrompt() {
  const SessionState& s = Session();
  PrintLine("");
  SayLine(1, "The Quorvane Configuration Menu");
  SayLine(9, s.bbs_name);
  Say(9, "[");
  ShowTimeLeft();
  Say(9, " min] ");
  Say(13, " [");
  // E and N are listed under the same conditions by which ConfigMenuActionOf accepts them.
  std::string keys = "C A P R S K F L M H G B X U D ";
  if (s.extended_info_allowed) keys += "E ";
  if (!NoNewFilesOption()) keys += "N ";
  Say(7, keys + "Q ?");
  Say(13, "]: ");
  SetColor(11);
}

// Hotkey mode reads refused keys again; E without the access also switches
// the session's extended information off.
int ReadHotkeyChoice(int key) {
  for (;; key = GetInputKey()) {
    // Tested first because 0 is not in kHotkeysTaken and would otherwise be refused and read
    // again.
    if (key == 0) return key;
    if (kHotkeysTaken.find(static_cast<char>(key)) == std::string_view::npos) continue;
    if (key == 'E' && !Session().extended_info_allowed) {
      Session().extended_info = false;
      continue;
    }
    if (key == 'N' && NoNewFilesOption()) continue;
    return key;
  }
}

void RunAction(int action) {
  DoorRecords& r = Records();
  records::DoorUser& user = r.user;
  switch (action) {
    case kConfigChooseAreas:
      // The full list comes first, so the caller sees the areas before being asked which to
      // toggle.
      ListAllAreas();
      AreaToggleMenu();
      break;
    case kConfigResetLastreads:
      ResetLastreadMenu();
      break;
    case kConfigArchiver:
      SelectArchiver(r.config, user, r.archiver_index);
      break;
    case kConfigProtocol:
      ClearScreen();
      ProtocolMenu(r.config, user);
      ClearScreen();
      break;
    case kConfigPassword:
      ChangePassword(user.password, user.password_kind);
      ClearScreen();
      break;
    case kConfigKeywords:
      EditKeywords(user);
      break;
    case kConfigFilters:
      EditFilters(user);
      break;
    case kConfigHotkeys:
      ToggleHotkeys(user);
      break;
    case kConfigExpert:
      ToggleExpertMenus(user);
      break;
    case kConfigMacros:
      // EditMacros clears the screen after each answer but not on entry, so only the entry is
      // handled here.
      ClearScreen();
      EditMacros(user);
      break;
    case kConfigGraphics:
      ToggleGraphics(user);
      break;
    case kConfigBundleFromYou:
      ToggleBundleFromYou(user);
      break;
    case kConfigHelp:
      ShowTextFile("QVCONFIG.HLP");
      break;
    case kConfigExtendedInfo:
      ToggleExtendedInfo(user);
      break;
    case kConfigPacketSize:
      SetMaxPacketSize(user.max_packet_bytes);
      break;
    case kConfigNewFiles:
      SetNewFilesListMode(user);
      break;
    case kConfigNumericExt:
      ToggleNumericExtensions(user);
      break;
    case kConfigScreenCharset:
      ToggleScreenCharset(user);
      break;
    // Reached for kConfigNone, as after CR or a refused key; the menu is then drawn again on a
    // clear screen.
    default:
      ClearScreen();
      break;
  }
}

}  // namespace

int ConfigMenuActionOf(int key) {
  for (const KeyAction& k : kKeyActions) {
    if (k.key != key) continue;
    // These two tests are needed although ReadHotkeyChoice makes them too, because without hotkeys
    // the key comes here directly.
    if (k.action == kConfigExtendedInfo && !Session().extended_info_allowed) return kConfigNone;
    if (k.action == kConfigNewFiles && NoNewFilesOption()) return kConfigNone;
    return k.action;
  }
  return kConfigNone;
}

void ShowConfigMenu() {
  const SessionState& s = Session();
  const records::DoorUser& user = Records().user;
  PrintLine("");
  TopBorder();
  // The names are read from the session, so a new archiver shows here because SelectArchiver
  // updates the session's name as well.
  ItemRow(false, {'C', ")hoose Message Areas"}, {'P', ")rotocol", &s.protocol_name});
  ItemRow(false, {0, "  for Download"}, {'A', ")rchiver", &s.archiver_name});
  EmptyRow();
  ItemRow(false, {'R', ")eset Lastread Pointers"}, {'K', ")eyword Selection"});
  // The mark is on when the skip bit is clear, since the item is worded the other way round from
  // the bit.
  ItemRow((user.options & records::kUserSkipOwnMessages) == 0, {'B', ")undle Messages From You"},
          {'F', ")ilter Selection"});
  ItemRow(!s.graphics_off, {'G', ")raphics (Color) On/Off"}, {'M', ")acro Definitions"});
  ItemRow(s.hotkeys, {'H', ")otkey Menu Selections"}, {'S', ")et Password Options"});
  if (s.extended_info_allowed) {
    ItemRow(s.extended_info, {'E', ")xtended Msg Information"}, {'L', ")imit D/L Packet Size"});
  } else {
    // The empty left cell is still padded to its full width, which keeps the packet size item in
    // its column.
    ItemRow(false, {}, {'L', ")imit D/L Packet Size"});
  }
  ItemRow(s.expert, {'X', ")pert Menu Mode"}, {});
  ItemRow(s.caller_charset.load() == charset::CallerCharset::kUtf8, {'D', ")isplay UTF-8 Characters"}, {});
  ItemRow((user.options & records::kUserNumericExtensions) != 0, {'U', ")se Numeric Pkt Extensions"},
          {'?', ")Configuration Help"});
  if (!NoNewFilesOption()) {
    // Only kUserNoNewFiles is tested, so the mark is on for both plain and colour lists.
    ItemRow((user.options & records::kUserNoNewFiles) == 0, {'N', ")ew File Listing in Packets"},
            {'Q', ")uit to Main Menu"});
  } else {
    ItemRow(false, {}, {'Q', ")uit to Main Menu"});
  }
  EmptyRow();
  LegendRow();
  BottomBorder();
  DrawPromptBar();
}

int GetConfigMenuChoice() {
  if (Session().expert) {
    ExpertPrompt();
  } else {
    ShowConfigMenu();
  }
  int key = GetMenuChoice();
  if (!Session().hotkeys) return ConfigMenuActionOf(key);
  key = ReadHotkeyChoice(key);
  // The hotkey is echoed as a line; CR and 0 have nothing to show and only end the line.
  PrintLine(key == kCarriageReturn || key == 0 ? "" : KeyText(key));
  return ConfigMenuActionOf(key);
}

void ConfigMenu() {
  for (;;) {
    // Expert mode is looked up afresh on each pass, so switching it with X changes the very next
    // menu.
    const int action = GetConfigMenuChoice();
    if (action == kConfigQuit) {
      ClearScreen();
      return;
    }
    RunAction(action);
  }
}

}  // namespace door
