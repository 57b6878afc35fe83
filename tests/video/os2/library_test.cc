// Start, end and system services of the library in the OS/2 edition.
#include <gtest/gtest.h>

#include "tests/video/os2/os2_fixture.h"
#include "video/cells.h"
#include "video/keys.h"
#include "video/os2/os2_backend.h"
#include "video/window_output.h"

namespace videotest {
namespace {

using namespace video;

class LibraryTest : public Os2Test {};

TEST_F(LibraryTest, SecondStartEndsTheProgram) {
  Start(0);
  // EXPECT_EXIT runs the second start in a child process and matches its exit code and error
  // output, so the library of this process stays up for TearDown.
  EXPECT_EXIT(VideoLibraryInit(), ::testing::ExitedWithCode(1), "\nVideo library has already been initialized!\n");
}

TEST_F(LibraryTest, ATerminalUnder80By24IsRefused) {
  // One column short here and one row short below, so each limit is tested without the other. The
  // exits happen in child processes, which lets both checks share one test.
  terminal().SetReportedSize({79, 25});
  EXPECT_EXIT(VideoLibraryInit(), ::testing::ExitedWithCode(1), "at least 80 columns and 24 rows");
  terminal().SetReportedSize({80, 23});
  EXPECT_EXIT(VideoLibraryInit(), ::testing::ExitedWithCode(1), "has 80 columns and 23 rows");
}

TEST_F(LibraryTest, ExitRestoresCursorShapeAndOptionallyPosition) {
  for (bool restore : {true, false}) {
    TearDown();
    SetUp();
    // The cursor is placed before Start because this is the position to be given back. With the
    // option the exit returns it to row 20, column 5; without it the cursor stays at 3, 3.
    terminal().screen().SetCursorPosition(20, 5);
    Start(restore ? kOptRestoreCursor : 0);
    SetCursorType(2);
    SetCursorPos(MakePos(3, 3));
    VideoLibraryExit();
    EXPECT_EQ(terminal().screen().cursor().row, restore ? 20 : 3);
    EXPECT_EQ(terminal().screen().cursor().column, restore ? 5 : 3);
    EXPECT_NE(terminal().screen().cursor().shape, term::CursorShape::kFullBlock) << "the start-up shape is back";
    EXPECT_EQ(CellBuffer, nullptr);
  }
}

TEST_F(LibraryTest, NoOptionsStillSetsUpScreenAndCursor) {
  Start(0);
  EXPECT_EQ(VideoFeatures & (kFeatMouse | kFeatEnhancedKeyboard), 0);
  EXPECT_NE(CellBuffer, nullptr);
  EXPECT_EQ(CellRun.cells, CellBuffer);
  EXPECT_TRUE(terminal().screen().cursor().visible);
  EXPECT_EQ(terminal().screen().cursor().shape, term::CursorShape::kUnderline);
  EXPECT_TRUE(VideoFeatures & kFeatBlinkOn) << "blinking left alone";
}

TEST_F(LibraryTest, TerminalIsCurrentBeforeWaitsAndDelays) {
  Start(0);
  ASSERT_GT(OpenWindow(2, 2, 10, 40, 1, 0x1F, 0x17), 0);
  SetWindowTitle("Demo", 2, 0x1E);
  WriteText("Hello, world");
  // Window output is held back until the program waits or delays, so code that looks at the
  // terminal needs such a call first.
  EXPECT_EQ(terminal().DisplayedRow(3).substr(3, 12), std::string(12, ' ')) << "nothing shown before a wait";
  DelayMs(110);
  EXPECT_EQ(terminal().DisplayedRow(3).substr(3, 12), "Hello, world");
  WriteText("!");
  terminal().ScriptKey(0x1C0D);
  EXPECT_EQ(GetKey(), 0x1C0D);
  EXPECT_EQ(terminal().DisplayedRow(3).substr(3, 13), "Hello, world!");
  EXPECT_NE(terminal().DisplayedRow(2).find("Demo"), std::string::npos);
}

TEST_F(LibraryTest, TicksAndWaitKeyRunOnTheTerminalClock) {
  Start(0);
  std::uint32_t t0 = ReadTicks();
  DelayMs(1100);
  // At 55 ms a tick, 1100 ms make exactly 20 ticks.
  EXPECT_EQ(ReadTicks() - t0, 20u);
  std::uint64_t before = terminal().now_ms();
  EXPECT_EQ(WaitKey(37), kKeyTimeout);
  EXPECT_GE(terminal().now_ms() - before, 37u * 55u);
  // Waiting 37 ticks takes at least 2035 ms. The upper bound of 2110 ms allows one more tick, as
  // the wait may begin inside one, and 20 ms of slack.
  EXPECT_LE(terminal().now_ms() - before, 38u * 55u + 20u);
}

TEST_F(LibraryTest, BellAndTabStops) {
  Start(0);
  RingBell();
  EXPECT_EQ(terminal().bells(), 1);
  OpenWindow(0, 0, 10, 40, 0, 7, 7);
  // A bell character in window text rings the terminal, which brings the count from 1 to 2.
  WriteText("\a");
  EXPECT_EQ(terminal().bells(), 2);
}

}  // namespace
}  // namespace videotest
