// Box drawing and saved rectangles.
#include "video/box.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "video/backend.h"
#include "video/cells.h"

namespace video {

// Rows are indexed by box type and columns by BoxPart, so both orders must match the header. The
// last row, kNoBorder, is all blanks and also serves DrawBox for types out of range.
const std::uint8_t BoxCharSet[kBoxTypes][kBoxParts] = {
    {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9, 0xC5, 0xC3, 0xB4, 0xC2, 0xC1},
    {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC, 0xCE, 0xCC, 0xB9, 0xCB, 0xCA},
    {0xD6, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xC4, 0xBD, 0xD7, 0xC7, 0xB6, 0xD2, 0xD0},
    {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE, 0xD8, 0xC6, 0xB5, 0xD1, 0xCF},
    {0xDC, 0xDC, 0xDC, 0xDD, 0xDE, 0xDF, 0xDF, 0xDF, 0xDD, 0xDD, 0xDE, 0xDC, 0xDF},
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
};

namespace {

// One frame row: a corner, a run of middles, a corner, written with one call.
void FrameRow(std::uint8_t row, std::uint8_t left, std::uint8_t right, std::uint8_t first,
              std::uint8_t middle, std::uint8_t last, std::uint8_t attr) {
  // Both ends are inclusive, hence the + 1. The cut at 132 cells keeps the loop inside the local
  // buffer.
  int width = std::min(right - left + 1, kCellBufferCells);
  std::uint8_t cells[kCellBufferBytes];
  for (int i = 0; i < width; ++i) {
    // The first cell is tested first, so a frame one cell wide gets the left corner.
    cells[2 * i] = i == 0 ? first : (i == width - 1 ? last : middle);
    cells[2 * i + 1] = attr;
  }
  WriteCellRun(row, left, cells, static_cast<std::uint16_t>(width));
}

}  // namespace

// Draws the top row, both sides and the bottom row, leaving the inside untouched. The write calls
// do not hide the mouse pointer, so callers must do that.
void DrawBox(std::uint16_t top_left, std::uint16_t bottom_right, std::uint8_t box_type,
             std::uint8_t attr) {
  const std::uint8_t* set = BoxCharSet[box_type < kBoxTypes ? box_type : kNoBorder];
  std::uint8_t top = PosRow(top_left), left = PosColumn(top_left);
  std::uint8_t bottom = PosRow(bottom_right), right = PosColumn(bottom_right);
  FrameRow(top, left, right, set[kBoxTopLeft], set[kBoxTop], set[kBoxTopRight], attr);
  // Rows strictly between the two corners: top 2 and bottom 12 give 9 side rows, 3 to 11. A box of
  // two rows has none.
  int sides = bottom - top - 1;
  if (sides > 0) {
    std::uint8_t cells[2 * kMaxRows];
    for (int side = 0; side < 2; ++side) {
      int n = std::min(sides, kMaxRows);
      // The buffer is refilled for each side, since the characters differ and a write may have
      // mapped the attributes in place.
      for (int i = 0; i < n; ++i) {
        cells[2 * i] = set[side == 0 ? kBoxLeft : kBoxRight];
        cells[2 * i + 1] = attr;
      }
      WriteCellColumnAt(static_cast<std::uint8_t>(top + 1), side == 0 ? left : right, cells,
                        static_cast<std::uint16_t>(n), 0);
    }
  }
  // A box of one row is complete with its top row; drawing the bottom would overwrite it.
  if (bottom > top) {
    FrameRow(bottom, left, right, set[kBoxBottomLeft], set[kBoxBottom], set[kBoxBottomRight], attr);
  }
}

void DrawHLine(std::uint16_t position, std::uint16_t count, std::uint8_t ch, std::uint8_t attr) {
  // Without this test a count of 0 would give a right end one column before the left.
  if (count == 0) return;
  FrameRow(PosRow(position), PosColumn(position),
           static_cast<std::uint8_t>(PosColumn(position) + std::min<int>(count, kCellBufferCells) - 1),
           ch, ch, ch, attr);
}

void FillBox(std::uint16_t top_left, std::uint16_t bottom_right, std::uint8_t ch, std::uint8_t attr) {
  // FrameRow needs a right end that is not before the left. Reversed rows need no test, as the
  // loop then does not run.
  if (PosColumn(bottom_right) < PosColumn(top_left)) return;
  // The int counter can pass 255; an 8-bit one would wrap to 0 and never end when the bottom row
  // is 255.
  for (int row = PosRow(top_left); row <= PosRow(bottom_right); ++row) {
    FrameRow(static_cast<std::uint8_t>(row), PosColumn(top_left), PosColumn(bottom_right), ch, ch,
             ch, attr);
  }
}

// Starts with a small box at the centre and grows it by one row and two columns on each side per
// step, since cells are taller than wide. For rows 2 to 12 and columns 4 to 44 it starts at rows 7
// to 8, columns 24 to 25, and reaches full size after 10 steps.
void ExplodeBox(std::uint16_t top_left, std::uint16_t bottom_right, std::uint8_t box_type,
                std::uint8_t border_attr, std::uint8_t fill_char, std::uint8_t fill_attr) {
  const int t_top = PosRow(top_left), t_left = PosColumn(top_left);
  const int t_bottom = PosRow(bottom_right), t_right = PosColumn(bottom_right);
  int top = t_top + (t_bottom - t_top) / 2, left = t_left + (t_right - t_left) / 2;
  int bottom = std::min(top + 1, t_bottom), right = std::min(left + 1, t_right);
  for (;;) {
    std::uint16_t tl = MakePos(top, left), br = MakePos(bottom, right);
    if (box_type < kNoBorder) {
      DrawBox(tl, br, box_type, border_attr);
      // An inside exists only from three rows and three columns up. Filling it also wipes the
      // smaller frame of the previous step.
      if (bottom - top >= 2 && right - left >= 2) {
        FillBox(MakePos(top + 1, left + 1), MakePos(bottom - 1, right - 1), fill_char, fill_attr);
      }
    } else {
      FillBox(tl, br, fill_char, fill_attr);
    }
    // Tested after drawing, so the full size is drawn too. The clamps below make each edge land
    // exactly on its target.
    if (top == t_top && left == t_left && bottom == t_bottom && right == t_right) break;
    top = std::max(top - 1, t_top);
    left = std::max(left - 2, t_left);
    bottom = std::min(bottom + 1, t_bottom);
    right = std::min(right + 2, t_right);
  }
}

// Record and cells share one allocation, with the cells straight after the record, so one free
// releases both. Reversed corners also give null. A rectangle of 11 rows by 41 columns needs 902
// bytes for its cells.
SavedRect* SaveRect(std::uint8_t top, std::uint8_t left, std::uint8_t bottom, std::uint8_t right) {
  int width = right - left + 1, height = bottom - top + 1;
  if (width <= 0 || height <= 0) return nullptr;
  void* block = std::malloc(sizeof(SavedRect) + static_cast<std::size_t>(width * height * 2));
  if (block == nullptr) return nullptr;
  auto* saved = new (block) SavedRect{top, left, bottom, right, nullptr};
  saved->cells = static_cast<std::uint8_t*>(block) + sizeof(SavedRect);
  for (int r = 0; r < height; ++r) {
    // Rows are stored at full width even where the read is clipped at the screen edge, so
    // RestoreRect finds each row at the same offset.
    ReadCellRun(static_cast<std::uint8_t>(top + r), left, saved->cells + r * width * 2,
                static_cast<std::uint16_t>(width));
  }
  return saved;
}

// Takes ownership: the pointer must not be used after this call.
void RestoreRect(SavedRect* saved) {
  if (saved == nullptr) return;
  int width = RectWidth(*saved);
  for (int r = 0; r <= saved->bottom - saved->top; ++r) {
    WriteCellRun(static_cast<std::uint8_t>(saved->top + r), saved->left, saved->cells + r * width * 2,
                 static_cast<std::uint16_t>(width));
  }
  FreeRect(saved);
}

// The new corners must span the same width and height as the saved ones, because RestoreRect
// computes row offsets and the row count from them.
void RestoreRectAt(SavedRect* saved, std::uint8_t top, std::uint8_t left, std::uint8_t bottom,
                   std::uint8_t right) {
  if (saved == nullptr) return;
  saved->top = top;
  saved->left = left;
  saved->bottom = bottom;
  saved->right = right;
  RestoreRect(saved);
}

void FreeRect(SavedRect* saved) { std::free(saved); }

}  // namespace video
