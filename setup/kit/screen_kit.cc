// Centred windows, one-field forms and small texts of the setup screens.
#include "setup/kit/screen_kit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/support/text_helpers.h"
#include "setup/kit/screen_routines.h"
#include "video/field_picture.h"
#include "video/form.h"
#include "video/menus.h"
#include "video/video_error.h"
#include "video/window_geometry.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace setup {
namespace {

constexpr std::int16_t kFieldId = 1;
constexpr std::uint8_t kMenuHotkeyAttr = 14;
constexpr std::uint8_t kMenuDisabledAttr = 7;
constexpr std::uint8_t kMenuBarAttr = 112;

}  // namespace

// Corners count from 0 and are inclusive, hence the - 1: a width of 40 cells runs from column 0 to
// column 39.
std::int32_t OpenCentredWindow(int width, int height, std::uint8_t border_attr, std::uint8_t attr) {
  return video::OpenCenteredWindow(3, 0, 0, static_cast<std::int16_t>(height - 1),
                                   static_cast<std::int16_t>(width - 1), 0, border_attr, attr);
}

std::int32_t OpenScreenWindow(int width, int height, std::uint8_t border_attr, std::uint8_t attr,
                              const char* title, std::uint8_t title_attr, std::uint8_t title_position) {
  std::int32_t handle = OpenCentredWindow(width, height, border_attr, attr);
  // The shadow and title calls take no handle and act on the active window, so they must follow
  // the open before any other window is opened.
  AddWindowShadow();
  video::SetWindowTitle(title, title_position, title_attr);
  return handle;
}

bool EditPictureField(int row, int column, std::string& text, const char* picture, video::FieldCheck check,
                      int help_category) {
  // The picture decides how many positions the field has; one without positions leaves nothing to
  // edit.
  const video::PictureInfo info = video::ParsePicture(picture);
  if (info.length == 0) return false;
  // Zero-filled with one spare byte, so the copied text is terminated even when it fills the whole
  // field. Longer text is cut in this buffer only, and the caller's string stays whole unless the
  // form is accepted.
  std::vector<char> buffer(static_cast<std::size_t>(info.length) + 1, '\0');
  std::memcpy(buffer.data(), text.data(), std::min(text.size(), static_cast<std::size_t>(info.length)));
  std::uint16_t flags = kTrimOnCopy;
  if (info.kind & video::kKindNumeric) flags |= video::kFormNumericAllowed;
  if (video::BeginForm(kValueAttr, kActiveFieldAttr, 1) != 0) return false;
  if (video::AddFormField(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), buffer.data(),
                          picture, flags, kFieldId, video::kLoadText, check,
                          static_cast<std::int16_t>(help_category)) != 0) {
    // The form was begun above, so it has to be released on this way out and when the run ends
    // without acceptance.
    video::FreeForm();
    return false;
  }
  video::SetFormKeyHandler(MapF10ToCtrlEnter, nullptr);
  if (video::RunForm(0) < 0) {
    video::FreeForm();
    return false;
  }
  // Copies up to the first zero byte, so the unused rest of the buffer does not become part of the
  // text.
  text = buffer.data();
  return true;
}

bool EditNumberField(int row, int column, long& value, int positions, bool allow_sign, int help_category) {
  std::string text = std::to_string(value);
  // One picture character per position: three positions give "999" with a sign allowed and "###"
  // without. A value with more digits than positions starts out cut.
  const std::string picture = support::Repeated(allow_sign ? '9' : '#', positions);
  if (!EditPictureField(row, column, text, picture.c_str(), nullptr, help_category)) return false;
  // Text without digits reads as 0.
  value = std::strtol(text.c_str(), nullptr, 10);
  return true;
}

int RunWindowMenu(std::span<const WindowMenuItem> items, int current, std::uint8_t bar_width,
                  std::uint8_t normal_attr) {
  if (items.empty() || video::BeginWindowMenu(static_cast<std::int16_t>(items.size())) != 0) return -1;
  // Tags start at 1: a run that ends with Esc gives 0.
  for (std::size_t i = 0; i < items.size(); ++i) {
    const WindowMenuItem& item = items[i];
    video::AddMenuItem(item.row, item.column, item.text, static_cast<std::uint8_t>(item.hotkey),
                       static_cast<std::int16_t>(i + 1), item.disabled ? video::kItemDisabled : 0, nullptr, 0,
                       item.help_category);
    // The call names no item and so applies to the one just added; it must stay directly behind
    // AddMenuItem.
    if (item.on_enter) video::SetMenuItemHooks(item.on_enter, nullptr);
  }
  // The start item is given by its tag, one above its index, to match the tags handed out in the
  // loop.
  video::EndMenu(static_cast<std::int16_t>(current + 1), video::kMenuVertical | video::kMenuStartOnTag, bar_width, 0,
                 normal_attr, kMenuHotkeyAttr, kMenuDisabledAttr, kMenuBarAttr);
  const std::int16_t tag = video::RunMenu();
  // Tag 3 is index 2. Zero, negative or out-of-range tags all count as no choice.
  if (tag <= 0 || tag > static_cast<std::int16_t>(items.size())) return -1;
  return tag - 1;
}

void DrawSectionHead(int row, int column, const char* text) {
  const video::TextWindow* window = video::ActiveWindow();
  if (window == nullptr) return;
  const int width = video::InteriorOf(*window).width();
  const int length = static_cast<int>(std::strlen(text));
  video::PrintAt(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), kHeadAttr, text);
  // One blank cell separates text and rule. "Paths" at column 2 puts the rule at column 8, and an
  // interior 40 wide then gets 32 cells of it. A head that reaches the right side gets no rule.
  const int rule_from = column + length + 1;
  if (rule_from < width) {
    video::PrintAt(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(rule_from), kRuleAttr,
                   support::Repeated('\xC4', width - rule_from).c_str());
  }
}

}  // namespace setup
