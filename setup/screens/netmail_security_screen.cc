// The NetMail and Security Settings screen.
#include "setup/screens/netmail_security_screen.h"

#include <array>
#include <string>

#include "setup/kit/screen_kit.h"
#include "setup/kit/screen_routines.h"
#include "setup/screens/netmail_attributes.h"
#include "setup/screens/screen_help.h"
#include "setup/screens/setup_banner.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace setup {
namespace {

// Runs one window menu over the access strings, the cost of unlisted netmail and the forced
// attributes. EditNetmailSecurity joins the item tables into one menu array and loops: ShowValues
// repaints the values, RunWindowMenu returns the position chosen, and that position picks the
// editor. Edits go straight into state.config, so leaving the screen undoes nothing; the quit
// dialog of the main menu decides whether they are written.
constexpr int kWidth = 63, kHeight = 19;
constexpr std::uint8_t kAttr = 3, kBorderAttr = 9;
constexpr int kAcsColumn = 20;
constexpr int kCostRow = 14, kCostColumn = 33;
constexpr int kAttributesRow = 16;
constexpr std::uint8_t kBarWidth = 17;
constexpr std::uint16_t kHighestCost = 0xFFFF;

// Pairs a menu row with the entry of config.acs it edits, so the order on screen need not follow
// the order of the stored strings.
struct AcsItem {
  WindowMenuItem menu;
  records::AcsIndex acs;
};

const std::array<AcsItem, 11> kAcsItems{{
    {{2, 1, 'C', "Crash NetMail   ", 1501}, records::kAcsCrash},
    {{3, 1, 'F', "Freq NetMail    ", 1502}, records::kAcsFileRequest},
    {{4, 1, 'K', "K/Sent NetMail  ", 1503}, records::kAcsKillSent},
    {{5, 1, 'A', "Attach NetMail  ", 1504}, records::kAcsFileAttach},
    {{6, 1, 'H', "Hold NetMail    ", 1505}, records::kAcsHold},
    {{7, 1, 'D', "Direct NetMail  ", 1506}, records::kAcsDirect},
    {{8, 1, 'I', "Immed. NetMail  ", 1507}, records::kAcsImmediate},
    {{9, 1, 'P', "See ALL Pvt Msgs", 1508}, records::kAcsSeeAllPrivate},
    {{10, 1, 'S', "Seen-By & ^A's  ", 1509}, records::kAcsControlLines},
    {{11, 1, 'M', "Msg Forwarding  ", 1510}, records::kAcsForwarding},
    {{12, 1, 'U', "Send to Unlisted", 1511}, records::kAcsUnlistedNetmail},
}};
constexpr WindowMenuItem kCostItem{kCostRow, 1, 'N', "Cost of Unlisted NetMail Msgs", 1512};
// The value goes on row 16, below the item: all five attribute names take 39 characters, too many
// to fit beside this text in the window.
constexpr WindowMenuItem kAttributesItem{15, 1, 'B', "Bits to Place On ALL NetMail ", 1513};
// Positions in the joined menu, directly after the eleven entries of kAcsItems. A new access item
// must move both up by one.
constexpr std::size_t kCostIndex = 11, kAttributesIndex = 12;

void ShowValues(const records::DoorConfig& config) {
  for (const AcsItem& item : kAcsItems) {
    // The rest of the line is cleared first, or a shorter new value would leave the tail of the
    // old one on screen.
    video::GotoWindowXY(item.menu.row, kAcsColumn);
    video::ClearToEol();
    video::PrintAt(item.menu.row, kAcsColumn, kValueAttr, config.acs[item.acs].c_str());
  }
  video::GotoWindowXY(kCostRow, kCostColumn);
  video::ClearToEol();
  video::PrintAt(kCostRow, kCostColumn, kValueAttr, std::to_string(config.unlisted_cost).c_str());
  video::GotoWindowXY(kAttributesRow, 0);
  video::ClearToEol();
  video::PrintAt(kAttributesRow, 1, kValueAttr, NetmailAttributeText(config.forced_netmail_attributes).c_str());
}

}  // namespace

std::uint16_t UnlistedCostFor(long typed) {
  // Clamps instead of casting: 70000 becomes 65535, where a plain cast would wrap to 4464. A
  // negative number also becomes 65535, not 0.
  return typed < 0 || typed > kHighestCost ? kHighestCost : static_cast<std::uint16_t>(typed);
}

void EditNetmailSecurity(SetupState& state) {
  records::DoorConfig& config = state.config;
  RedrawSetupBackground();
  OpenScreenWindow(kWidth, kHeight, kBorderAttr, kAttr, " NetMail and Security Settings ");
  video::PrintAt(1, kAcsColumn, kHeadAttr, "ACS Required");
  // The bar stops short of the access strings; the two longer items show
  // the rest of their text beside it.
  for (const WindowMenuItem& item : {kCostItem, kAttributesItem}) {
    // Prints from the 17th character of the text at column 17, where it would stand if the whole
    // text were printed from column 1. Both texts must therefore be at least 16 characters long.
    video::PrintAt(item.row, static_cast<std::uint8_t>(item.column + kBarWidth - 1), kAttr, item.text + kBarWidth - 1);
  }
  std::array<WindowMenuItem, kAcsItems.size() + 2> menu;
  for (std::size_t i = 0; i < kAcsItems.size(); ++i) menu[i] = kAcsItems[i].menu;
  menu[kCostIndex] = kCostItem;
  menu[kAttributesIndex] = kAttributesItem;
  int current = 0;
  for (;;) {
    ShowValues(config);
    const int chosen = RunWindowMenu(menu, current, kBarWidth, kAttr);
    if (chosen < 0) break;
    current = chosen;
    const auto index = static_cast<std::size_t>(chosen);
    if (index == kCostIndex) {
      // The field edits a long copy, and the stored cost changes only when the edit is accepted.
      long cost = config.unlisted_cost;
      if (EditNumberField(kCostRow, kCostColumn, cost, 5, false, kCostItem.help_category)) {
        config.unlisted_cost = UnlistedCostFor(cost);
      }
    } else if (index == kAttributesIndex) {
      PickNetmailAttributes(config.forced_netmail_attributes);
    } else {
      // Menu positions 0 to 10 match kAcsItems, so the position also finds the string to edit.
      EditAcsField(menu[index].row, kAcsColumn, config.acs[kAcsItems[index].acs]);
    }
  }
  // Two closes answer the one RedrawSetupBackground and OpenScreenWindow pair above; the options
  // screen ends the same way.
  video::CloseWindow();
  video::CloseWindow();
}

// Taken from the item tables themselves, so a new row in kAcsItems brings its help topic along.
void AddNetmailSecurityHelp(HelpCategoryList& out) {
  for (const AcsItem& item : kAcsItems) out.push_back(item.menu.help_category);
  out.push_back(kCostItem.help_category);
  out.push_back(kAttributesItem.help_category);
}

}  // namespace setup
