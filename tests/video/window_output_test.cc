/*
 * Sends text and drawing calls to a window and compares the recorded cells, cursor, attributes and
 * call counts. Output goes to the active window, so a test opens one first unless it checks what
 * happens without one. Window positions are relative to the interior: (0, 0) of the usual small
 * window is screen row 3, column 11. Tables that depend on the cursor or attribute reset the
 * screen for each case, so nothing carries over.
 */
#include "video/window_output.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>

#include "tests/video/video_fixture.h"
#include "video/backend.h"
#include "video/system.h"
#include "video/video_error.h"
#include "video/windows.h"

namespace videotest {
namespace {

using namespace video;

class WindowOutputTest : public VideoTest {
 protected:
  // A bordered window whose interior is rows 3..5, columns 11..20.
  void OpenSmall() { ASSERT_GT(OpenWindow(2, 10, 6, 21, 0, 0x1F, 0x17), 0); }
  // Relative to the interior, while GetCursorPos gives screen coordinates.
  std::uint16_t Cursor() { return GetWindowCursor(); }
};

TEST_F(WindowOutputTest, TextEndingInBottomRightScrollsOnlyWithMoreOutput) {
  OpenSmall();
  // Thirty characters fill the 3 by 10 interior exactly. The scroll is held back until another
  // character needs the room, so the top line is not lost.
  WriteText("0123456789abcdefghijklmnopqrst");
  EXPECT_EQ(rec().Text(3, 11, 10), "0123456789");
  EXPECT_EQ(rec().Text(5, 11, 10), "klmnopqrst");
  EXPECT_EQ(rec().scroll_calls, 0);
  TtyChar('X');
  EXPECT_EQ(rec().scroll_calls, 1);
  EXPECT_EQ(rec().Text(3, 11, 10), "abcdefghij");
  EXPECT_EQ(rec().Text(4, 11, 10), "klmnopqrst");
  EXPECT_EQ(rec().Text(5, 11, 10), "X         ");
  EXPECT_EQ(Cursor(), MakePos(2, 1));
}

TEST_F(WindowOutputTest, LineFeedsAtTheBottomScrollOncePerLine) {
  OpenSmall();
  // The two line feeds after "c" each scroll one line: first "a" leaves the top, then "b". That
  // leaves "c", a blank row and "d".
  WriteText("a\nb\nc\n\nd");
  EXPECT_EQ(rec().Text(3, 11, 1), "c");
  EXPECT_EQ(rec().Text(4, 11, 1), " ");
  EXPECT_EQ(rec().Text(5, 11, 1), "d");
}

TEST_F(WindowOutputTest, ControlCharactersMoveTheCursor) {
  // In the two-backspace case "k" sits alone on the second row, so the cursor goes (1, 1), (1, 0),
  // then back up to (0, 9). At (0, 0) a backspace stays put.
  struct Case {
    const char* text;
    std::uint16_t cursor;
  } cases[] = {
      {"\t", MakePos(0, 8)},        {"abcdefgh\t", MakePos(1, 0)},  // 16 wraps in a 10-wide window
      {"abc\t", MakePos(0, 8)},     {"ab\n", MakePos(1, 0)},
      {"abc\r", MakePos(0, 0)},     {"\b", MakePos(0, 0)},
      {"ab\b", MakePos(0, 1)},      {"abcdefghijk\b\b", MakePos(0, 9)},
      {"\x07", MakePos(0, 0)},
  };
  for (const Case& c : cases) {
    ResetVideo();
    OpenSmall();
    WriteText(c.text);
    EXPECT_EQ(Cursor(), c.cursor) << c.text;
    EXPECT_EQ(GetCursorPos(), MakePos(3 + PosRow(c.cursor), 11 + PosColumn(c.cursor)));
  }
  // Each case resets the counters, so this counts only the bell of the last one.
  EXPECT_EQ(rec().bells, 1);
}

TEST_F(WindowOutputTest, TabStopsAreEightApart) {
  EXPECT_EQ(NextTabStop(0, 8), 8);
  EXPECT_EQ(NextTabStop(7, 8), 8);
  // A column already on a stop moves to the next one, or a tab there would do nothing.
  EXPECT_EQ(NextTabStop(8, 8), 16);
  ResetVideo();
  ASSERT_GT(OpenWindow(0, 0, 10, 40, 0, 7, 7), 0);
  WriteText("\tx");
  EXPECT_EQ(rec().Char(1, 1 + 8), 'x');
  WriteText("\r\t\tz");
  EXPECT_EQ(rec().Char(1, 1 + 16), 'z');
}

TEST_F(WindowOutputTest, EscapeCodesChangeAttributeAndCursor) {
  // X swaps the two colours but leaves intensity in place: 0x1E becomes 0x69. B takes only the
  // background: 0x97 keeps its blink bit and its 7, giving 0xC7. F takes three bits of 0x0C, so
  // 0x17 becomes 0x14.
  struct Case {
    std::string text;
    std::uint8_t start_attr, attr;
    std::uint16_t cursor;
  } cases[] = {
      {"\x1b+", 0x17, 0x18, 0},
      {"\x1b-", 0x17, 0x16, 0},
      {"\x1b" "A\x9f", 0x17, 0x1F, 0},       // the blink bit is kept, not taken from the operand
      {"\x1b" "A\x1f", 0x97, 0x9F, 0},
      {"\x1b" "B\x40", 0x97, 0xC7, 0},
      {"\x1b" "F\x0c", 0x17, 0x14, 0},
      {"\x1b" "I", 0x17, 0x1F, 0},
      {"\x1b" "L", 0x17, 0x97, 0},
      {"\x1b" "X", 0x1E, 0x69, 0},
      {"\x1b\x1b" "I", 0x17, 0x1F, 0},       // one ESC may follow another
      {"\x1b" "C\x05", 0x17, 0x17, MakePos(0, 5)},
      {"\x1b" "R\x02", 0x17, 0x17, MakePos(2, 0)},
      {"\x1b" "C\x63", 0x17, 0x17, MakePos(0, 9)},  // clamped to the interior
      {"\x1b" "R\x63" "\x1b" "C\x63", 0x17, 0x17, MakePos(2, 9)},
      {"\x1b" "A", 0x17, 0x17, 0},           // operand missing: dropped
      {"\x1b", 0x17, 0x17, 0},
      {"\x1b" "D", 0x17, 0x17, 0},
      {"\x1b" "D*", 0x17, 0x17, 0},
      {"\x1b" "D*\x03", 0x17, 0x17, MakePos(0, 3)},
      {"\x1bq", 0x17, 0x17, MakePos(0, 1)},  // unknown: the character is printed
  };
  for (const Case& c : cases) {
    ResetVideo();
    ASSERT_GT(OpenWindow(2, 10, 6, 21, 0, 0x1F, c.start_attr), 0);
    WriteText(c.text.c_str());
    // The failure message leaves out the leading ESC, which would disturb a terminal.
    EXPECT_EQ(ActiveWindow()->text_attr, c.attr) << c.text.substr(1);
    EXPECT_EQ(Cursor(), c.cursor) << c.text.substr(1);
  }
  ResetVideo();
  OpenSmall();
  WriteText("\x1b" "D*\x03");
  EXPECT_EQ(rec().Text(3, 11, 4), "*** ");
  WriteText("\x1bq");
  EXPECT_EQ(rec().Text(3, 11, 4), "***q");
}

TEST_F(WindowOutputTest, EscapeClearCodes) {
  OpenSmall();
  WriteText("aaaaaaaaaabbbbbbbbbbcccccccccc");
  // Moves to row 1, column 4 and clears to the end of that line only.
  WriteText("\x1b" "R\x01\x1b" "C\x04\x1b" "EL");
  EXPECT_EQ(rec().Text(4, 11, 10), "bbbb      ");
  EXPECT_EQ(rec().Text(5, 11, 10), "cccccccccc");
  // The cursor is still at (1, 4), so this clears from there down and leaves the top row alone.
  WriteText("\x1b" "ES");
  EXPECT_EQ(rec().Text(5, 11, 10), "          ");
  EXPECT_EQ(rec().Text(3, 11, 10), "aaaaaaaaaa");
  WriteText("\x1b" "EW");
  EXPECT_EQ(rec().Text(3, 11, 10), "          ");
  EXPECT_EQ(Cursor(), 0);
}

TEST_F(WindowOutputTest, PlainRunsAreOneWriteEach) {
  OpenSmall();
  // Cleared after the window is open, so its own drawing is not counted.
  rec().ResetCounts();
  WriteText("abc\x1b+def");
  EXPECT_EQ(rec().write_cells_calls, 2);
  EXPECT_EQ(rec().Attr(3, 11), 0x17);
  EXPECT_EQ(rec().Attr(3, 14), 0x18);
}

TEST_F(WindowOutputTest, VisibleLengthSkipsCodes) {
  // Tabs and the cells made by a repeat code count as nothing: "tab\there" is 3 + 4 = 7.
  struct Case {
    std::string text;
    int length;
  } cases[] = {
      {"plain", 5},           {"a\x1b+b", 2},       {"a\x1b" "A\x1f" "b", 2},
      {"\x1b" "D*\x05" "x", 1}, {"tab\there", 7},  {"\x1b" "A", 0},
      {"ab\x1b", 2},          {"\x1bq", 1},         {"\x1b" "D*", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleLength(c.text.c_str()), c.length) << c.text;
}

TEST_F(WindowOutputTest, PrintAtCutsTextThatDoesNotFit) {
  OpenSmall();
  // Column 6 of ten leaves four cells. The part that fits is still printed although the call
  // reports an error.
  EXPECT_EQ(PrintAt(1, 6, 0x4E, "abcdefgh"), -1);
  EXPECT_EQ(VideoError, kErrTooLong);
  EXPECT_EQ(rec().Text(4, 17, 4), "abcd");
  EXPECT_EQ(rec().Char(4, 21), 0xB3) << "the border is not overwritten";
  EXPECT_EQ(PrintAt(0, 0, 0x4E, "ok"), 0);
  EXPECT_EQ(PrintAt(3, 0, 0x4E, "row"), -1);
  EXPECT_EQ(VideoError, kErrPosition);
}

TEST_F(WindowOutputTest, PaddedAndCentredPrinting) {
  OpenSmall();
  // An arbitrary value that shows whether a call touches VideoError.
  VideoError = 77;
  // Only two of the five padded cells fit at column 8, and this call counts the cut as success,
  // unlike PrintAt.
  PrintPaddedAt(0, 8, 0x4E, "abc", 5);
  EXPECT_EQ(rec().Text(3, 19, 2), "ab");
  EXPECT_EQ(VideoError, 77) << "success leaves VideoError alone";
  PrintPaddedAt(0, 10, 0x4E, "abc", 5);
  EXPECT_EQ(VideoError, kErrPosition);
  EXPECT_EQ(PrintCenteredRow(1, 0x4E, "abcd"), 0);
  EXPECT_EQ(rec().Text(4, 11 + 5 - 2, 4), "abcd");
  EXPECT_EQ(PrintCenteredRow(1, 0x4E, "abcdefghijk"), -1);
  EXPECT_EQ(VideoError, kErrTooLong);
  GotoWindowXY(2, 0);
  // The codes take no room when centring: (10 - 2) / 2 = 4.
  EXPECT_EQ(PrintCenteredLine("\x1b" "A\x1f" "xy"), 0);
  EXPECT_EQ(rec().Text(5, 11 + 4, 2), "xy");
}

TEST_F(WindowOutputTest, TitlePositions) {
  // Positions 1, 2 and 3 are left, centre and right. "Hi" keeps one cell of line next to the
  // corner; eight characters or more give up that gap.
  struct Case {
    std::uint8_t position;
    const char* title;
    int offset;
  } cases[] = {{1, "Hi", 1}, {2, "Hi", 4}, {3, "Hi", 7}, {1, "Eightchr", 0}, {3, "Ninechars", 1},
               {3, "Tencharsxx", 0}, {2, "Elevenchars", 0}};
  for (const Case& c : cases) {
    ResetVideo();
    OpenSmall();
    ASSERT_EQ(SetWindowTitle(c.title, c.position, 0x4F), 0);
    std::string line = rec().Text(2, 11, 10);
    // Ten cells lie between the corners, so a longer title shows only its first ten characters.
    std::string shown(c.title, std::min<std::size_t>(10, std::strlen(c.title)));
    EXPECT_EQ(line.substr(static_cast<std::size_t>(c.offset), shown.size()), shown) << c.title;
    EXPECT_EQ(rec().Attr(2, 11 + c.offset), 0x4F);
    EXPECT_EQ(rec().Char(2, 10), 0xDA) << "corners stay";
    EXPECT_EQ(rec().Char(2, 21), 0xBF);
  }
}

TEST_F(WindowOutputTest, BorderTextAndBorderChars) {
  OpenSmall();
  EXPECT_EQ(WriteBorderText("End", 1, 2, 0x4F), 0);
  EXPECT_EQ(rec().Text(6, 12, 3), "End");
  // A null text redraws the plain border line, corners included, which wipes "End".
  EXPECT_EQ(WriteBorderText(nullptr, 1, 1, 0), 0);
  EXPECT_EQ(rec().Text(6, 10, 12), "\xC0" + std::string(10, '\xC4') + "\xD9");
  EXPECT_EQ(WriteBorderText("toolongtext", 0, 2, 0x4F), -1);
  EXPECT_EQ(VideoError, kErrTooLong);
  // Sides 0 to 3 are top, bottom, left and right, and offsets start at the corner. The window is
  // 12 wide and 5 high, so the last valid offsets are 11 and 4.
  struct Case {
    std::uint8_t side, offset;
    int row, column;
    bool fits;
  } cases[] = {{0, 11, 2, 21, true}, {0, 12, 0, 0, false}, {1, 3, 6, 13, true},
               {2, 4, 6, 10, true},  {2, 5, 0, 0, false},  {3, 1, 3, 21, true}, {3, 11, 0, 0, false}};
  for (const Case& c : cases) {
    std::int16_t result = PutBorderChar(c.side, c.offset, 0x4F, '*');
    EXPECT_EQ(result, c.fits ? 0 : -1) << int(c.side) << "/" << int(c.offset);
    if (c.fits) {
      EXPECT_EQ(rec().Char(c.row, c.column), '*');
    } else {
      EXPECT_EQ(VideoError, kErrPosition);
    }
  }
  ResetVideo();
  ASSERT_GT(OpenWindow(2, 10, 6, 21, 5, 0x1F, 0x17), 0);
  EXPECT_EQ(WriteBorderText(nullptr, 0, 0, 0), -1);
  EXPECT_EQ(VideoError, kErrNoBorder);
  EXPECT_EQ(PutBorderChar(0, 0, 0, '*'), -1);
  EXPECT_EQ(VideoError, kErrNoBorder);
}

TEST_F(WindowOutputTest, SeparatorJoinsCrossingLinesAndBorder) {
  // A double frame with a single vertical line inside, crossed by a single separator.
  ASSERT_GT(OpenWindow(2, 10, 8, 30, 1, 0x1F, 0x17), 0);
  // Interior column 7 is screen column 18, where the separator has to cross.
  for (int r = 0; r < 5; ++r) PutCharAt(static_cast<std::uint8_t>(r), 7, 0x17, 0xB3);
  ASSERT_EQ(DrawSeparator(2, 0, 19, 0, 0x1E), 0);
  EXPECT_EQ(rec().Char(5, 10), 0xC7) << "double-to-single tee on the left border";
  EXPECT_EQ(rec().Char(5, 30), 0xB6) << "and on the right border";
  EXPECT_EQ(rec().Char(5, 18), 0xC5) << "single cross on the inner line";
  EXPECT_EQ(rec().Char(5, 12), 0xC4);
  EXPECT_EQ(rec().Attr(5, 12), 0x1E);
  // A separator ending on a line from above only gets a bottom tee.
  PutCharAt(4, 3, 0x17, ' ');
  // Row 4 was blanked first, so the line touches the separator from above only, at screen column
  // 14.
  PutCharAt(3, 3, 0x17, 0xB3);
  ASSERT_EQ(DrawSeparator(4, 0, 19, 0, 0x1E), 0);
  EXPECT_EQ(rec().Char(7, 14), 0xC1);
  EXPECT_EQ(DrawSeparator(1, 0, 5, 6, 0x1E), -1);
  EXPECT_EQ(VideoError, kErrBoxType);
}

TEST_F(WindowOutputTest, ClearFillAndScroll) {
  OpenSmall();
  WriteText("aaaaaaaaaabbbbbbbbbbcccccccccc");
  GotoWindowXY(0, 3);
  ClearToEol();
  EXPECT_EQ(rec().Text(3, 11, 10), "aaa       ");
  EXPECT_EQ(Cursor(), MakePos(0, 3));
  // Direction 0 moves the text down, 1 up. Scrolling by more rows than there are, as with 9,
  // clears the window.
  ScrollWindow(1, 0);
  EXPECT_EQ(rec().Text(4, 11, 10), "aaa       ");
  EXPECT_EQ(rec().Text(5, 11, 10), "bbbbbbbbbb");
  ScrollWindow(9, 1);
  EXPECT_EQ(rec().Text(5, 11, 10), "          ");
  // Both corners are included, so this fills two rows by two columns.
  EXPECT_EQ(FillWindowRect(0, 0, 1, 1, '#', 0x4E), 0);
  EXPECT_EQ(rec().Text(4, 11, 3), "## ");
  EXPECT_EQ(FillWindowRect(0, 0, 3, 1, '#', 0x4E), -1);
  EXPECT_EQ(VideoError, kErrPosition);
  EXPECT_EQ(FillWindow(0x70), 0);
  EXPECT_EQ(rec().Attr(5, 20), 0x70);
  EXPECT_EQ(Cursor(), 0);
}

TEST_F(WindowOutputTest, CursorOperationsCheckTheInterior) {
  OpenSmall();
  EXPECT_EQ(GotoWindowXY(2, 9), 0);
  EXPECT_EQ(GetCursorPos(), MakePos(5, 20));
  EXPECT_EQ(GotoWindowXY(3, 0), -1);
  EXPECT_EQ(VideoError, kErrPosition);
  EXPECT_EQ(SetWindowCursor(MakePos(0, 10)), -1);
  // The refused moves left the cursor at the last valid place.
  EXPECT_EQ(GetWindowCursor(), MakePos(2, 9));
  std::uint8_t cells[] = {'x', 0x4E, 'y', 0x4E, 'z', 0x4E};
  WriteWindowCells(MakePos(1, 8), cells, 3);
  EXPECT_EQ(rec().Text(4, 19, 3), "xy\xB3") << "cut at the interior";
  RecolourWindowRun(MakePos(0, 0), 0x5A, 3);
  EXPECT_EQ(rec().Attr(3, 13), 0x5A);
  EXPECT_EQ(GetCursorPos(), MakePos(4, 19)) << "the screen cursor goes back";
}

TEST_F(WindowOutputTest, WithoutWindowReportsOrDoesNothing) {
  auto before = rec().Snapshot();
  WriteText("abc");
  TtyChar('x');
  EXPECT_EQ(PrintAt(0, 0, 7, "x"), -1);
  EXPECT_EQ(VideoError, kErrNoWindow);
  EXPECT_EQ(SetWindowTitle("t", 1, 7), -1);
  EXPECT_EQ(DrawSeparator(0, 0, 3, 0, 7), -1);
  EXPECT_EQ(ClearToEos(), -1);
  EXPECT_EQ(rec().Snapshot(), before);
  // A bordered window of two rows has no interior; teletype writes nothing.
  ASSERT_GT(OpenWindow(2, 2, 3, 20, 0, 7, 7), 0);
  // Both rows are border. The snapshot is taken anew because opening the window has drawn on the
  // screen.
  before = rec().Snapshot();
  WriteText("abc\n\x1b" "C\x05" "def");
  EXPECT_EQ(rec().Snapshot(), before);
}

}  // namespace
}  // namespace videotest
