// Small system services of the library that need no platform.
#pragma once

#include <cstdint>

namespace video {

// The next multiple of width above column; width must not be 0.
std::int16_t NextTabStop(std::int16_t column, std::int16_t width);

}  // namespace video
