// The video half of the OS/2 back end on a recording terminal.
#include <gtest/gtest.h>

#include "tests/video/os2/os2_fixture.h"
#include "video/cells.h"
#include "video/os2/os2_backend.h"
#include "video/window_output.h"

namespace videotest {
namespace {

using namespace video;

class VideoBackendTest : public Os2Test {};

// The settings are read at each call, so the table runs without Start. For adapter 3 the display
// decides between 4 and 11. An unknown adapter such as 5000 is detected as -1 but has type 0.
TEST_F(VideoBackendTest, DetectAdapterTable) {
  struct Case {
    std::uint16_t adapter, display;
    std::int16_t detected;
    std::uint8_t type;
  } cases[] = {{0, 0, 1, 1},   {1, 1, 8, 8},   {2, 0, 2, 2},      {2, 1, 9, 9},    {3, 0, 4, 4},
               {3, 1, 11, 11}, {8, 0, 4, 4},   {7, 0, 11, 11},    {9, 1, 11, 11},  {4095, 0, 11, 11},
               {5000, 1, -1, 0}};
  for (const Case& c : cases) {
    os2::VioDisplaySettings().adapter = c.adapter;
    os2::VioDisplaySettings().display = c.display;
    EXPECT_EQ(DetectAdapter(), c.detected) << c.adapter << "/" << c.display;
    EXPECT_EQ(GetAdapterType(), c.type) << c.adapter << "/" << c.display;
  }
}

TEST_F(VideoBackendTest, CursorTypeShapesByAdapterAndRows) {
  struct Case {
    std::uint16_t adapter, display;
    int rows;
    std::int16_t type;
    std::uint16_t shape;
  } cases[] = {
      {3, 1, 50, 2, 0x0007}, {3, 1, 25, 0, 0x0D0F}, {3, 1, 43, 1, 0x0408}, {2, 1, 25, 2, 0x000C},
      {2, 1, 43, 0, 0x0708}, {1, 1, 25, 1, 0x0407}, {0, 0, 25, 0, 0x0B0C}, {3, 1, 25, 5, 0x0D0F},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    // SetUp puts the display settings back to their defaults, so they are changed after it and
    // before Start.
    os2::VioDisplaySettings().adapter = c.adapter;
    os2::VioDisplaySettings().display = c.display;
    Start(0, {80, c.rows});
    EXPECT_EQ(SetCursorType(c.type), c.type);
    // Shape 0 asks for the current shape without setting one. The last case shows that an unknown
    // type, 5, gets the shape of type 0, 0x0D0F, while SetCursorType still returns 5.
    EXPECT_EQ(SetCursorShape(0), c.shape) << c.adapter << " rows " << c.rows << " type " << c.type;
  }
}

// SetCursorVisible returns the visibility before the call, and 0x8000 only asks for it. While
// hidden the shape reads 0x3000. A second hide must not store that value as the shape to bring
// back, or the cursor could never be shown again.
TEST_F(VideoBackendTest, HiddenCursorKeepsItsShape) {
  Start(0);
  SetCursorType(1);
  std::uint16_t shape = SetCursorShape(0);
  EXPECT_EQ(SetCursorVisible(0), 1);
  EXPECT_EQ(SetCursorShape(0), 0x3000);
  EXPECT_FALSE(terminal().screen().cursor().visible);
  EXPECT_EQ(SetCursorVisible(0), 0) << "hiding a hidden cursor keeps the stored shape";
  EXPECT_EQ(SetCursorVisible(static_cast<std::int16_t>(0x8000)), 0);
  EXPECT_EQ(SetCursorShape(0), 0x3000) << "asking changes nothing";
  EXPECT_EQ(SetCursorVisible(1), 0);
  EXPECT_EQ(SetCursorShape(0), shape);
  EXPECT_TRUE(terminal().screen().cursor().visible);
  EXPECT_EQ(terminal().screen().cursor().shape, term::CursorShape::kHalfBlock);
}

TEST_F(VideoBackendTest, CellsReachTheTerminalAndMonoMapsInPlace) {
  Start(0);
  std::uint8_t cells[] = {'O', 0x1F, 'K', 0x3B};
  WriteCellRun(2, 3, cells, 2);
  EXPECT_EQ(terminal().screen().At(2, 3), (term::Cell{'O', 0x1F}));
  VideoFlags |= kFlagMonoMap;
  WriteCellRun(2, 3, cells, 2);
  // Mapping rewrites the attributes in the caller's own array, not in a copy: 0x1F becomes 0x0F
  // and 0x3B becomes 0x7F. Code that reuses its cells after a write gets the mapped ones.
  EXPECT_EQ(cells[1], 0x0F);
  EXPECT_EQ(cells[3], 0x7F);
  EXPECT_EQ(terminal().screen().At(2, 4), (term::Cell{'K', 0x7F}));
  std::uint8_t back[4] = {};
  ReadCellRun(2, 3, back, 2);
  EXPECT_EQ(back[2], 'K');
  // A column, two cells a row.
  std::uint8_t column[] = {'a', 7, 'b', 7, 'c', 7, 'd', 7};
  // The cells are taken row by row: 'a' and 'b' go to row 10, 'c' and 'd' to row 11, at columns 70
  // and 71. Reading column 71 alone therefore gives 'b' and 'd'.
  WriteCellColumnAt(10, 70, column, 2, 1);
  EXPECT_EQ(terminal().screen().At(11, 71).ch, 'd');
  std::uint8_t got[4] = {};
  ReadCellColumnAt(10, 71, got, 2, 0);
  EXPECT_EQ(got[0], 'b');
  EXPECT_EQ(got[2], 'd');
}

TEST_F(VideoBackendTest, ScrollRectMovesOrBlanks) {
  Start(0);
  WriteStringAt(5, 0, "first", 0x07);
  WriteStringAt(6, 0, "second", 0x07);
  // Direction 0 moves the text down: row 5 goes to row 6, and the freed row 5 is blanked in the
  // given attribute.
  ScrollRect(MakePos(5, 0), MakePos(7, 79), 1, 0x1E, 0);
  EXPECT_EQ(terminal().screen().At(6, 0).ch, 'f');
  EXPECT_EQ(terminal().screen().At(5, 0), (term::Cell{' ', 0x1E}));
  // A count of 0 blanks the whole rectangle whatever the direction. Row 8 lies outside and must
  // keep its attribute.
  ScrollRect(MakePos(5, 0), MakePos(7, 79), 0, 0x2E, 1);
  for (int r = 5; r <= 7; ++r) EXPECT_EQ(terminal().screen().At(r, 0), (term::Cell{' ', 0x2E}));
  EXPECT_NE(terminal().screen().At(8, 0).attr, 0x2E);
}

TEST_F(VideoBackendTest, WriteMethodsAndMonoModes) {
  Start(0);
  ASSERT_EQ(AdapterType, 11);
  std::uint8_t flags = VideoFlags;
  // The result is 1 for a method that is refused and 0 for one that is accepted. A refusal leaves
  // VideoFlags as they were; methods 3 and 4 switch mono mapping on and off.
  EXPECT_EQ(SetScreenWriteMethod(1), 1);
  EXPECT_EQ(VideoFlags, flags);
  EXPECT_EQ(SetScreenWriteMethod(3), 0);
  EXPECT_TRUE(VideoFlags & kFlagMonoMap);
  EXPECT_EQ(SetScreenWriteMethod(4), 0);
  EXPECT_FALSE(VideoFlags & kFlagMonoMap);
  EXPECT_EQ(SetScreenWriteMethod(9), 1);
  TearDown();
  SetUp();
  os2::VioDisplaySettings().mode_type = 0;  // a monochrome-compatible mode
  Start(0);
  EXPECT_TRUE(VideoFlags & kFlagMonoMap);
  TearDown();
  SetUp();
  os2::VioDisplaySettings().adapter = 1;  // CGA
  Start(0);
  EXPECT_TRUE(VideoFlags & kFlagSnow);
}

TEST_F(VideoBackendTest, BlinkControlOnlyInFullScreenSessions) {
  Start(kOptBlinkControl);
  EXPECT_FALSE(VideoFeatures & kFeatBlinkOn) << "bright backgrounds while the library runs";
  VideoLibraryExit();
  EXPECT_TRUE(VideoFeatures & kFeatBlinkOn) << "blinking back at the end";
  TearDown();
  SetUp();
  Start(0);
  // The session type changes after the start, so only the SetBlinkMode call below runs as a
  // windowed session.
  SessionType = 1;
  VideoFeatures = kFeatBlinkOn;
  SetBlinkMode(0);
  EXPECT_TRUE(VideoFeatures & kFeatBlinkOn) << "a windowed session is left alone";
}

TEST_F(VideoBackendTest, LogicalScreenIsCutAt132By60) {
  Start(0, {200, 90});
  EXPECT_EQ(ScreenColumns, 132);
  EXPECT_EQ(ScreenRows, 60);
  EXPECT_EQ(terminal().screen().columns(), 132);
  EXPECT_EQ(terminal().screen().rows(), 60);
  // Corners are inclusive and count from 0, so 59 and 131 are the last row and column of the cut
  // screen. Row 60 is one too far and the window is refused with -1.
  EXPECT_GT(OpenWindow(0, 0, 59, 131, 1, 0x1F, 0x17), 0);
  EXPECT_EQ(OpenWindow(0, 0, 60, 131, 1, 0x1F, 0x17), -1);
}

TEST_F(VideoBackendTest, ScreenLinesByFont) {
  Start(0, {80, 25});
  terminal().SetReportedSize({80, 50});
  os2::SetScreenLines(0x1112);
  EXPECT_EQ(terminal().screen().rows(), 50);
  os2::SetScreenLines(0x1111);
  EXPECT_EQ(terminal().screen().rows(), 25);
  // The same request that gave 50 rows gives 43 at a vertical resolution of 350. The unknown value
  // 0x1234 further down leaves the rows alone.
  os2::VioDisplaySettings().vertical_resolution = 350;
  os2::SetScreenLines(0x1112);
  EXPECT_EQ(terminal().screen().rows(), 43);
  os2::SetScreenLines(0x1234);
  EXPECT_EQ(terminal().screen().rows(), 43);
}

}  // namespace
}  // namespace videotest
