// The terminal's own cursor is tracked while drawing so that adjacent
// changed cells need no positioning in between.
#include "platform/term/diff_renderer.h"

#include <algorithm>

#include "platform/term/cp437.h"

namespace term {
namespace {

// Cursor shapes as the terminal's cursor-style numbers: a PC cursor blinks;
// a half block has no terminal form and shows as a block.
int CursorStyle(CursorShape shape) {
  switch (shape) {
    case CursorShape::kUnderline:
      return 3;
    case CursorShape::kHalfBlock:
    case CursorShape::kFullBlock:
      return 1;
  }
  return 0;
}

}  // namespace

void DiffRenderer::SetBlinkBit(BlinkBit blink) {
  if (blink != blink_) {
    blink_ = blink;
    valid_ = false;
  }
}

void DiffRenderer::SetViewport(int columns, int rows) {
  if (columns != view_columns_ || rows != view_rows_) {
    view_columns_ = columns;
    view_rows_ = rows;
    valid_ = false;
  }
}

void DiffRenderer::MoveTo(int row, int column, std::string& out) {
  if (row == cursor_row_ && column == cursor_column_) return;
  out += "\x1b[";
  out += std::to_string(row + 1);
  out += ';';
  out += std::to_string(column + 1);
  out += 'H';
  cursor_row_ = row;
  cursor_column_ = column;
}

void DiffRenderer::Render(const ScreenShadow& want, std::string& out) {
  const bool full = !valid_ || want.columns() != shown_.columns() || want.rows() != shown_.rows();
  const size_t start = out.size();
  if (full) {
    // Also hides the cursor so drawing does not show it wandering.
    out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    shown_.Resize(want.columns(), want.rows());
    attr_ = -1;
    cursor_row_ = 0;
    cursor_column_ = 0;
    shown_cursor_.visible = false;
  }
  bool hidden_for_drawing = false;
  const int rows = std::min(want.rows(), view_rows_);
  const int columns = std::min(want.columns(), view_columns_);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const Cell cell = want.At(r, c);
      if (!full && cell == shown_.At(r, c)) continue;
      if (shown_cursor_.visible && !hidden_for_drawing) {
        out += "\x1b[?25l";
        hidden_for_drawing = true;
      }
      MoveTo(r, c, out);
      if (cell.attr != attr_) {
        AppendAttributeSgr(out, cell.attr, blink_);
        attr_ = cell.attr;
      }
      AppendCp437Utf8(out, cell.ch);
      shown_.Put(r, c, &cell, 1);
      // At the last column the terminal may hold a pending wrap: its cursor
      // position is no longer known.
      cursor_column_ = c + 1 < columns ? c + 1 : -1;
      if (cursor_column_ < 0) cursor_row_ = -1;
    }
  }
  if (hidden_for_drawing) shown_cursor_.visible = false;
  RenderCursor(want.cursor(), out.size() != start, out);
  valid_ = true;
}

void DiffRenderer::RenderCursor(const CursorState& want, bool drew, std::string& out) {
  const bool full = drew && !valid_;
  if (full || want.shape != shown_cursor_.shape) {
    out += "\x1b[";
    out += std::to_string(CursorStyle(want.shape));
    out += " q";
  }
  if (want.visible && (drew || want.row != shown_cursor_.row ||
                       want.column != shown_cursor_.column || !shown_cursor_.visible)) {
    MoveTo(want.row, want.column, out);
  }
  if (want.visible != shown_cursor_.visible || full) {
    out += want.visible ? "\x1b[?25h" : "\x1b[?25l";
  }
  shown_cursor_ = want;
}

}  // namespace term
