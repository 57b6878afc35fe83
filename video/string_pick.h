// The string pick: one string of a null-ended array chosen in a window of
// its own, laid out in as many columns as fit, scrolled by rows, with the
// bar of the selection engine and first-letter jumps.
#pragma once

#include <cstdint>

#include "video/item_action.h"

namespace video {

// The chosen index; -1 on Esc (1), strings wider than the window (8), a
// window that cannot open (its code) or no strings (3); -2 (2). A negative
// right makes the window one string wide plus its borders.
std::int16_t PickString(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right,
                        std::uint8_t box_type, std::uint8_t border_attr, std::uint8_t attr,
                        std::uint8_t bar_attr, const char* const* strings, std::int16_t initial_index,
                        ItemAction before_run);

}  // namespace video
