// Cell runs, strings, fills, attributes and the cursor stack.
#include "video/cells.h"

#include <algorithm>
#include <cstring>

#include "video/backend.h"
#include "video/keys.h"

namespace video {
namespace {

constexpr int kCursorStackSize = 16;
constexpr std::uint8_t kVisibleBit = 0x80;

// Type and visibility share one byte: the low seven bits hold the type and kVisibleBit the
// visibility.
struct SavedCursor {
  std::uint8_t type_visible;
  std::uint16_t position;
};

SavedCursor cursor_stack[kCursorStackSize];
// Index of the oldest entry, -1 when the stack is empty. The newest entry is always at index 0.
std::int16_t cursor_top = -1;

// Cells of a run at row,column that lie on the screen, at most `limit`.
std::uint16_t ClipToScreen(std::uint8_t row, std::uint8_t column, int count, int limit) {
  // A run that starts off the screen gives 0; one that crosses the right edge is cut, not wrapped.
  // On 80 columns, 20 cells from column 70 become 10.
  if (row >= ScreenRows || column >= ScreenColumns || count <= 0) return 0;
  return static_cast<std::uint16_t>(std::min({count, limit, ScreenColumns - column}));
}

// Rows of a column run at row that lie on the screen.
std::uint16_t ClipRows(std::uint8_t row, std::uint8_t column, int count) {
  if (row >= ScreenRows || column >= ScreenColumns || count <= 0) return 0;
  return static_cast<std::uint16_t>(std::min(count, ScreenRows - row));
}

// Aims CellRun at a run; cells null means CellBuffer.
void Aim(std::uint8_t row, std::uint8_t column, std::uint16_t count, std::uint8_t* cells) {
  CellRun.row = row;
  CellRun.column = column;
  CellRun.count = count;
  CellRun.cells = cells ? cells : CellBuffer;
}

// Puts the shared record back on the line buffer, so it does not keep pointing at the caller's
// memory, which may be a local array as in FrameRow.
void ResetCells() { CellRun.cells = CellBuffer; }

// Reads a run into CellBuffer; returns the cells staged.
std::uint16_t StageFromScreen(std::uint8_t row, std::uint8_t column, int count) {
  // On success CellRun stays aimed at the line buffer, so the FillRun functions can edit the cells
  // in memory before WriteStaged sends them back.
  std::uint16_t n = ClipToScreen(row, column, count, kCellBufferCells);
  if (n == 0) return 0;
  Aim(row, column, n, nullptr);
  ReadCells();
  return n;
}

void WriteStaged(std::uint8_t row, std::uint8_t column, std::uint16_t n) {
  if (n == 0) return;
  Aim(row, column, n, nullptr);
  WriteCells();
}

}  // namespace

void ReadCellRun(std::uint8_t row, std::uint8_t column, std::uint8_t* cells, std::uint16_t count) {
  if (count == 0 || cells == nullptr) return;
  // The count is also passed as the limit, because the cells go straight to the caller's buffer
  // and the 132-cell line buffer is not involved. Clipping comes before HideMouse, so the early
  // return needs no ShowMouse.
  std::uint16_t n = ClipToScreen(row, column, count, count);
  if (n == 0) return;
  HideMouse();
  Aim(row, column, n, cells);
  ReadCells();
  ResetCells();
  ShowMouse();
}

void ReadScreenText(std::uint8_t row, std::uint8_t column, char* text, std::uint16_t count) {
  if (count == 0 || text == nullptr) return;
  HideMouse();
  std::uint16_t n = StageFromScreen(row, column, count);
  for (int i = 0; i < n; ++i) text[i] = static_cast<char>(CellBuffer[2 * i]);
  // The terminator follows the last cell actually read, so a clipped run gives a shorter text and
  // a start off the screen an empty one.
  text[n] = '\0';
  ShowMouse();
}

void ReadCellColumnAt(std::uint8_t row, std::uint8_t column, std::uint8_t* cells,
                      std::uint16_t count, std::uint8_t dbl) {
  if (count == 0 || cells == nullptr) return;
  std::uint16_t n = ClipRows(row, column, count);
  if (n == 0) return;
  HideMouse();
  Aim(row, column, n, cells);
  ReadCellColumn(dbl);
  ResetCells();
  ShowMouse();
}

void WriteCellRun(std::uint8_t row, std::uint8_t column, std::uint8_t* cells,
                  std::uint16_t count) {
  if (cells == nullptr) return;
  std::uint16_t n = ClipToScreen(row, column, count, count);
  if (n == 0) return;
  Aim(row, column, n, cells);
  WriteCells();
  ResetCells();
}

void WriteCellColumnAt(std::uint8_t row, std::uint8_t column, std::uint8_t* cells,
                       std::uint16_t count, std::uint8_t dbl) {
  if (cells == nullptr) return;
  std::uint16_t n = ClipRows(row, column, count);
  if (n == 0) return;
  Aim(row, column, n, cells);
  WriteCellColumn(dbl);
  ResetCells();
}

void PutCell(std::uint8_t row, std::uint8_t column, std::uint8_t ch, std::uint8_t attr) {
  // Checked before the line buffer is touched, so a position off the screen changes nothing.
  if (ClipToScreen(row, column, 1, 1) == 0) return;
  CellBuffer[0] = ch;
  CellBuffer[1] = attr;
  WriteStaged(row, column, 1);
}

// The attribute comes before the character here, the reverse of PutCell. Both are bytes, so the
// compiler does not notice swapped arguments.
void PutChar(std::uint8_t row, std::uint8_t column, std::uint8_t attr, std::uint8_t ch) {
  HideMouse();
  PutCell(row, column, ch, attr);
  ShowMouse();
}

void WriteStringAt(std::uint8_t row, std::uint8_t column, const char* text, std::uint8_t attr) {
  if (text == nullptr) return;
  // Text past the right edge is dropped, and an empty text writes nothing.
  std::uint16_t n = ClipToScreen(row, column, static_cast<int>(std::strlen(text)), kCellBufferCells);
  for (int i = 0; i < n; ++i) {
    CellBuffer[2 * i] = static_cast<std::uint8_t>(text[i]);
    CellBuffer[2 * i + 1] = attr;
  }
  WriteStaged(row, column, n);
}

void PutString(std::uint8_t row, std::uint8_t column, std::uint8_t attr, const char* text) {
  HideMouse();
  WriteStringAt(row, column, text, attr);
  ShowMouse();
}

void WritePaddedString(std::uint8_t row, std::uint8_t column, const char* text,
                       std::uint8_t attr, std::uint16_t count) {
  if (text == nullptr) return;
  std::uint16_t n = ClipToScreen(row, column, count, kCellBufferCells);
  bool ended = false;
  for (int i = 0; i < n; ++i) {
    // Once the end is found the flag stays set, so text is not read past its terminator even when
    // count is larger.
    if (!ended && text[i] == '\0') ended = true;
    CellBuffer[2 * i] = ended ? ' ' : static_cast<std::uint8_t>(text[i]);
    CellBuffer[2 * i + 1] = attr;
  }
  WriteStaged(row, column, n);
}

// Reads the run, edits it and writes it back, so that the half not being replaced survives. Cell
// 0x0020 blanks the characters, 0x1E00 changes just the attributes and 0x1E20 sets both. The
// attribute is tested first, so cell 0 writes character 0.
void FillRun(std::uint8_t row, std::uint8_t column, std::uint16_t cell, std::uint16_t count) {
  std::uint16_t n = StageFromScreen(row, column, count);
  if (n == 0) return;
  std::uint8_t ch = static_cast<std::uint8_t>(cell & 0xFF);
  std::uint8_t attr = static_cast<std::uint8_t>(cell >> 8);
  if (attr == 0) {
    FillRunChars(ch);
  } else if (ch == 0) {
    FillRunAttrs(attr);
  } else {
    FillRunCells(cell);
  }
  WriteStaged(row, column, n);
}

void RecolourAtCursor(std::uint8_t attr, std::uint16_t count) {
  HideMouse();
  std::uint16_t pos = GetCursorPos();
  std::uint16_t n = StageFromScreen(PosRow(pos), PosColumn(pos), count);
  if (n > 0) {
    FillRunAttrs(attr);
    WriteStaged(PosRow(pos), PosColumn(pos), n);
  }
  // The cursor moves by the requested count, not by the number of cells left after clipping.
  SetCursorPos(MakePos(PosRow(pos), PosColumn(pos) + count));
  ShowMouse();
}

// For example 0x1E becomes 0x69: background 1 and colour 6 change places while bit 0x08 stays.
// Swapping again gives 0x1E back.
std::uint8_t SwapAttr(std::uint8_t a) {
  int r = ((a << 4) & 0x70) | ((a >> 4) & 0x07);
  if (a & 0x08) r |= 0x08;
  return static_cast<std::uint8_t>(r);
}

std::uint8_t MapMonoAttr(std::uint8_t a) {
  if (!(VideoFlags & kFlagMonoMap) || a == 0) return a;
  // Backgrounds containing bit 0x20, except 0x60, become reverse video: 0x30 gives 0x70, and 0x2E,
  // with bits 0x08 and 0x02 set, gives 0x7F.
  if ((a & 0x20) && (a & 0x70) != 0x60) {
    int r = (a & 0x80) | 0x70;
    if ((a & 0x08) && (a & 0x02)) r |= 0x0F;
    return static_cast<std::uint8_t>(r);
  }
  // Without this case the last line would turn 0x08 into the bright 0x0F instead of the normal
  // 0x07. Other attributes keep bits 0x80 and 0x08, so 0x1E gives 0x0F.
  if ((a & 0x0F) == 0x08) return static_cast<std::uint8_t>((a & 0x80) | 0x07);
  return static_cast<std::uint8_t>((a & 0x8F) | 0x07);
}

void PushCursor(std::int16_t visible, std::int16_t type, std::int16_t row, std::int16_t column) {
  if (cursor_top < kCursorStackSize - 1) ++cursor_top;
  // Copies from the old end down, so no entry is overwritten before it has moved. When the stack
  // is full the last entry is lost.
  for (int i = cursor_top; i > 0; --i) cursor_stack[i] = cursor_stack[i - 1];
  cursor_stack[0].type_visible =
      static_cast<std::uint8_t>((CurrentCursor.type & 0x7F) | (CurrentCursor.visible ? kVisibleBit : 0));
  cursor_stack[0].position = CurrentCursor.position;
  // A row of -1 also leaves the column alone. The type is set before the visibility because
  // SetCursorType shows the cursor.
  if (row != -1) SetCursorPos(MakePos(row, column));
  if (type != -1) SetCursorType(type);
  if (visible != -1) SetCursorVisible(visible);
}

void PopCursor() {
  if (cursor_top < 0) return;
  SavedCursor saved = cursor_stack[0];
  SetCursorPos(saved.position);
  SetCursorType(saved.type_visible & 0x7F);
  // Passes 0 or 0x80. The latter only marks the cursor visible, which suffices because
  // SetCursorType has just shown it; a hidden cursor must be hidden after that call.
  SetCursorVisible(saved.type_visible & kVisibleBit);
  for (int i = 0; i < cursor_top; ++i) cursor_stack[i] = cursor_stack[i + 1];
  --cursor_top;
}

void HideCursor() { SetCursorVisible(0); }

void ShowCursor() { SetCursorVisible(1); }

void ChangeCursorType(std::int16_t type) {
  // As a 16-bit value 0x8000 is negative, so this only asks for the state.
  bool hidden = SetCursorVisible(static_cast<std::int16_t>(0x8000)) == 0;
  SetCursorType(type);
  if (hidden) SetCursorVisible(0);
}

void PushMouseMode(std::uint8_t mode) {
  // Clicks are reset only when the mode really changes, but the mode is pushed in either case so
  // that every push has its pop.
  if (mode != PointerMode) ResetMouseClick();
  PushPointerMode(mode);
}

void PopMouseMode() {
  // The mode to return to is known only after the pop, so the old one is kept for comparison.
  std::uint8_t before = PointerMode;
  PopPointerMode();
  if (PointerMode != before) ResetMouseClick();
}

void CentreMouse() {
  if (MouseFlags & kMousePresent) MouseHome();
}

int CursorStackDepth() { return cursor_top + 1; }

MouseHidden::MouseHidden() { HideMouse(); }

// Shows the pointer again on every way out of the scope, including early returns.
MouseHidden::~MouseHidden() { ShowMouse(); }

}  // namespace video
