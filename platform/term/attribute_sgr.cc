// The colour sequence is always complete (it starts with a reset), so the
// renderer never depends on what the terminal had before.
#include "platform/term/attribute_sgr.h"

namespace term {
namespace {

constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

}  // namespace

int PcToAnsiColour(int pc_colour) { return kPcToAnsi[pc_colour & 7]; }

void AppendAttributeSgr(std::string& out, std::uint8_t attr, BlinkBit blink) {
  const int fg = attr & 0x07;
  const bool bright_fg = (attr & 0x08) != 0;
  const int bg = (attr >> 4) & 0x07;
  const bool bit7 = (attr & 0x80) != 0;
  // Bright foregrounds use the bright colour range rather than bold, which
  // some terminals draw in another font.
  out += "\x1b[0;";
  AppendNumber(out, (bright_fg ? 90 : 30) + kPcToAnsi[fg]);
  out += ';';
  const bool bright_bg = bit7 && blink == BlinkBit::kBrightBackground;
  AppendNumber(out, (bright_bg ? 100 : 40) + kPcToAnsi[bg]);
  if (bit7 && blink == BlinkBit::kBlink) out += ";5";
  out += 'm';
}

}  // namespace term
