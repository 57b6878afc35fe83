// Printing, clearing, titles, borders and separators in the active window.
#include "video/window_output.h"

#include <algorithm>
#include <cstring>

#include "video/backend.h"
#include "video/box.h"
#include "video/cells.h"
#include "video/video_error.h"
#include "video/window_geometry.h"
#include "video/windows.h"

namespace video {
namespace {

// Null counts as empty, so callers can measure an absent title or text without a test of their
// own.
int Length(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

std::uint16_t FillCell(std::uint8_t attr) {
  // The attribute takes the high byte and the character the low one: attribute 0x07 with character
  // 0x20 gives 0x0720.
  return static_cast<std::uint16_t>(attr << 8 | WindowFillChar);
}

// The window's frame row (top or bottom) without its corners, with text at offset.
void DrawFrameLine(const TextWindow& w, bool bottom, int from, int to, const char* text, int offset,
                   int len, std::uint8_t text_attr) {
  const std::uint8_t* set = BoxCharSet[w.box_type];
  int row = bottom ? PosRow(w.outer_bottom_right) : PosRow(w.outer_top_left);
  int n = to - from + 1;
  if (n <= 0) return;
  std::uint8_t cells[kCellBufferBytes];
  n = std::min(n, kCellBufferCells);
  for (int i = 0; i < n; ++i) {
    // Offset counts from the first cell drawn, not from the window's corner: offset 1 and len 3
    // put text in cells 1 to 3 and line characters elsewhere. A null text leaves the whole run as
    // line.
    bool in_text = text && i >= offset && i < offset + len;
    cells[2 * i] = in_text ? static_cast<std::uint8_t>(text[i - offset]) : set[bottom ? kBoxBottom : kBoxTop];
    cells[2 * i + 1] = in_text ? text_attr : w.border_attr;
  }
  WriteCellRun(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(from), cells,
               static_cast<std::uint16_t>(n));
}

// Redraws the whole top line between the corners, so a shorter or null title leaves nothing of the
// previous one. With 20 columns and a title of 5, position 1 gives offset 1, position 2 gives 10 -
// 2 = 8, and any other value gives 20 - 5 - 1 = 14.
void DrawTitle(const TextWindow& w) {
  Interior in = InteriorOf(w);
  int n = in.width();
  int len = Length(w.title);
  int offset = 0;
  if (w.title) {
    if (w.title_position == 1) {
      // One line character stays before the title only if there is room to spare: in 10 columns a
      // title of 6 starts at 1, a title of 7 at 0.
      offset = len < n - 3 ? 1 : 0;
    } else if (w.title_position == 2) {
      offset = len > n - 2 ? 0 : n / 2 - len / 2;
    } else {
      // A gap of more than two cells keeps one line character at the right end; a smaller gap puts
      // the title flush right. Titles as wide as the line start at 0 and are cut by the min below.
      offset = len >= n ? 0 : (n - len > 2 ? n - len - 1 : n - len);
    }
  }
  DrawFrameLine(w, false, in.left, in.right, w.title, offset, std::min(len, n), w.title_attr);
}

// Characters a crossing line may end in, seen from the line above or below.
bool JoinsFromAbove(const std::uint8_t* set, std::uint8_t ch) {
  // These pieces have a stroke running down, so a line drawn beneath them has something to meet.
  // Bottom corners and the bottom tee are left out because they end upwards.
  for (int part : {kBoxLeft, kBoxTopTee, kBoxTopLeft, kBoxTopRight, kBoxLeftTee, kBoxRightTee, kBoxCross}) {
    if (set[part] == ch) return true;
  }
  return false;
}

// The mirror case: pieces below the line whose stroke runs up to it, hence the bottom tee and
// bottom corners in place of the top ones.
bool JoinsFromBelow(const std::uint8_t* set, std::uint8_t ch) {
  for (int part : {kBoxLeft, kBoxBottomTee, kBoxBottomLeft, kBoxBottomRight, kBoxLeftTee, kBoxRightTee,
                   kBoxCross}) {
    if (set[part] == ch) return true;
  }
  return false;
}

// Replaces a border cell's side character by a tee, keeping its attribute.
void JoinBorderCell(int row, int column, std::uint8_t side, std::uint8_t tee) {
  std::uint8_t cell[2];
  ReadCellRun(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), cell, 1);
  // Only a plain side character is replaced, so border text, or a tee placed by an earlier pass,
  // is left as it is.
  if (cell[0] == side) PutCell(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), tee, cell[1]);
}

// One junction pass of a separator with one character set.
void JoinSeparator(const TextWindow& w, int set_index, bool join_border, int row, int start, int length,
                   const char* above, const char* below, std::uint8_t attr) {
  const std::uint8_t* set = BoxCharSet[set_index];
  Interior in = InteriorOf(w);
  for (int i = 0; i < length; ++i) {
    int col = start + i;
    bool first = i == 0, last = i == length - 1;
    // At the interior's edge the tee goes into the frame, one column outside the separator. The
    // separator's own end cell stays a plain line and skips the neighbour tests below.
    if (join_border && first && col == in.left) {
      JoinBorderCell(row, col - 1, set[kBoxLeft], set[kBoxLeftTee]);
      continue;
    }
    if (join_border && last && col == in.right) {
      JoinBorderCell(row, col + 1, set[kBoxRight], set[kBoxRightTee]);
      continue;
    }
    // The neighbour texts are indexed from the separator's start, not from the window's edge; a
    // null row counts as having nothing to join.
    bool up = above && JoinsFromAbove(set, static_cast<std::uint8_t>(above[i]));
    bool down = below && JoinsFromBelow(set, static_cast<std::uint8_t>(below[i]));
    if (!up && !down) continue;
    // Index into the tables below: 0 for a line above only, 1 for below only, 2 for both. A first
    // cell with a line above becomes a bottom-left corner; a middle cell with lines on both sides
    // becomes a cross.
    int pick = up && down ? 2 : (up ? 0 : 1);
    static constexpr int kFirst[3] = {kBoxBottomLeft, kBoxTopLeft, kBoxLeftTee};
    static constexpr int kLast[3] = {kBoxBottomRight, kBoxTopRight, kBoxRightTee};
    static constexpr int kMiddle[3] = {kBoxBottomTee, kBoxTopTee, kBoxCross};
    int part = first ? kFirst[pick] : (last ? kLast[pick] : kMiddle[pick]);
    PutCell(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(col), set[part], attr);
  }
}

}  // namespace

