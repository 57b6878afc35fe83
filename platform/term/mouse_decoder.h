// Mouse reports of the terminal (the SGR form ESC [ < b ; x ; y M/m and the
// old form ESC [ M b x y) and the button state they add up to.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace term {

// One report as the terminal sent it, with a 0-based cell position.
struct MouseReport {
  int code = 0;          // the terminal's button code (bits 0-1 button, 32 motion, 64 wheel)
  bool release = false;  // the SGR form's 'm'
  int column = 0;
  int row = 0;
  bool operator==(const MouseReport&) const = default;
};

// Button bits of MouseEvent.
inline constexpr std::uint8_t kMouseLeft = 0x01;
inline constexpr std::uint8_t kMouseRight = 0x02;
inline constexpr std::uint8_t kMouseMiddle = 0x04;

// The mouse after a report: the buttons now down and the pointer's cell.
struct MouseEvent {
  std::uint8_t buttons = 0;
  int column = 0;
  int row = 0;
  bool operator==(const MouseEvent&) const = default;
};

// The report of an SGR form, given its parameters ("b;x;y") and its final
// byte ('M' press or motion, 'm' release); nothing when malformed.
std::optional<MouseReport> DecodeSgrMouse(std::string_view params, char final_byte);

// The report of the old form, given the three bytes after ESC [ M.
MouseReport DecodeX10Mouse(std::uint8_t b, std::uint8_t x, std::uint8_t y);

// Follows the buttons across reports.
class MouseTracker {
 public:
  // Applies a report; returns the mouse state after it.
  MouseEvent Apply(const MouseReport& report);
  std::uint8_t buttons() const { return state_.buttons; }

 private:
  MouseEvent state_;
};

}  // namespace term
