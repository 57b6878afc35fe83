// The note box, the window shadow and the one-field editors every setup
// screen shares.
#include "setup/kit/screen_routines.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/support/text_helpers.h"
#include "setup/kit/screen_kit.h"
#include "video/backend.h"
#include "video/cells.h"
#include "video/help_categories.h"
#include "video/item_action.h"
#include "video/line_input.h"
#include "video/window_geometry.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace setup {
namespace {

constexpr int kAcsLength = 40;
// A note box is this much wider than its message.
constexpr int kNoteMargin = 7;
constexpr int kNoteHeight = 5;
// The warning colour draws its frame one shade darker.
constexpr std::uint8_t kWarningBorderAttr = 78;
constexpr std::uint8_t kNoteTitleAttr = 94;

std::string AnyCharacterPicture(int length) { return support::Repeated('?', length); }

}  // namespace

void ShowNote(const std::string& whole_message, int attribute, int help_category) {
  const auto attr = static_cast<std::uint8_t>(attribute);
  const std::uint8_t border = attr == kWarningAttr ? kWarningBorderAttr : attr;
  // A note wider than the screen would open no window at all; a long path
  // in it is cut instead.
  const std::size_t room = static_cast<std::size_t>(std::max(1, video::ScreenColumns - kNoteMargin - 1));
  const std::string message = whole_message.substr(0, room);
  OpenCentredWindow(static_cast<int>(message.size()) + kNoteMargin, kNoteHeight, border, attr);
  video::SetWindowTitle(" Note! ", 1, attr == kWarningAttr ? kTitleAttr : kNoteTitleAttr);
  AddWindowShadow();
  video::PrintCenteredRow(1, attr, message.c_str());
  video::PushCursor(0, -1, -1, -1);
  const bool help_pushed = help_category != 0 && video::PushHelp(static_cast<std::int16_t>(help_category)) == 0;
  video::GetKey();
  if (help_pushed) video::PopHelp();
  video::PopCursor();
  video::CloseWindow();
}

void AddWindowShadow() { video::SetWindowShadow(1, kShadowAttr); }

bool EditTextField(int row, int column, std::string& text, int length, int help_category) {
  return EditPictureField(row, column, text, AnyCharacterPicture(length).c_str(), nullptr, help_category);
}

bool EditScrollingField(int row, int column, std::string& text, int length, int help_category) {
  const video::TextWindow* window = video::ActiveWindow();
  if (window == nullptr || length <= 0) return false;
  const int room = video::InteriorOf(*window).width() - column;
  const int width = std::min(length + 1, room);
  if (width <= 0) return false;
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
  std::memcpy(buffer.data(), text.data(), std::min(text.size(), static_cast<std::size_t>(length)));
  const std::int16_t result =
      video::InputLine(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column),
                       static_cast<std::uint8_t>(width), buffer.data(), buffer.size(), kValueAttr,
                       kActiveFieldAttr, video::kInputTrimTrailing, 0, MapF10ToCtrlEnter,
                       static_cast<std::int16_t>(help_category));
  if (result != 0) return false;
  text = buffer.data();
  return true;
}

void EditAcsField(int row, int column, std::string& text) {
  std::string copy = text;
  // The field keeps the help of the item that opened it: a field of
  // category 0 would send the help key to an older category instead.
  if (EditTextField(row, column, copy, kAcsLength, video::CurrentHelpCategory)) text = copy;
}

video::KeyCode MapF10ToCtrlEnter() {
  constexpr video::KeyCode kF10 = 0x4400;
  const video::KeyCode key = video::GetKey();
  return key == kF10 ? video::kKeyCtrlEnter : key;
}

}  // namespace setup
