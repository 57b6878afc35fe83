/*
 * Calls the attribute, cell run, string, column and cursor functions, then reads the outcome back
 * through rec(), which exposes the screen contents and counts backend calls. Snapshots are flat
 * bytes, two per cell with the character first, so on an 80-column screen a cell starts at (row *
 * 80 + column) * 2. The functions share globals such as VideoFlags, CellRun and CurrentCursor.
 * Tests that need a fresh screen or call count midway call ResetVideo and take a new snapshot.
 */
#include "video/cells.h"

#include <gtest/gtest.h>

#include "tests/video/video_fixture.h"
#include "video/backend.h"

namespace videotest {
namespace {

using namespace video;

class CellsTest : public VideoTest {};

// Bit 7 passes through the mapping: 0x08 gives 0x07 and 0x88 gives 0x87. With the flag clear the
// attribute must come back unchanged, so each case runs both ways.
TEST_F(CellsTest, MapMonoAttrTable) {
  struct Case {
    std::uint8_t in, mono;
  } cases[] = {{0x1F, 0x0F}, {0x70, 0x70}, {0x6E, 0x0F}, {0x08, 0x07}, {0x3B, 0x7F},
               {0x00, 0x00}, {0x9E, 0x8F}, {0xA8, 0xF0}, {0x88, 0x87}};
  for (const Case& c : cases) {
    VideoFlags = kFlagMonoMap;
    EXPECT_EQ(MapMonoAttr(c.in), c.mono) << std::hex << int(c.in);
    VideoFlags = 0;
    EXPECT_EQ(MapMonoAttr(c.in), c.in);
  }
}

// The low three foreground bits trade places with the three background bits, bit 3 stays and bit 7
// is dropped. 0x1E (foreground 6 plus bit 3, background 1) becomes 0x69, and 0x9F becomes 0x79,
// not 0xF9.
TEST_F(CellsTest, SwapAttrTable) {
  struct Case {
    std::uint8_t in, out;
  } cases[] = {{0x1E, 0x69}, {0x9F, 0x79}, {0x70, 0x07}, {0x07, 0x70}, {0x4F, 0x7C}};
  for (const Case& c : cases) EXPECT_EQ(SwapAttr(c.in), c.out) << std::hex << int(c.in);
}

TEST_F(CellsTest, MonoMappingReachesEveryWrite) {
  VideoFlags = kFlagMonoMap;
  // Must be writable: the mapping is done in this array, so a caller that needs the original
  // attributes has to keep a copy.
  std::uint8_t cells[] = {'a', 0x1F, 'b', 0x3B};
  WriteCellRun(3, 4, cells, 2);
  EXPECT_EQ(rec().Attr(3, 4), 0x0F);
  EXPECT_EQ(rec().Attr(3, 5), 0x7F);
  EXPECT_EQ(cells[1], 0x0F) << "the caller's run carries the mapped attributes";
  WriteStringAt(5, 0, "x", 0x1F);
  EXPECT_EQ(rec().Attr(5, 0), 0x0F);
}

// The cell value holds the attribute in its high byte and the character in its low byte. A zero
// byte means keep what is on screen, so 0x1E00 only recolours.
TEST_F(CellsTest, FillRunReplacesCharsAttrsOrBoth) {
  struct Case {
    std::uint16_t cell;
    bool chars_kept, attrs_kept;
  } cases[] = {{0x00'41, false, true}, {0x1E'00, true, false}, {0x1E'41, false, false}};
  for (const Case& c : cases) {
    // Restores the screen and the call count, which the check for exactly one backend write
    // depends on.
    ResetVideo();
    auto before = rec().Snapshot();
    FillRun(2, 10, c.cell, 5);
    for (int i = 0; i < 5; ++i) {
      std::size_t at = (2 * 80 + 10 + i) * 2;
      EXPECT_EQ(rec().Char(2, 10 + i), c.chars_kept ? before[at] : 0x41);
      EXPECT_EQ(rec().Attr(2, 10 + i), c.attrs_kept ? before[at + 1] : 0x1E);
    }
    EXPECT_EQ(rec().Char(2, 15), before[(2 * 80 + 15) * 2]) << "only count cells change";
    EXPECT_EQ(rec().write_cells_calls, 1);
  }
}

TEST_F(CellsTest, WritePaddedStringPadsOrCuts) {
  WritePaddedString(1, 0, "ab", 0x17, 5);
  EXPECT_EQ(rec().Text(1, 0, 5), "ab   ");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rec().Attr(1, i), 0x17);
  auto before = rec().Snapshot();
  WritePaddedString(2, 0, "abcdefgh", 0x17, 3);
  EXPECT_EQ(rec().Text(2, 0, 3), "abc");
  EXPECT_EQ(rec().Char(2, 3), before[(2 * 80 + 3) * 2]);
}

TEST_F(CellsTest, StringIsOneWriteClippedAtScreenEdge) {
  WriteStringAt(0, 0, "hello", 0x1F);
  EXPECT_EQ(rec().write_cells_calls, 1);
  EXPECT_EQ(rec().Text(0, 0, 5), "hello");
  // A run past the right edge stops there and does not spill onto the next row.
  auto before = rec().Snapshot();
  // Only columns 77 to 79 are left in the row, so three of the six characters fit.
  WriteStringAt(3, 77, "abcdef", 0x1F);
  EXPECT_EQ(rec().Text(3, 77, 3), "abc");
  EXPECT_EQ(rec().Char(4, 0), before[(4 * 80) * 2]);
  // Longer than the line buffer: cut at its size, no overflow.
  ResetVideo(132, 25);
  std::string wide(300, 'w');
  WriteStringAt(0, 0, wide.c_str(), 0x07);
  EXPECT_EQ(rec().Text(0, 0, 132), std::string(132, 'w'));
  // Rows below the screen are not written.
  ResetVideo();
  before = rec().Snapshot();
  WriteStringAt(25, 0, "x", 0x07);
  PutCell(200, 0, 'x', 7);
  EXPECT_EQ(rec().Snapshot(), before);
}

TEST_F(CellsTest, ReadScreenTextEndsWithNul) {
  WriteStringAt(4, 2, "text", 0x07);
  // The filler shows whether the terminator is written: without it the result would read
  // "textzzz".
  char text[8] = "zzzzzzz";
  ReadScreenText(4, 2, text, 4);
  EXPECT_STREQ(text, "text");
}

TEST_F(CellsTest, NullOrEmptyArgumentsTouchNothing) {
  auto before = rec().Snapshot();
  WriteCellRun(0, 0, nullptr, 4);
  WriteCellColumnAt(0, 0, nullptr, 4, 1);
  WriteStringAt(0, 0, nullptr, 7);
  WritePaddedString(0, 0, nullptr, 7, 4);
  ReadCellRun(0, 0, nullptr, 4);
  ReadScreenText(0, 0, nullptr, 4);
  EXPECT_EQ(rec().Snapshot(), before);
  EXPECT_EQ(rec().write_cells_calls + rec().read_cells_calls, 0);
  EXPECT_EQ(CellRun.cells, CellBuffer);
}

TEST_F(CellsTest, ColumnsReadAndWriteOneOrTwoCellsPerRow) {
  std::uint8_t pair[] = {'a', 1, 'b', 2, 'c', 3, 'd', 4};
  // The last argument 1 asks for two cells per row, so row 5 takes a and b and row 6 takes c and
  // d.
  WriteCellColumnAt(5, 10, pair, 2, 1);
  EXPECT_EQ(rec().Char(5, 10), 'a');
  EXPECT_EQ(rec().Char(5, 11), 'b');
  EXPECT_EQ(rec().Char(6, 10), 'c');
  EXPECT_EQ(rec().Char(6, 11), 'd');
  std::uint8_t back[4] = {};
  // With 0 one cell per row is read, two bytes each, so the character from row 6 lands in back[2].
  ReadCellColumnAt(5, 11, back, 2, 0);
  EXPECT_EQ(back[0], 'b');
  EXPECT_EQ(back[2], 'd');
  EXPECT_EQ(CellRun.cells, CellBuffer) << "CellRun points back at the line buffer";
}

TEST_F(CellsTest, RecolourAtCursorMovesCursorRight) {
  SetCursorPos(MakePos(3, 10));
  RecolourAtCursor(0x4E, 6);
  EXPECT_EQ(GetCursorPos(), MakePos(3, 16));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rec().Attr(3, 10 + i), 0x4E);
  EXPECT_NE(rec().Attr(3, 16), 0x4E);
}

TEST_F(CellsTest, CursorStackKeepsSixteenNewest) {
  // One push more than the stack holds. The arguments are visibility, type, row and column, varied
  // so that a mixed-up entry shows.
  for (int i = 0; i < 17; ++i) {
    PushCursor(i % 2, i % 3, i, i + 1);
  }
  EXPECT_EQ(CursorStackDepth(), 16);
  // Push i saved the state set by push i - 1 (row i - 1), the oldest
  // (push 0's start state) fell off.
  for (int i = 16; i >= 1; --i) {
    PopCursor();
    EXPECT_EQ(GetCursorPos(), MakePos(i - 1, i)) << i;
    EXPECT_EQ(CurrentCursor.type, (i - 1) % 3);
    EXPECT_EQ(CurrentCursor.visible, (i - 1) % 2);
  }
  CursorRecord before = CurrentCursor;
  // Popping an empty stack must leave the cursor where it is.
  PopCursor();
  EXPECT_EQ(CurrentCursor.position, before.position);
  EXPECT_EQ(CursorStackDepth(), 0);
}

TEST_F(CellsTest, PushCursorWithAllMinusOneOnlySaves) {
  SetCursorPos(MakePos(4, 4));
  SetCursorType(1);
  // A -1 leaves that property alone, but the current state is still pushed.
  PushCursor(-1, -1, -1, -1);
  EXPECT_EQ(GetCursorPos(), MakePos(4, 4));
  EXPECT_EQ(CurrentCursor.type, 1);
  EXPECT_EQ(CursorStackDepth(), 1);
  PushCursor(0, 2, 9, 9);
  EXPECT_EQ(CurrentCursor.visible, 0);
  PopCursor();
  EXPECT_EQ(CurrentCursor.visible, 1);
  EXPECT_EQ(CurrentCursor.type, 1);
  EXPECT_EQ(GetCursorPos(), MakePos(4, 4));
}

TEST_F(CellsTest, ChangeCursorTypeKeepsHiddenCursorHidden) {
  HideCursor();
  ChangeCursorType(2);
  EXPECT_EQ(CurrentCursor.type, 2);
  // Used here as a query: the return value is 0 while the cursor is hidden and 1 once it is shown.
  EXPECT_EQ(SetCursorVisible(static_cast<std::int16_t>(0x8000)), 0);
  ShowCursor();
  ChangeCursorType(0);
  EXPECT_EQ(SetCursorVisible(static_cast<std::int16_t>(0x8000)), 1);
}

}  // namespace
}  // namespace videotest
