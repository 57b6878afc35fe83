/*
 * Checks the grid of cells that holds a screen in memory, through writes, fills, scrolls and
 * resizes. Positions are row first, then column, both from 0, and a request reaching past an edge
 * is cut, not wrapped. RowText reads characters back so that runs of cells can be compared.
 */
#include "platform/term/screen_shadow.h"

#include <gtest/gtest.h>

#include <string>

namespace term {
namespace {

std::string RowText(const ScreenShadow& s, int row, int from, int count) {
  std::string text;
  for (int c = from; c < from + count; ++c) text.push_back(static_cast<char>(s.At(row, c).ch));
  return text;
}

TEST(ScreenShadow, WritesAreClippedToTheScreen) {
  ScreenShadow s(80, 25);
  // From column 76 of 80 only four cells are left; the result counts the cells stored, not those
  // asked for.
  EXPECT_EQ(s.PutText(0, 76, "ABCDEFG", 0x1F), 4);
  EXPECT_EQ(RowText(s, 0, 76, 4), "ABCD");
  EXPECT_EQ(RowText(s, 1, 0, 3), "   ");  // nothing wrapped
  EXPECT_EQ(s.PutText(25, 0, "X", 0x07), 0);
  EXPECT_EQ(s.PutText(0, 80, "X", 0x07), 0);
  EXPECT_EQ(s.PutText(-1, 0, "X", 0x07), 0);
  const Cell cells[3] = {{'x', 1}, {'y', 2}, {'z', 3}};
  EXPECT_EQ(s.Put(24, 78, cells, 3), 2);
  EXPECT_EQ(s.At(24, 79), (Cell{'y', 2}));
  EXPECT_EQ(s.At(99, 99), Cell{});
  Cell back[5];
  EXPECT_EQ(s.Get(24, 78, back, 5), 2);
  EXPECT_EQ(back[0], (Cell{'x', 1}));
  // Both corners are inclusive and clamped: rows -5 to 1 become 0 to 1, so row 2 stays blank.
  s.Fill(-5, 70, 1, 200, Cell{'#', 0x70});
  EXPECT_EQ(RowText(s, 1, 70, 10), "##########");
  EXPECT_EQ(s.At(2, 70).ch, ' ');
}

TEST(ScreenShadow, ScrollMovesAndBlanks) {
  struct Case {
    int lines;
    bool up;
    const char* rows[4];
  } cases[] = {
      {1, true, {"bbb", "ccc", "ddd", "   "}},
      {2, false, {"   ", "   ", "aaa", "bbb"}},
      {0, true, {"   ", "   ", "   ", "   "}},
      {9, false, {"   ", "   ", "   ", "   "}},
  };
  for (const Case& c : cases) {
    ScreenShadow s(10, 6);
    const char* fill[4] = {"aaa", "bbb", "ccc", "ddd"};
    for (int r = 0; r < 4; ++r) s.PutText(1 + r, 2, fill[r], 0x07);
    s.PutText(1, 5, "!", 0x07);  // outside the rectangle: stays
    // A count of 0, or one beyond the rectangle's four rows, blanks all of it.
    s.Scroll(1, 2, 4, 4, c.lines, c.up, 0x4E);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(RowText(s, 1 + r, 2, 3), c.rows[r]) << c.lines << " row " << r;
    EXPECT_EQ(s.At(1, 5).ch, '!');
    // Scrolling up opens the bottom row, scrolling down the top one, and the given attribute shows
    // there.
    const int blank_row = c.up ? 4 : 1;
    EXPECT_EQ(s.At(blank_row, 2).attr, 0x4E);
  }
}

TEST(ScreenShadow, ResizeKeepsWhatFitsAndClampsTheCursor) {
  ScreenShadow s(80, 25);
  s.PutText(0, 0, "keep", 0x1E);
  s.PutText(24, 0, "gone", 0x1E);
  s.SetCursorPosition(24, 79);
  s.Resize(132, 20);
  EXPECT_EQ(s.columns(), 132);
  EXPECT_EQ(RowText(s, 0, 0, 4), "keep");
  EXPECT_EQ(s.cursor().row, 19);
  s.Resize(0, 1000);
  EXPECT_EQ(s.columns(), 1);
  EXPECT_EQ(s.rows(), kMaxShadowRows);
}

}  // namespace
}  // namespace term
