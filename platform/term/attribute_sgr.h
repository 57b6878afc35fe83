// PC text attributes as terminal colour codes (SGR).
//
// An attribute is foreground in bits 0-3 (bit 3 bright), background in bits
// 4-6 and bit 7 either blinking or a bright background, as the display's
// blink switch says.
#pragma once

#include <cstdint>
#include <string>

namespace term {

enum class BlinkBit : std::uint8_t {
  kBlink,             // bit 7 makes the character blink
  kBrightBackground,  // bit 7 brightens the background
};

// The ANSI colour number (0-7) of a PC colour number (0-7): the PC orders
// blue, green, red where ANSI orders red, green, blue.
int PcToAnsiColour(int pc_colour);

// Appends the complete SGR sequence that selects attr from any prior state.
void AppendAttributeSgr(std::string& out, std::uint8_t attr, BlinkBit blink);

}  // namespace term
