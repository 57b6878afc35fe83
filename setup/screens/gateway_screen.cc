// The Internet Gateway Configuration screen.
#include "setup/screens/gateway_screen.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "common/support/text_helpers.h"
#include "setup/kit/screen_kit.h"
#include "setup/kit/screen_routines.h"
#include "setup/screens/net_address.h"
#include "setup/screens/netmail_attributes.h"
#include "setup/screens/screen_help.h"
#include "video/backend.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace setup {
namespace {

// Edits the internet gateway settings directly in the DoorConfig held by the setup state, so a
// change stays in force when the menu is left. EditGateway opens the window, then repeats one
// cycle: repaint the values, refresh which items are disabled, run the menu and pass the chosen
// index to EditGatewayItem. That index is a position in kItems, and the value list in ShowValues
// and the switch in EditGatewayItem depend on the same order.
constexpr std::uint8_t kAttr = 3, kBorderAttr = 9;
constexpr int kValueColumn = 33;
constexpr std::uint8_t kOnAttr = 14, kOffAttr = 7;
constexpr std::uint8_t kBarWidth = 32;
constexpr std::uint16_t kAllowInternetAddress = 0x0001;
constexpr int kAddressNoteHelp = 1300;

// An entry's position is its tag, which differs from its screen row: tag 2 sits on row 4.
// Inserting or moving an entry means changing the cases of EditGatewayItem and the values in
// ShowValues with it.
constexpr std::array<WindowMenuItem, 12> kItems{{
    {1, 1, 0, "Internet Gateway Active", 1301},
    {3, 1, 0, "Security Required", 1302},
    {4, 1, 0, "Area Number", 1303},
    {5, 1, 0, "Area Tag", 1304},
    {6, 1, 0, "Area Description", 1305},
    {7, 1, 0, "Destination NetMail Area Tag", 1306},
    {8, 1, 0, "Text for TO: Field of Message", 1307},
    {9, 1, 0, "Text for First Line of Message", 1308},
    {10, 1, 0, "Address of Network Gateway", 1309},
    {11, 1, 0, "NetMail Attributes", 1310},
    {12, 1, 0, "NetMail Cost", 1313},
    {13, 1, 0, "Allow Internet Addr in TO:", 1311},
}};

// Takes a copy, so trimming for display leaves the stored access string as it is.
std::string TrimmedText(std::string text) {
  support::TrimBlanks(text);
  return text;
}

void ShowValues(const records::DoorConfig& c) {
  // Old text is wiped first, because a shorter new value would leave the tail of the longer one on
  // screen.
  for (int row = 1; row <= 13; ++row) {
    video::GotoWindowXY(static_cast<std::uint8_t>(row), kValueColumn);
    video::ClearToEol();
  }
  const bool on = c.gateway_active != 0;
  video::PrintAt(1, kValueColumn, kOnAttr, support::YesNo(on));
  const std::uint8_t attr = on ? kOnAttr : kOffAttr;
  // Entry i belongs to kItems[i + 1], since item 0, the switch, was printed above: values[3], the
  // description, goes to kItems[4] on row 6.
  const std::string values[] = {
      TrimmedText(c.gateway_acs),    c.gateway_area_number, c.gateway_area_tag, c.gateway_description,
      c.gateway_netmail_tag,         c.gateway_to_name,     c.gateway_first_line, FormatNetAddress(c.gateway_address),
      NetmailAttributeText(c.gateway_attributes), std::to_string(c.gateway_cost),
      support::YesNo((c.gateway_options & kAllowInternetAddress) != 0),
  };
  for (std::size_t i = 0; i < std::size(values); ++i) {
    video::PrintAt(kItems[i + 1].row, kValueColumn, attr, values[i].c_str());
  }
}

}  // namespace

// `tag` indexes kItems unchecked, so it must be 0 to 11; tag 11 is the one that reaches the
// default case.
void EditGatewayItem(SetupState& state, int tag) {
  records::DoorConfig& c = state.config;
  const int row = kItems[static_cast<std::size_t>(tag)].row;
  const int help = kItems[static_cast<std::size_t>(tag)].help_category;
  switch (tag) {
    case 0: c.gateway_active = c.gateway_active ? 0 : 1; break;
    case 1: EditAcsField(row, kValueColumn, c.gateway_acs); break;
    case 2:
      EditTextField(row, kValueColumn, c.gateway_area_number, 5, help);
      c.gateway_area_number = support::UpperCased(c.gateway_area_number);
      break;
    case 3:
      EditTextField(row, kValueColumn, c.gateway_area_tag, 20, help);
      c.gateway_area_tag = support::UpperCased(c.gateway_area_tag);
      break;
    case 4: EditTextField(row, kValueColumn, c.gateway_description, 41, help); break;
    case 5: PickNetmailArea(state, c.gateway_netmail_tag, help); break;
    case 6: EditTextField(row, kValueColumn, c.gateway_to_name, 35, help); break;
    case 7: EditTextField(row, kValueColumn, c.gateway_first_line, 30, help); break;
    case 8:
      EditNetAddress(row, kValueColumn, support::Repeated('*', 25).c_str(), c.gateway_address, help, kAddressNoteHelp);
      break;
    case 9: PickNetmailAttributes(c.gateway_attributes); break;
    case 10: {
      // Edited in a long and clamped before narrowing: 70000 is stored as 65535, where a bare cast
      // would wrap it to 4464. A field that is not accepted leaves the cost unchanged.
      long cost = c.gateway_cost;
      if (EditNumberField(row, kValueColumn, cost, 5, false, help)) {
        c.gateway_cost = static_cast<std::uint16_t>(std::clamp<long>(cost, 0, 0xFFFF));
      }
      break;
    }
    // Flips this one bit and keeps the other option bits.
    default: c.gateway_options ^= kAllowInternetAddress; break;
  }
}

void EditGateway(SetupState& state) {
  // Centres the window on the screen height: with 25 rows it spans rows 4 to 20.
  const int top = video::ScreenRows / 2 - 8;
  video::OpenWindow(static_cast<std::int16_t>(top), 1, static_cast<std::int16_t>(video::ScreenRows / 2 + 8), 77, 0,
                    kBorderAttr, kAttr);
  AddWindowShadow();
  video::SetWindowTitle(" Internet Gateway Configuration ", 1, kTitleAttr);
  // A writable copy, because kItems is constant and the disabled flags change as the screen runs.
  std::array<WindowMenuItem, kItems.size()> menu = kItems;
  int current = 0;
  for (;;) {
    ShowValues(state.config);
    // Starts at 1 so the switch itself can still be chosen while the gateway is off. It is redone
    // on each pass because item 0 changes the flag.
    for (std::size_t i = 1; i < menu.size(); ++i) menu[i].disabled = state.config.gateway_active == 0;
    const int chosen = RunWindowMenu(menu, current, kBarWidth, kAttr);
    if (chosen < 0) break;
    current = chosen;
    EditGatewayItem(state, chosen);
  }
  video::CloseWindow();
}

// The address note's topic belongs to no menu item, so it is added after those of the table.
void AddGatewayHelp(HelpCategoryList& out) {
  for (const WindowMenuItem& item : kItems) out.push_back(item.help_category);
  out.push_back(kAddressNoteHelp);
}

}  // namespace setup
