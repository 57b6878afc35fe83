// The General Information screen.
#include "setup/screens/general_info_screen.h"

#include <array>
#include <cstdio>

#include "common/support/shown_path.h"
#include "common/support/text_helpers.h"
#include "setup/install/new_config.h"
#include "setup/kit/screen_kit.h"
#include "setup/kit/screen_routines.h"
#include "setup/screens/net_address.h"
#include "setup/screens/screen_help.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace setup {
namespace {

// Shows and edits the board's general settings directly in the DoorConfig of the setup state.
// EditGeneralInfo draws the frame once, then alternates between repainting the values and running
// the menu, and EditItem handles the chosen index. While the menu runs, each item's action prints
// that item's hint at the bottom of the window. The table order binds it together: the Item enum,
// the hint functions and the bulletin numbers are all positions in kItems.
constexpr int kWidth = 73, kHeight = 20;
constexpr std::uint8_t kAttr = 9;
constexpr int kValueColumn = 22;
constexpr int kAcsColumn = 37;
// Works out to row 17, directly under the separator that DrawFrame puts on row 16.
constexpr int kHintRow = kHeight - 3;
constexpr std::uint8_t kHintAttr = 10;
constexpr int kPaddedWidth = 47;
constexpr std::uint8_t kBarWidth = 20;
constexpr int kBulletinRow = 10;
constexpr int kAddressNoteHelp = 1208;

// These are positions in kItems. Only the first bulletin has a name; the other four are reached as
// kBulletin1 + n.
enum Item { kBbsName, kSysop, kPacketId, kAddress, kOrigin, kBulletin1 };

struct GeneralItem {
  WindowMenuItem menu;
  const char* hint;
};

// Declared ahead because kItems stores pointers to these functions while their body reads kItems.
// The action receives no argument, so each item needs its own instantiation to know its hint.
template <std::size_t Index>
void ShowHintOf();

constexpr const char* kBulletinHint = "Bulletin displayed when user opens mail packet (ANSI or text file).";

// The number in ShowHintOf<n> must equal the entry's own position, or the item shows another one's
// hint. The bulletins must stay last and together, as EditItem derives their number by
// subtraction.
const std::array<GeneralItem, 10> kItems{{
    {{1, 1, 'B', "BBS Name           ", 1200, ShowHintOf<0>}, "Enter the name of your BBS."},
    {{3, 1, 'N', "Name as Sysop      ", 1202, ShowHintOf<1>},
     "Your name as you want it to be displayed to users in the mail reader."},
    {{4, 1, 'M', "Mail Packet Name   ", 1203, ShowHintOf<2>}, "Name of the mail packets that your mail door will create."},
    {{5, 1, 'F', "FidoNet-Style Addr.", 1204, ShowHintOf<3>},
     "If you have a FidoNet or similar network address, enter it here."},
    {{7, 1, 'D', "Default Origin Line", 1206, ShowHintOf<4>},
     "Default origin line; used only when BBS/area origin line is empty."},
    {{10, 1, '1', "Reader Bulletin #1", 1207, ShowHintOf<5>}, kBulletinHint},
    {{11, 1, '2', "Reader Bulletin #2", 1207, ShowHintOf<6>}, kBulletinHint},
    {{12, 1, '3', "Reader Bulletin #3", 1207, ShowHintOf<7>}, kBulletinHint},
    {{13, 1, '4', "Reader Bulletin #4", 1207, ShowHintOf<8>}, kBulletinHint},
    {{14, 1, '5', "Reader Bulletin #5", 1207, ShowHintOf<9>}, kBulletinHint},
}};

template <std::size_t Index>
void ShowHintOf() {
  ShowGeneralInfoHint(kItems[Index].hint);
}

void PrintValue(int row, int column, const std::string& text) {
  video::PrintAt(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), kValueAttr, text.c_str());
}

void ClearValue(int row, int column) {
  video::GotoWindowXY(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column));
  video::ClearToEol();
}

void ShowValues(const records::DoorConfig& config) {
  const std::pair<int, std::string> plain[] = {
      {1, support::Padded(config.bbs_name, kPaddedWidth)}, {3, config.sysop_name}, {4, config.packet_id},
      {5, FormatNetAddress(config.address)},      {7, support::Padded(config.default_origin, kPaddedWidth)},
  };
  for (const auto& [row, text] : plain) {
    ClearValue(row, kValueColumn);
    PrintValue(row, kValueColumn, text);
  }
  // One clear from the file name column also wipes the access string to its right, so it has to
  // come before both prints. Bulletin i sits on row 10 + i, matching the rows in kItems.
  for (std::size_t i = 0; i < records::kBulletinCount; ++i) {
    const int row = kBulletinRow + static_cast<int>(i);
    ClearValue(row, kValueColumn);
    PrintValue(row, kValueColumn, config.bulletin_files[i]);
    PrintValue(row, kAcsColumn, config.bulletin_acs[i]);
  }
}

