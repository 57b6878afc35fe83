// The keyboard and mouse half of the OS/2 back end on a recording terminal.
#include <gtest/gtest.h>

#include "tests/video/os2/os2_fixture.h"
#include "video/cells.h"
#include "video/keys.h"
#include "video/mouse_hiding.h"
#include "video/os2/os2_backend.h"

namespace videotest {
namespace {

using namespace video;

class InputBackendTest : public Os2Test {};

// Hides are counted: the first one turns the pointer off and only the show that matches it turns
// it on again. The count stops at 0, so a surplus show cannot cancel a later hide.
TEST_F(InputBackendTest, HideAndShowNestWhileThePointerIsShown) {
  Start();
  ASSERT_TRUE(MouseFlags & kMousePresent);
  PushPointerMode(3);
  ASSERT_TRUE(MouseFlags & kMousePointerShown);
  HideMouse();
  EXPECT_FALSE(MouseFlags & kMousePointerShown) << "off at the first hide";
  HideMouse();
  ShowMouse();
  EXPECT_FALSE(MouseFlags & kMousePointerShown);
  ShowMouse();
  EXPECT_TRUE(MouseFlags & kMousePointerShown) << "back at the second show";
  ShowMouse();
  EXPECT_EQ(MouseHideCount(), 0) << "an extra show does nothing";
  PopPointerMode();
}

// Mode 1 shows no pointer, so the hide is not counted and the show after it must not switch a
// pointer on.
TEST_F(InputBackendTest, HideInAModeWithoutPointerChangesNothing) {
  Start();
  PushPointerMode(1);
  HideMouse();
  EXPECT_EQ(MouseHideCount(), 0);
  ShowMouse();
  EXPECT_FALSE(MouseFlags & kMousePointerShown);
  PopPointerMode();
}

// Each push saves the mode that was in force. Sixteen pushes save 9 and then 1 to 15, one more
// than fits, so the oldest entry, 9, drops out and the pops return 15 down to 1.
TEST_F(InputBackendTest, PointerModeStackKeepsFifteen) {
  Start();
  PointerMode = 9;  // the mode before the pushes
  for (int i = 1; i <= 16; ++i) PushPointerMode(static_cast<std::uint8_t>(i));
  EXPECT_EQ(os2::PointerModeDepth(), 15);
  for (int i = 15; i >= 1; --i) {
    PopPointerMode();
    EXPECT_EQ(PointerMode, i) << i;
  }
  PopPointerMode();
  EXPECT_EQ(PointerMode, 1) << "an empty stack leaves the mode; mode 9 is gone";
}

TEST_F(InputBackendTest, ReadMouseStateDrainsUpToAButtonChange) {
  Start();
  ReadMouseState();
  std::uint8_t column = MouseColumn, row = MouseRow;
  ReadMouseState();
  EXPECT_EQ(MouseColumn, column) << "an empty queue changes nothing";
  EXPECT_EQ(MouseRow, row);
  // Motion without buttons: the newest position wins.
  terminal().ScriptMouse({0, 1, 1});
  terminal().ScriptMouse({0, 2, 2});
  terminal().ScriptMouse({0, 30, 7});
  terminal().ScriptTicks(1);
  terminal().ScriptKey(0x2C7A);
  // Reading the scripted key carries the terminal past the mouse events queued before it, so they
  // have arrived when ReadMouseState looks.
  ReadKey();
  ReadMouseState();
  EXPECT_EQ(MouseButtons, 0);
  EXPECT_EQ(MouseColumn, 30);
  EXPECT_EQ(MouseRow, 7);
  // A press and its release arriving together are seen one after the other.
  terminal().ScriptMouse({term::kMouseLeft, 31, 7});
  terminal().ScriptMouse({0, 32, 7});
  terminal().ScriptTicks(1);
  terminal().ScriptKey(0x2C7A);
  ReadKey();
  // Draining stops at the change of buttons. This call reports the press at column 31 and leaves
  // the release at column 32 for the next one; otherwise a quick click would be lost.
  ReadMouseState();
  EXPECT_EQ(MouseButtons, kButtonLeft);
  EXPECT_EQ(MouseColumn, 31);
  ReadMouseState();
  EXPECT_EQ(MouseButtons, 0);
  EXPECT_EQ(MouseColumn, 32);
}

TEST_F(InputBackendTest, TerminalMouseReportsBecomeClicks) {
  Start();
  PushMouseMode(3);
  // A press and release in the SGR form at column 11, row 6 (1-based).
  terminal().ScriptBytes("\x1b[<0;11;6M");
  // The final 'm' marks the release where 'M' marks the press. Coordinates count from 1 on the
  // wire, so 11;6 is reported as ClickColumn 10 and ClickRow 5.
  terminal().ScriptBytes("\x1b[<0;11;6m");
  terminal().ScriptTicks(100);
  terminal().ScriptKey(0x2C7A);  // ends the wait should the click be lost
  EXPECT_EQ(GetKey(), 0xD411);
  EXPECT_EQ(ClickColumn, 10);
  EXPECT_EQ(ClickRow, 5);
  EXPECT_TRUE(terminal().mouse_reporting());
  PopMouseMode();
}

TEST_F(InputBackendTest, HeldClickOutsideModeThreeWaitsForTheRelease) {
  Start();
  PushMouseMode(2);
  terminal().ScriptBytes("\x1b[<0;3;4M");
  terminal().ScriptTicks(20);  // held for about a second
  terminal().ScriptBytes("\x1b[<0;3;4m");
  terminal().ScriptTicks(100);
  terminal().ScriptKey(0x2C7A);  // ends the wait should the click be lost
  EXPECT_EQ(GetKey(), 0xD411);
  // Twenty ticks of 55 ms make 1100 ms, so a click reported at the press would fail here.
  EXPECT_GE(terminal().now_ms(), 20u * 55u) << "reported after the release";
  PopMouseMode();
}

TEST_F(InputBackendTest, WithoutMouseEveryMouseOperationReturns) {
  // Clearing this one option bit keeps the mouse from being opened. The calls below must then
  // leave the mode, the hide count and the buttons at 0.
  Start(static_cast<std::uint16_t>(0xFFFF & ~kOptMouse));
  EXPECT_EQ(MouseFlags, 0);
  EXPECT_FALSE(VideoFeatures & kFeatMouse);
  EXPECT_FALSE(terminal().mouse_reporting());
  PushPointerMode(3);
  EXPECT_EQ(PointerMode, 0);
  HideMouse();
  EXPECT_EQ(MouseHideCount(), 0);
  terminal().ScriptMouse({term::kMouseLeft, 1, 1});
  ReadMouseState();
  EXPECT_EQ(MouseButtons, 0);
}

TEST_F(InputBackendTest, KeyboardIsPreparedAndFlushed) {
  // The key is scripted before Start, so it stands for typing ahead of the program.
  terminal().ScriptKey(0x1E61);
  Start();
  EXPECT_EQ(PeekKey(), 0) << "keys typed before the start are flushed";
  EXPECT_TRUE(VideoFeatures & kFeatEnhancedKeyboard);
  EXPECT_EQ(KeyboardFlags, 0xC0);
  EXPECT_EQ(GetShiftState(), 0);
}

}  // namespace
}  // namespace videotest