std::int16_t SetWindowTitle(const char* text, std::uint8_t position, std::uint8_t attr) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr) return Fail(kErrNoWindow);
  w->title = text;
  w->title_position = position;
  w->title_attr = attr;
  // Without a border there is no line to draw on; the title is still stored and the call succeeds.
  if (Bordered(*w)) {
    MouseHidden hidden;
    DrawTitle(*w);
  }
  VideoError = 0;
  return 0;
}

std::int16_t WriteBorderText(const char* text, std::uint8_t bottom, std::uint8_t column,
                             std::uint8_t attr) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr) return Fail(kErrNoWindow);
  if (!Bordered(*w)) return Fail(kErrNoBorder);
  int left = PosColumn(w->outer_top_left), right = PosColumn(w->outer_bottom_right);
  int len = Length(text);
  // Tests the last cell used, corners included: with left 10, right 29 and column 5, a text of 15
  // ends on 29 and fits, while 16 fails before anything is drawn.
  if (left + column + len - 1 > right) return Fail(kErrTooLong);
  MouseHidden hidden;
  int row = bottom ? PosRow(w->outer_bottom_right) : PosRow(w->outer_top_left);
  if (text) {
    WriteStringAt(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(left + column), text, attr);
  } else {
    // Restoring the line spares both corners: column 0 is treated as 1, and the run stops one cell
    // before the right corner.
    DrawFrameLine(*w, bottom != 0, std::max(left + column, left + 1), right - 1, nullptr, 0, 0, 0);
  }
  VideoError = 0;
  return 0;
}

std::int16_t PutBorderChar(std::uint8_t side, std::uint8_t offset, std::uint8_t attr, std::uint8_t ch) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr) return Fail(kErrNoWindow);
  if (!Bordered(*w)) return Fail(kErrNoBorder);
  int top = PosRow(w->outer_top_left), left = PosColumn(w->outer_top_left);
  int bottom = PosRow(w->outer_bottom_right), right = PosColumn(w->outer_bottom_right);
  bool horizontal = side < 2;
  // Offsets include both corners: a window from column 10 to 29 accepts 0 to 19 on its top and
  // bottom borders.
  if (offset > (horizontal ? right - left : bottom - top)) return Fail(kErrPosition);
  int row = side == 0 ? top : side == 1 ? bottom : top + offset;
  // Any side above 2 ends up on the right border.
  int col = horizontal ? left + offset : side == 2 ? left : right;
  PutChar(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(col), attr, ch);
  VideoError = 0;
  return 0;
}

