/*
 * Rounds a column up to a tab stop: 8 at width 8 gives 16.
 */
#include "video/system.h"

namespace video {

std::int16_t NextTabStop(std::int16_t column, std::int16_t width) {
  int s = column + width;
  return static_cast<std::int16_t>(s - s % width);
}

}  // namespace video
