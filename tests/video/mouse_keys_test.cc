/*
 * Each test scripts timed mouse states into the recording back end and checks which key codes the
 * library makes of them. UseMouse starts the keyboard layer and pushes a mouse mode, Buttons
 * queues states against the recorder's clock, and GetKey or WaitKey then polls until a key comes
 * out or time runs out. The order matters: the mode has to be in force before the states that it
 * interprets are queued and read.
 */
#include <gtest/gtest.h>

#include "tests/video/video_fixture.h"
#include "video/backend.h"
#include "video/cells.h"
#include "video/keys.h"

namespace videotest {
namespace {

using namespace video;

class MouseKeysTest : public VideoTest {
 protected:
  void UseMouse(std::uint8_t mode) {
    KeyboardInit(true);
    ASSERT_TRUE(MouseFlags & kMousePresent);
    PushMouseMode(mode);
  }
  // Button states from `at` ticks after now on, one tick apart.
  void Buttons(std::uint32_t at, std::initializer_list<std::uint8_t> states, std::uint8_t col = 10,
               std::uint8_t row = 5) {
    // Ticks count from the clock at the time of the call, so a later batch starts after the waits
    // of earlier ones. With now at 1000 and `at` 1, the states {1, 0} fall due at 1001 and 1002.
    std::uint32_t t = rec().now + at;
    for (std::uint8_t b : states) rec().mouse.push_back({t++, b, col, row});
  }
};

TEST_F(MouseKeysTest, ModeThreeReportsClickDoubleClickAndHold) {
  struct Case {
    const char* what;
    std::initializer_list<std::uint8_t> states;
    std::initializer_list<KeyCode> keys;
  };
  const Case cases[] = {
      {"click", {1, 0}, {0xD411}},
      {"right click", {2, 0}, {0xD412}},
      {"double click", {1, 0, 1, 0}, {0xD421}},
      {"hold then release", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, {0xD431, 0xD431, 0xD441}},
  };
  for (const Case& c : cases) {
    ResetVideo();
    UseMouse(3);
    Buttons(1, c.states);
    for (KeyCode key : c.keys) EXPECT_EQ(GetKey(), key) << c.what;
    // Any surplus key, such as a single click reported next to a double one, would turn up within
    // these 20 ticks.
    EXPECT_EQ(WaitKey(20), kKeyTimeout) << c.what << ": nothing further";
    EXPECT_EQ(ClickColumn, 10);
    EXPECT_EQ(ClickRow, 5);
    EXPECT_EQ(KeySource, 2);
  }
}

TEST_F(MouseKeysTest, ClickIsReportedOnlyAfterTheInterval) {
  UseMouse(3);
  std::uint32_t press = rec().now + 1;
  Buttons(1, {1, 0});
  EXPECT_EQ(GetKey(), 0xD411);
  EXPECT_GT(rec().now, press + kClickInterval);
}

TEST_F(MouseKeysTest, ModeOneTurnsButtonsIntoEnterAndEsc) {
  UseMouse(1);
  Buttons(1, {1, 0});
  EXPECT_EQ(GetKey(), kKeyEnter);
  Buttons(1, {2, 0});
  EXPECT_EQ(GetKey(), kKeyEsc);
  // A hold is a plain click outside mode 3.
  Buttons(1, {1, 1, 1, 1, 1, 1, 1, 0});
  EXPECT_EQ(GetKey(), kKeyEnter);
}

TEST_F(MouseKeysTest, ModeTwoKeepsLeftClicksAndMapsRightToEsc) {
  UseMouse(2);
  Buttons(1, {1, 0});
  EXPECT_EQ(GetKey(), 0xD411);
  Buttons(1, {2, 0});
  EXPECT_EQ(GetKey(), kKeyEsc);
  Buttons(1, {1, 0, 1, 0});
  EXPECT_EQ(GetKey(), 0xD411) << "no double click outside mode 3";
}

TEST_F(MouseKeysTest, ModeOneMotionBecomesArrowKeys) {
  UseMouse(1);
  ASSERT_EQ(ClickRow, 12);
  ASSERT_EQ(ClickColumn, 40);
  // The pointer starts at row 12, so row 6 is six rows up and gives three Up keys, one for two
  // rows.
  rec().mouse.push_back({rec().now + 1, 0, 40, 6});  // six rows up
  for (int i = 0; i < 3; ++i) EXPECT_EQ(GetKey(), kKeyUp) << i;
  rec().mouse.push_back({rec().now + 1, 0, 49, 6});  // nine columns right
  EXPECT_EQ(GetKey(), kKeyRight);
  EXPECT_EQ(GetKey(), kKeyRight);
  EXPECT_EQ(WaitKey(10), kKeyTimeout);
}

TEST_F(MouseKeysTest, ModeZeroOrNoMouseNeverReadsTheMouse) {
  for (bool mouse : {true, false}) {
    ResetVideo();
    rec().mouse_installed = mouse;
    KeyboardInit(true);
    EXPECT_EQ((MouseFlags & kMousePresent) != 0, mouse);
    PushMouseMode(0);
    Buttons(1, {1, 0});
    rec().keys.push_back({rec().now + 10, 'k'});
    EXPECT_EQ(GetKey(), 'k');
    // Both events were due before the 'k', so finding them still queued proves that nothing polled
    // the mouse.
    EXPECT_EQ(rec().mouse.size(), 2u);
  }
}

TEST_F(MouseKeysTest, PointerModeChangeDropsPendingClick) {
  UseMouse(3);
  Buttons(1, {1, 0});
  for (int i = 0; i < 10; ++i) MouseToKey();
  PushMouseMode(1);
  // The click scripted in mode 3 must not come out as Enter once mode 1 is on top.
  EXPECT_EQ(MouseToKey(), 0);
  PopMouseMode();
  EXPECT_EQ(PointerMode, 3);
}

}  // namespace
}  // namespace videotest