std::int16_t DrawSeparator(std::uint8_t row, std::uint8_t column, std::uint8_t length,
                           std::uint8_t box_type, std::uint8_t attr) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr) return Fail(kErrNoWindow);
  if (box_type > kNoBorder) return Fail(kErrBoxType);
  // Cleared this early because a zero length or a start outside the interior draws nothing yet
  // counts as success, unlike in the printing operations.
  VideoError = 0;
  Interior in = InteriorOf(*w);
  if (length == 0 || !in.HasRow(row) || !in.HasColumn(column)) return 0;
  // Cut at the interior's right edge: in 20 columns, length 10 from column 15 draws 5 cells.
  int n = std::min<int>(length, in.width() - column);
  int line_row = in.top + row, start = in.left + column;
  MouseHidden hidden;
  char above[kCellBufferCells + 1] = {}, below[kCellBufferCells + 1] = {};
  // The limits are the screen's, not the interior's, so a separator on the first or last interior
  // row also looks at the frame or whatever else lies next to it.
  bool have_above = line_row > 0, have_below = line_row + 1 < ScreenRows;
  if (have_above) ReadScreenText(static_cast<std::uint8_t>(line_row - 1), static_cast<std::uint8_t>(start), above, static_cast<std::uint16_t>(n));
  if (have_below) ReadScreenText(static_cast<std::uint8_t>(line_row + 1), static_cast<std::uint8_t>(start), below, static_cast<std::uint16_t>(n));
  DrawHLine(MakePos(line_row, start), static_cast<std::uint16_t>(n), BoxCharSet[box_type][kBoxTop], attr);
  std::uint8_t window_side = BoxCharSet[w->box_type][kBoxLeft];
  // The frame is joined only if its side character belongs to a set that one of the passes below
  // uses; otherwise no tee would match it.
  bool join_border = Bordered(*w) && (BoxCharSet[box_type][kBoxLeft] == window_side ||
                                      (box_type < 2 && BoxCharSet[box_type + 2][kBoxLeft] == window_side));
  // Types 0 and 1 also try the set two places further on: type 0 uses sets 0 and 2, type 1 uses 1
  // and 3. This joins crossing lines drawn in either set. The neighbour rows were read once, so
  // both passes judge the same characters.
  int passes = box_type < 2 ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    JoinSeparator(*w, box_type + 2 * pass, join_border, line_row, start, n, have_above ? above : nullptr,
                  have_below ? below : nullptr, attr);
  }
  return 0;
}

std::int16_t GotoWindowXY(std::uint8_t row, std::uint8_t column) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr) return Fail(kErrNoWindow);
  Interior in = InteriorOf(*w);
  if (!in.HasRow(row) || !in.HasColumn(column)) return Fail(kErrPosition);
  // The stored cursor holds screen coordinates, so the interior's origin is added here and
  // subtracted again in GetWindowCursor.
  w->cursor = MakePos(in.top + row, in.left + column);
  SetCursorPos(w->cursor);
  // Teletype output that filled the last row leaves a scroll owed at that row's first column.
  // Without this, going there on purpose and writing would scroll the window first.
  DropPendingScroll();
  VideoError = 0;
  return 0;
}

std::int16_t SetWindowCursor(std::uint16_t position) {
  return GotoWindowXY(PosRow(position), PosColumn(position));
}

std::uint16_t GetWindowCursor() {
  TextWindow* w = ActiveWindow();
  // The 0 returned here is also the home position, so only VideoError tells the two apart.
  if (w == nullptr) return static_cast<std::uint16_t>(Fail(kErrNoWindow, 0));
  // Reads the screen cursor, not the window's stored one; they differ after WriteWindowCells,
  // which moves only the former.
  std::uint16_t pos = GetCursorPos();
  VideoError = 0;
  return MakePos(PosRow(pos) - PosRow(w->inner_top_left), PosColumn(pos) - PosColumn(w->inner_top_left));
}

