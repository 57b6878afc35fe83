// The active window's interior in numbers, for the output operations.
#pragma once

#include "video/backend.h"
#include "video/windows.h"

namespace video {

struct Interior {
  int top, left, bottom, right;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
  // Window-relative coordinates are unsigned bytes: negatives are outside.
  bool HasRow(int row) const { return row >= 0 && row <= bottom - top; }
  bool HasColumn(int column) const { return column >= 0 && column <= right - left; }
};

inline Interior InteriorOf(const TextWindow& w) {
  return {PosRow(w.inner_top_left), PosColumn(w.inner_top_left), PosRow(w.inner_bottom_right),
          PosColumn(w.inner_bottom_right)};
}

inline bool Bordered(const TextWindow& w) { return w.box_type != kNoBorder; }

}  // namespace video