void DrawFrame() {
  OpenScreenWindow(kWidth, kHeight, kAttr, kAttr, " General Information ");
  // The second heading starts 15 characters in, at column 22 + 15 = 37, which is kAcsColumn.
  // Moving that column means respacing this text.
  video::PrintAt(9, kValueColumn, kHeadAttr, "File Name      ACS String");
  // The rules leave one blank cell on either side of the 25-character heading: the left one covers
  // columns 1 to 20, the right one columns 48 to 69.
  video::PrintAt(9, 1, kRuleAttr, support::Repeated('\xC4', kValueColumn - 2).c_str());
  video::PrintAt(9, kValueColumn + 26, kRuleAttr, support::Repeated('\xC4', kWidth - 2 - kValueColumn - 27).c_str());
  video::DrawSeparator(16, 0, kWidth - 2, 0, kAttr);
}

void EditItem(records::DoorConfig& config, int index) {
  const GeneralItem& item = kItems[static_cast<std::size_t>(index)];
  const int row = item.menu.row;
  const int help = item.menu.help_category;
  switch (index) {
    case kBbsName: EditScrollingField(row, kValueColumn, config.bbs_name, 51, help); break;
    case kSysop: EditTextField(row, kValueColumn, config.sysop_name, 30, help); break;
    case kPacketId: {
      // Works on a copy, so Esc or a refused id leaves the stored one as it was.
      std::string id = config.packet_id;
      if (!EditTextField(row, kValueColumn, id, 8, help)) break;
      // Every packet file and the door's delete patterns are named after
      // the id: it takes only what a file's base name can hold.
      id = NormalizePacketId(id);
      // A null result means the id is acceptable. The check runs on the normalized form because
      // that is what gets stored.
      if (const char* refusal = PacketIdRefusal(id, false)) {
        ShowNote(refusal, kWarningAttr, help);
        break;
      }
      config.packet_id = id;
      break;
    }
    case kAddress:
      EditNetAddress(row, kValueColumn, support::Repeated('?', 30).c_str(), config.address, help, kAddressNoteHelp);
      break;
    case kOrigin: EditScrollingField(row, kValueColumn, config.default_origin, 55, help); break;
    default: {
      // Index 7, for example, gives n = 2, the entry labelled Reader Bulletin #3.
      const auto n = static_cast<std::size_t>(index - kBulletin1);
      std::string& name = config.bulletin_files[n];
      // The access string is asked for only if the file name was accepted; Esc in the first field
      // skips the second.
      if (EditTextField(row, kValueColumn, name, 12, help)) {
        EditTextField(row, kAcsColumn, config.bulletin_acs[n], 33, help);
      }
      // `name` refers to the stored entry, so this changes the configuration itself, and it runs
      // whether or not the edit was accepted.
      if (!support::KeepsPathsAsTyped()) name = support::UpperCased(name);
      break;
    }
  }
}

}  // namespace

void ShowGeneralInfoHint(const char* hint) {
  // Clears the whole row first, since hints differ in length.
  ClearValue(kHintRow, 0);
  video::PrintAt(kHintRow, 1, kHintAttr, hint);
}

void EditGeneralInfo(SetupState& state) {
  DrawFrame();
  // The menu routine takes bare WindowMenuItem entries, so they are copied out of the table
  // without their hints. Both arrays keep the same order, which lets the chosen index serve for
  // kItems too.
  std::array<WindowMenuItem, kItems.size()> menu;
  for (std::size_t i = 0; i < kItems.size(); ++i) menu[i] = kItems[i].menu;
  int current = 0;
  for (;;) {
    ShowValues(state.config);
    const int chosen = RunWindowMenu(menu, current, kBarWidth, kAttr);
    if (chosen < 0) break;
    current = chosen;
    EditItem(state.config, chosen);
  }
  video::CloseWindow();
}

// The five bulletins share topic 1207, so the list receives it five times.
void AddGeneralInfoHelp(HelpCategoryList& out) {
  for (const GeneralItem& item : kItems) out.push_back(item.menu.help_category);
  out.push_back(kAddressNoteHelp);
}

}  // namespace setup