std::int16_t PutCharAt(std::uint8_t row, std::uint8_t column, std::uint8_t attr, std::uint8_t ch) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr) return Fail(kErrNoWindow);
  Interior in = InteriorOf(*w);
  if (!in.HasRow(row) || !in.HasColumn(column)) return Fail(kErrPosition);
  PutChar(static_cast<std::uint8_t>(in.top + row), static_cast<std::uint8_t>(in.left + column), attr, ch);
  VideoError = 0;
  return 0;
}

std::int16_t PrintAt(std::uint8_t row, std::uint8_t column, std::uint8_t attr, const char* text) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr) return Fail(kErrNoWindow);
  Interior in = InteriorOf(*w);
  if (!in.HasRow(row) || !in.HasColumn(column)) return Fail(kErrPosition);
  // The column was checked above, so there is room for at least one cell.
  int room = in.right - (in.left + column) + 1;
  int len = Length(text);
  char part[kCellBufferCells + 1];
  int n = std::min({len, room, kCellBufferCells});
  if (text) std::memcpy(part, text, static_cast<std::size_t>(n));
  part[n] = '\0';
  PutString(static_cast<std::uint8_t>(in.top + row), static_cast<std::uint8_t>(in.left + column), attr, part);
  // Reported only after the part that fits was written: in 20 columns, a text of 8 at column 15
  // prints 5 characters and then returns -1.
  if (len > room) return Fail(kErrTooLong);
  VideoError = 0;
  return 0;
}

void PrintPaddedAt(std::uint8_t row, std::uint8_t column, std::uint8_t attr, const char* text,
                   std::uint16_t count) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr) {
    VideoError = kErrNoWindow;
    return;
  }
  Interior in = InteriorOf(*w);
  if (!in.HasRow(row) || !in.HasColumn(column)) {
    VideoError = kErrPosition;
    return;
  }
  int room = in.right - (in.left + column) + 1;
  MouseHidden hidden;
  // VideoError is not cleared on this path, so a caller who wants to test it must reset it
  // beforehand.
  WritePaddedString(static_cast<std::uint8_t>(in.top + row), static_cast<std::uint8_t>(in.left + column), text,
                    attr, static_cast<std::uint16_t>(std::min<int>(count, room)));
}

std::int16_t PrintCenteredRow(std::uint8_t row, std::uint8_t attr, const char* text) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr) return Fail(kErrNoWindow);
  Interior in = InteriorOf(*w);
  if (!in.HasRow(row)) return Fail(kErrPosition);
  int len = Length(text);
  // Unlike PrintAt, a text that is too long prints nothing at all.
  if (len > in.width()) return Fail(kErrTooLong);
  // The halves are rounded separately, so odd lengths lean right: width 20 and length 5 give
  // column 10 - 2 = 8, where PrintCenteredLine gets 15 / 2 = 7.
  PutString(static_cast<std::uint8_t>(in.top + row), static_cast<std::uint8_t>(in.left + in.width() / 2 - len / 2),
            attr, text);
  VideoError = 0;
  return 0;
}

std::int16_t PrintCenteredLine(const char* text) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr) return Fail(kErrNoWindow);
  Interior in = InteriorOf(*w);
  // VisibleLength leaves out the ESC codes, which take no cells; a plain byte count would push
  // coloured text to the left.
  int column = (in.width() - VisibleLength(text)) / 2;
  // Tests the difference rather than column, since division truncates toward zero: a text one cell
  // too wide gives -1 / 2 = 0, which looks valid.
  if (in.width() - VisibleLength(text) < 0) return Fail(kErrTooLong);
  w->cursor = MakePos(PosRow(w->cursor), in.left + column);
  SetCursorPos(w->cursor);
  // Must come before WriteText, which would otherwise pay a scroll owed at this very position and
  // move the row being written.
  DropPendingScroll();
  WriteText(text);
  VideoError = 0;
  return 0;
}

std::int16_t FillWindowRect(std::uint8_t top, std::uint8_t left, std::uint8_t bottom, std::uint8_t right,
                            std::uint8_t ch, std::uint8_t attr) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr) return Fail(kErrNoWindow);
  Interior in = InteriorOf(*w);
  // Both corners are inclusive, so equal top and bottom, or left and right, fill a single row or
  // column.
  if (!in.HasRow(top) || !in.HasRow(bottom) || !in.HasColumn(left) || !in.HasColumn(right) ||
      bottom < top || right < left) {
    return Fail(kErrPosition);
  }
  MouseHidden hidden;
  FillBox(MakePos(in.top + top, in.left + left), MakePos(in.top + bottom, in.left + right), ch, attr);
  VideoError = 0;
  return 0;
}

