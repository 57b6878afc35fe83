// The selection engine: a highlight bar over positioned items in the active
// window, moved by the arrow keys to the nearest item on the screen.
//
// Menus, the string pick and forms keep a SelectionRecord and call
// SelectItem again after acting on the key it ended with.
#pragma once

#include <cstdint>

#include "video/keys.h"

namespace video {

// SelectionRecord flags.
inline constexpr std::uint8_t kSelHorizontal = 0x01;
inline constexpr std::uint8_t kSelVertical = 0x02;
inline constexpr std::uint8_t kSelScrollArrows = 0x08;
inline constexpr std::uint8_t kSelMoreAbove = 0x10;
inline constexpr std::uint8_t kSelMoreBelow = 0x20;
inline constexpr std::uint8_t kSelWrap = 0x40;
inline constexpr std::uint8_t kSelPageMarkers = 0x80;
// SelectionRecord exit flags.
inline constexpr std::uint8_t kSelExitAcross = 0x01;
inline constexpr std::uint8_t kSelExitSideways = 0x02;
inline constexpr std::uint8_t kSelShowQuit = 0x04;

struct SelectionRecord {
  const std::uint16_t* positions = nullptr;  // column low byte, row high byte, window-relative
  const std::uint8_t* widths = nullptr;
  KeyCode* key_pointer = nullptr;  // in: direction past a refused item; out: the ending key
  std::int16_t count = 0;
  std::int16_t stride = 0;  // items per row for PgUp/PgDn; 0: they end the selection
  std::int16_t current = 0;
  std::int16_t (*enter_check)(std::int16_t index) = nullptr;  // index to use, or -1 to refuse
  void (*leave_notify)(std::int16_t index) = nullptr;
  std::uint8_t bar_width = 0;
  std::uint8_t normal_attr = 0;
  std::uint8_t bar_attr = 0;
  std::uint8_t flags = 0;
  std::uint8_t exit_flags = 0;
};

// Runs the bar until a key it does not use; returns the current index and
// leaves the ending key in *key_pointer.
std::int16_t SelectItem(SelectionRecord& record);
// The nearest item from `from` in the direction of an arrow key, -1 when none.
std::int16_t NearestItem(const SelectionRecord& record, std::int16_t from, KeyCode key);
// The item under the last mouse event (ClickRow/ClickColumn), -1 when none.
std::int16_t HitTestItems(const std::uint16_t* positions, const std::uint8_t* widths,
                          std::int16_t count);

}  // namespace video
