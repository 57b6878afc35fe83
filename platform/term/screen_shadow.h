// The screen as cells in memory: what the program wants shown. Devices draw
// it to the terminal by differences (diff_renderer.h).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace term {

// One character cell: a CP437 byte and a PC attribute.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// Sizes any shadow may take.
inline constexpr int kMaxShadowColumns = 255;
inline constexpr int kMaxShadowRows = 255;

enum class CursorShape : std::uint8_t { kUnderline, kHalfBlock, kFullBlock };

struct CursorState {
  int row = 0;
  int column = 0;
  CursorShape shape = CursorShape::kUnderline;
  bool visible = true;
  bool operator==(const CursorState&) const = default;
};

class ScreenShadow {
 public:
  // A blank screen (blanks in attribute 0x07) of the given size, clamped to
  // 1..kMaxShadow*.
  explicit ScreenShadow(int columns = 80, int rows = 25);

  int columns() const { return columns_; }
  int rows() const { return rows_; }

  // Changes the size (clamped as above); cells that still fit are kept,
  // new ones are blank.
  void Resize(int columns, int rows);

  // The cell at a position; a blank cell outside the screen.
  Cell At(int row, int column) const;

  // Writes count cells rightward from a position, clipped at the row's end;
  // returns how many were written (0 for a position outside the screen).
  int Put(int row, int column, const Cell* cells, int count);
  // Writes CP437 text in one attribute, clipped the same way.
  int PutText(int row, int column, std::string_view cp437, std::uint8_t attr);
  // Copies up to count cells from a position into cells, clipped; returns
  // how many were read.
  int Get(int row, int column, Cell* cells, int count) const;

  // Sets every cell of the rectangle (inclusive corners, clipped) to fill.
  void Fill(int top, int left, int bottom, int right, Cell fill);
  // Moves the rectangle's contents up (or down) by lines; the lines that
  // come in are blanks in fill_attr. lines 0, or as many as the rectangle
  // has, blanks it all.
  void Scroll(int top, int left, int bottom, int right, int lines, bool up,
              std::uint8_t fill_attr);

  const CursorState& cursor() const { return cursor_; }
  // Moves the cursor (kept within the screen).
  void SetCursorPosition(int row, int column);
  void SetCursorShape(CursorShape shape) { cursor_.shape = shape; }
  void SetCursorVisible(bool visible) { cursor_.visible = visible; }

 private:
  bool Inside(int row, int column) const;
  Cell& Ref(int row, int column) { return cells_[row * columns_ + column]; }

  int columns_;
  int rows_;
  std::vector<Cell> cells_;
  CursorState cursor_;
};

}  // namespace term
