// The terminal numbers buttons left, middle, right; the PC mouse bits are
// left, right, middle.
#include "platform/term/mouse_decoder.h"

#include <charconv>

namespace term {
namespace {

constexpr int kMotionBit = 32;
constexpr int kWheelBit = 64;
constexpr int kExtraButtonBit = 128;
constexpr int kNoButton = 3;
constexpr std::uint8_t kButtonBits[3] = {kMouseLeft, kMouseMiddle, kMouseRight};

// Reads one decimal field up to ';' or the end; advances text past it.
bool TakeNumber(std::string_view& text, int* value) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(begin, end, *value);
  if (ec != std::errc() || ptr == begin || *value < 0) return false;
  text.remove_prefix(static_cast<size_t>(ptr - begin));
  if (!text.empty()) {
    if (text.front() != ';') return false;
    text.remove_prefix(1);
  }
  return true;
}

}  // namespace

std::optional<MouseReport> DecodeSgrMouse(std::string_view params, char final_byte) {
  if (final_byte != 'M' && final_byte != 'm') return std::nullopt;
  int b = 0, x = 0, y = 0;
  if (!TakeNumber(params, &b) || params.empty() || !TakeNumber(params, &x) || params.empty() ||
      !TakeNumber(params, &y) || !params.empty() || x < 1 || y < 1) {
    return std::nullopt;
  }
  return MouseReport{b, final_byte == 'm', x - 1, y - 1};
}

MouseReport DecodeX10Mouse(std::uint8_t b, std::uint8_t x, std::uint8_t y) {
  // Each byte carries its value plus 32, positions 1-based.
  auto position = [](std::uint8_t v) { return v > 33 ? v - 33 : 0; };
  return MouseReport{b >= 32 ? b - 32 : 0, false, position(x), position(y)};
}

MouseEvent MouseTracker::Apply(const MouseReport& report) {
  state_.column = report.column;
  state_.row = report.row;
  // Wheel turns and buttons beyond the third press nothing the PC knows.
  if (report.code & (kWheelBit | kExtraButtonBit)) return state_;
  const int button = report.code & 3;
  if (button == kNoButton) {
    // The old form reports every release this way, without the button.
    if (!(report.code & kMotionBit)) state_.buttons = 0;
    return state_;
  }
  if (report.release) {
    state_.buttons = static_cast<std::uint8_t>(state_.buttons & ~kButtonBits[button]);
  } else {
    state_.buttons = static_cast<std::uint8_t>(state_.buttons | kButtonBits[button]);
  }
  return state_;
}

}  // namespace term
