// Every write is clipped here, so no caller can reach outside the cells.
#include "platform/term/screen_shadow.h"

#include <algorithm>

namespace term {
namespace {

// The lower bound of 1 keeps every shadow non-empty, so rows_ - 1 and columns_ - 1 are valid
// cursor limits. A size of 0 becomes 1, and 300 becomes 255 with the maximum used here.
int ClampSize(int n, int max) { return std::clamp(n, 1, max); }

}  // namespace

// cells_ is sized from the clamped members, so columns_ and rows_ must stay declared before it.
ScreenShadow::ScreenShadow(int columns, int rows)
    : columns_(ClampSize(columns, kMaxShadowColumns)),
      rows_(ClampSize(rows, kMaxShadowRows)),
      cells_(static_cast<size_t>(columns_ * rows_)) {}

void ScreenShadow::Resize(int columns, int rows) {
  columns = ClampSize(columns, kMaxShadowColumns);
  rows = ClampSize(rows, kMaxShadowRows);
  std::vector<Cell> resized(static_cast<size_t>(columns * rows));
  for (int r = 0; r < std::min(rows, rows_); ++r) {
    for (int c = 0; c < std::min(columns, columns_); ++c) {
      // Ref still indexes with the old columns_, so the members change only after the copy. Going
      // from 80 to 40 columns, the first cell of row 1 moves from index 80 to index 40.
      resized[r * columns + c] = Ref(r, c);
    }
  }
  columns_ = columns;
  rows_ = rows;
  cells_ = std::move(resized);
  // Clamps the cursor again, as its old position may lie outside a smaller screen.
  SetCursorPosition(cursor_.row, cursor_.column);
}

bool ScreenShadow::Inside(int row, int column) const {
  return row >= 0 && row < rows_ && column >= 0 && column < columns_;
}

Cell ScreenShadow::At(int row, int column) const {
  return Inside(row, column) ? cells_[row * columns_ + column] : Cell{};
}

int ScreenShadow::Put(int row, int column, const Cell* cells, int count) {
  if (!Inside(row, column) || count <= 0) return 0;
  // Stops at the row's end, as cells_ is one flat array and a longer copy would run into the next
  // row. At column 78 of 80, a count of 5 writes 2.
  const int n = std::min(count, columns_ - column);
  std::copy(cells, cells + n, &Ref(row, column));
  return n;
}

int ScreenShadow::PutText(int row, int column, std::string_view cp437, std::uint8_t attr) {
  if (!Inside(row, column)) return 0;
  const int n = std::min(static_cast<int>(cp437.size()), columns_ - column);
  for (int i = 0; i < n; ++i) {
    Ref(row, column + i) = Cell{static_cast<std::uint8_t>(cp437[i]), attr};
  }
  return n;
}

int ScreenShadow::Get(int row, int column, Cell* cells, int count) const {
  if (!Inside(row, column) || count <= 0) return 0;
  const int n = std::min(count, columns_ - column);
  const Cell* from = &cells_[row * columns_ + column];
  std::copy(from, from + n, cells);
  return n;
}

void ScreenShadow::Fill(int top, int left, int bottom, int right, Cell fill) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, rows_ - 1);
  right = std::min(right, columns_ - 1);
  // A rectangle wholly off the screen has crossed corners after clipping, so the loops do not run.
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) Ref(r, c) = fill;
  }
}

void ScreenShadow::Scroll(int top, int left, int bottom, int right, int lines, bool up,
                          std::uint8_t fill_attr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, rows_ - 1);
  right = std::min(right, columns_ - 1);
  if (top > bottom || left > right) return;
  const Cell blank{' ', fill_attr};
  // Taken after clipping, so lines is compared with the visible part: on 25 rows, a rectangle from
  // 20 to 30 has height 5, and scrolling by 5 blanks it.
  const int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) {
    Fill(top, left, bottom, right, blank);
    return;
  }
  const int width = right - left + 1;
  if (up) {
    // Goes downward so that each source row is read before it is overwritten. For rows 0 to 4 and
    // 2 lines, rows 2, 3, 4 move to 0, 1, 2, and rows 3 and 4 are blanked.
    for (int r = top; r + lines <= bottom; ++r) {
      std::copy_n(&Ref(r + lines, left), width, &Ref(r, left));
    }
    Fill(bottom - lines + 1, left, bottom, right, blank);
  } else {
    // The mirror case must go upward from the bottom: rows 2, 1, 0 move to 4, 3, 2, then rows 0
    // and 1 are blanked.
    for (int r = bottom; r - lines >= top; --r) {
      std::copy_n(&Ref(r - lines, left), width, &Ref(r, left));
    }
    Fill(top, left, top + lines - 1, right, blank);
  }
}

void ScreenShadow::SetCursorPosition(int row, int column) {
  cursor_.row = std::clamp(row, 0, rows_ - 1);
  cursor_.column = std::clamp(column, 0, columns_ - 1);
}

}  // namespace term
