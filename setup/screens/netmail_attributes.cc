// The netmail attribute texts and check list.
#include "setup/screens/netmail_attributes.h"

#include <array>

#include "common/support/text_helpers.h"
#include "setup/kit/screen_kit.h"
#include "setup/screens/screen_help.h"
#include "video/cells.h"
#include "video/help_categories.h"
#include "video/keys.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace setup {
namespace {

// Shows netmail attribute bits as text and lets keys flip them in a check list.
// PickNetmailAttributes draws the marks, waits for a key and flips the bit that
// NetmailAttributeForKey finds for it, directly in the caller's word, so closing with Esc keeps
// the changes as Enter does. Two tables cover the same five bits in different orders, one for the
// text and one for the list, and a new attribute needs a row in both.
struct AttributeName {
  std::uint16_t bit;
  const char* text;
};
// Each text but the last brings its own two blanks as separator, so Private with Direct reads
// "Private  Direct", and a text without Direct ends in blanks.
constexpr std::array<AttributeName, 5> kTextOrder{{
    {kNetPrivate, "Private  "}, {kNetCrash, "Crash  "}, {kNetKillSent, "Kill/Sent  "}, {kNetHold, "Hold  "},
    {kNetDirect, "Direct"},
}};

struct CheckRow {
  char letter;
  std::uint8_t alt_scan;  // the key's scan code, for Alt and the letter
  const char* text;
  std::uint16_t bit;
};
// The position sets the window row, so Crash is on row 1. Each text must start with "[ ] " and the
// row's letter, since the list overprints both places.
constexpr std::array<CheckRow, 5> kCheckRows{{
    {'C', 0x2E, "[ ] Crash", kNetCrash},
    {'D', 0x20, "[ ] Direct", kNetDirect},
    {'H', 0x23, "[ ] Hold", kNetHold},
    {'K', 0x25, "[ ] Kill/Sent", kNetKillSent},
    {'P', 0x19, "[ ] Private", kNetPrivate},
}};

constexpr std::uint8_t kListAttr = 31, kListBorderAttr = 30, kListTitleAttr = 94;
constexpr std::uint8_t kRowAttr = 27, kLetterAttr = 30;
constexpr std::int16_t kListHelp = 1500;
constexpr std::uint8_t kCheckMark = 0xFB;
constexpr video::KeyCode kF10 = 0x4400;

}  // namespace

std::string NetmailAttributeText(std::uint16_t attributes) {
  std::string text;
  for (const AttributeName& a : kTextOrder) {
    if (attributes & a.bit) text += a.text;
  }
  return text.empty() ? "* None *" : text;
}

std::uint16_t NetmailAttributeForKey(std::uint16_t key) {
  const char letter = support::ToUpperAscii(static_cast<char>(key & 0xFF));
  const auto scan = static_cast<std::uint8_t>(key >> 8);
  for (const CheckRow& row : kCheckRows) {
    // The scan code counts only when the low byte is zero, as with Alt: 0x2E00 gives Crash by scan
    // code, 0x2E63 gives it by the letter c.
    if (letter == row.letter || ((key & 0xFF) == 0 && scan == row.alt_scan)) return row.bit;
  }
  return 0;
}

void PickNetmailAttributes(std::uint16_t& attributes) {
  OpenCentredWindow(21, 9, kListBorderAttr, kListAttr);
  video::SetWindowTitle(" Forced Net Status ", 2, kListTitleAttr);
  for (std::size_t i = 0; i < kCheckRows.size(); ++i) {
    const auto row = static_cast<std::uint8_t>(i + 1);
    video::PrintAt(row, 3, kRowAttr, kCheckRows[i].text);
    // The text starts at column 3, which puts its first letter at column 7 and the space between
    // the brackets at column 4.
    video::PutCharAt(row, 7, kLetterAttr, static_cast<std::uint8_t>(kCheckRows[i].letter));
  }
  video::PushHelp(kListHelp);
  for (;;) {
    for (std::size_t i = 0; i < kCheckRows.size(); ++i) {
      const bool set = (attributes & kCheckRows[i].bit) != 0;
      video::PutCharAt(static_cast<std::uint8_t>(i + 1), 4, kRowAttr, set ? kCheckMark : ' ');
    }
    const video::KeyCode key = video::GetKey();
    if (key == video::kKeyEsc || key == video::kKeyEnter || key == kF10) break;
    // An unknown key yields 0 and changes nothing. Bits of the word outside the list are kept.
    attributes ^= NetmailAttributeForKey(key);
  }
  video::PopHelp();
  video::CloseWindow();
}

void AddNetmailAttributesHelp(HelpCategoryList& out) { out.push_back(kListHelp); }

}  // namespace setup