std::int16_t FillWindow(std::uint8_t attr) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr) return Fail(kErrNoWindow);
  {
    MouseHidden hidden;
    // A bordered window of two rows has its inner bottom above its inner top; the fill is skipped,
    // but the cursor is still homed.
    if (PosRow(w->inner_bottom_right) >= PosRow(w->inner_top_left)) {
      FillBox(w->inner_top_left, w->inner_bottom_right, WindowFillChar, attr);
    }
  }
  w->cursor = w->inner_top_left;
  SetCursorPos(w->cursor);
  // In a window one row high, home is also where a scroll can be owed.
  DropPendingScroll();
  VideoError = 0;
  return 0;
}

std::int16_t ClearToEol() {
  TextWindow* w = ActiveWindow();
  if (w == nullptr) return Fail(kErrNoWindow);
  Interior in = InteriorOf(*w);
  int row = PosRow(w->cursor), col = PosColumn(w->cursor);
  MouseHidden hidden;
  // A cursor right of the interior would make the count zero or negative, and the cast would turn
  // a negative one into a huge run. With right 29 and the cursor on 25, 5 cells are cleared.
  if (col <= in.right) {
    FillRun(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(col), FillCell(w->text_attr),
            static_cast<std::uint16_t>(in.right - col + 1));
  }
  VideoError = 0;
  return 0;
}

std::int16_t ClearToEos() {
  TextWindow* w = ActiveWindow();
  if (w == nullptr) return Fail(kErrNoWindow);
  // Handles the rest of the cursor's row; the loop then blanks the rows below in full width.
  ClearToEol();
  Interior in = InteriorOf(*w);
  MouseHidden hidden;
  for (int row = PosRow(w->cursor) + 1; row <= in.bottom; ++row) {
    FillRun(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(in.left), FillCell(w->text_attr),
            static_cast<std::uint16_t>(in.width()));
  }
  VideoError = 0;
  return 0;
}

std::int16_t ScrollWindow(std::uint8_t lines, std::uint8_t direction) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr) return Fail(kErrNoWindow);
  Interior in = InteriorOf(*w);
  int n = std::min<int>(lines, in.height());
  MouseHidden hidden;
  // Scrolling by the full height or more leaves no old row, so the interior is simply filled.
  // Teletype output in a one-row window takes this path when it pays its one-line scroll. A count
  // of 0 goes on to ScrollRect as it is.
  if (n == in.height()) {
    FillBox(w->inner_top_left, w->inner_bottom_right, WindowFillChar, w->text_attr);
  } else {
    ScrollRect(w->inner_top_left, w->inner_bottom_right, static_cast<std::int16_t>(n), w->text_attr, direction);
  }
  VideoError = 0;
  return 0;
}

void RecolourWindowRun(std::uint16_t position, std::uint8_t attr, std::uint16_t count) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr) return;
  Interior in = InteriorOf(*w);
  std::uint16_t before = GetCursorPos();
  // RecolourAtCursor starts at the screen cursor, which is therefore moved to the run and put back
  // afterwards. The window's stored cursor is not touched.
  SetCursorPos(MakePos(in.top + PosRow(position), in.left + PosColumn(position)));
  RecolourAtCursor(attr, count);
  SetCursorPos(before);
}

void WriteWindowCells(std::uint16_t position, std::uint8_t* cells, std::uint16_t count) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr) return;
  Interior in = InteriorOf(*w);
  if (!in.HasRow(PosRow(position)) || !in.HasColumn(PosColumn(position))) return;
  int row = in.top + PosRow(position), col = in.left + PosColumn(position);
  // Only the screen cursor moves; the window's stored cursor stays, so teletype output carries on
  // from where it was.
  SetCursorPos(MakePos(row, col));
  MouseHidden hidden;
  // The run ends at the interior's right edge and does not continue on the next row.
  WriteCellRun(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(col), cells,
               static_cast<std::uint16_t>(std::min<int>(count, in.right - col + 1)));
}

}  // namespace video
