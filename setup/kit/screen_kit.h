// Building blocks of the setup screens beyond the shared screen routines:
// centred shadowed windows, one-field forms over a picture, numeric fields
// and the small texts several screens show.
#pragma once

#include <cstdint>
#include <string>

#include <span>

#include "video/form_field.h"
#include "video/item_action.h"

namespace setup {

// Colours every screen uses.
inline constexpr std::uint8_t kTitleAttr = 30;
inline constexpr std::uint8_t kValueAttr = 11;
inline constexpr std::uint8_t kHeadAttr = 15;
inline constexpr std::uint8_t kRuleAttr = 13;
inline constexpr std::uint8_t kActiveFieldAttr = 112;
inline constexpr std::uint8_t kShadowAttr = 8;
inline constexpr std::uint8_t kWarningAttr = 79;

// The form-field flags of a one-field form whose text is trimmed as it is
// copied back.
inline constexpr std::uint16_t kTrimOnCopy = static_cast<std::uint16_t>(video::kFieldTrimOnCopy) << 8;

// Opens a window of width x height cells centred on the screen (box type 0).
std::int32_t OpenCentredWindow(int width, int height, std::uint8_t border_attr, std::uint8_t attr);
// A centred window with a shadow and a title on its top border (at the
// left, or centred for position 2).
std::int32_t OpenScreenWindow(int width, int height, std::uint8_t border_attr, std::uint8_t attr,
                              const char* title, std::uint8_t title_attr = kTitleAttr,
                              std::uint8_t title_position = 1);

// A one-field form in the active window over `picture`, started with `text`
// (cut to the picture's positions), trailing blanks trimmed; `text` changes
// only when the form is accepted (Enter, F10, or Right past the end). False
// on Esc or when the field cannot be placed.
bool EditPictureField(int row, int column, std::string& text, const char* picture, video::FieldCheck check,
                      int help_category);

// A numeric field of `positions` places started with the value; the number
// read when accepted. False on Esc (the value unchanged).
bool EditNumberField(int row, int column, long& value, int positions, bool allow_sign, int help_category);

// One item of a menu over the active window.
struct WindowMenuItem {
  std::uint8_t row = 0;
  std::uint8_t column = 0;
  char hotkey = 0;  // 0: reached with the cursor keys only
  const char* text = "";
  std::int16_t help_category = 0;
  video::ItemAction on_enter = nullptr;
  bool disabled = false;
};

// Runs a menu of `items` in the active window, the bar `bar_width` cells
// from column 0 (items of other columns get their text's width), starting
// on `current`. The index of the chosen item, or -1 when left with Esc.
int RunWindowMenu(std::span<const WindowMenuItem> items, int current, std::uint8_t bar_width,
                  std::uint8_t normal_attr);

// A section head in kHeadAttr at column, row, followed by a rule of 0xC4 to
// the window's right side.
void DrawSectionHead(int row, int column, const char* text);

}  // namespace setup
