#include "platform/term/teletype.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace term {
namespace {

std::string Row(const ScreenShadow& s, int row) {
  std::string text;
  for (int c = 0; c < s.columns(); ++c) text.push_back(static_cast<char>(s.At(row, c).ch));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Writes pieces on a 10 x 3 screen; the rows and the cursor they leave.
TEST(Teletype, Table) {
  const struct {
    std::vector<std::string> writes;
    std::vector<std::string> rows;
    int cursor_row, cursor_column;
  } cases[] = {
      {{"Hello\r\n", "World"}, {"Hello", "World", ""}, 1, 5},
      {{"abc\b\bX"}, {"aXc", "", ""}, 0, 2},
      {{"\b\bab"}, {"ab", "", ""}, 0, 2},
      {{"a\tb"}, {"a       b", "", ""}, 0, 9},
      {{"0123456789ab"}, {"0123456789", "ab", ""}, 1, 2},
      // a full-width line then CR LF leaves no empty line, also across writes
      {{"0123456789", "\r\n", "x"}, {"0123456789", "x", ""}, 1, 1},
      {{"0123456789", "y"}, {"0123456789", "y", ""}, 1, 1},
      // the last row scrolls the screen up
      {{"1\r\n2\r\n3\r\n4"}, {"2", "3", "4"}, 2, 1},
      {{"1\r\n2\r\n0123456789z"}, {"2", "0123456789", "z"}, 2, 1},
      // bytes from outside are glyphs
      {{"\x1b[2J\a"}, {"\x1b[2J\a", "", ""}, 0, 5},
  };
  for (const auto& c : cases) {
    ScreenShadow s(10, 3);
    Teletype tty(s);
    for (const std::string& w : c.writes) tty.Write(w, 0x07);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(Row(s, r), c.rows[r]) << testing::PrintToString(c.writes) << " row " << r;
    EXPECT_EQ(s.cursor().row, c.cursor_row) << testing::PrintToString(c.writes);
    EXPECT_EQ(s.cursor().column, std::min(c.cursor_column, 9)) << testing::PrintToString(c.writes);
  }
}

TEST(Teletype, FollowsTheCursorWhenMovedAndClears) {
  ScreenShadow s(80, 25);
  Teletype tty(s);
  tty.Write("first", 0x1E);
  s.SetCursorPosition(10, 40);
  tty.Write("there", 0x4F);
  EXPECT_EQ(s.At(10, 40), (Cell{'t', 0x4F}));
  EXPECT_EQ(s.cursor().column, 45);
  tty.Clear(0x17);
  EXPECT_EQ(s.At(10, 40), (Cell{' ', 0x17}));
  EXPECT_EQ(s.cursor().row, 0);
  tty.Write("\r\n\r\nz", 0x07);
  EXPECT_EQ(s.At(2, 0).ch, 'z');
  EXPECT_EQ(s.At(24, 0).attr, 0x17);
}

}  // namespace
}  // namespace term
