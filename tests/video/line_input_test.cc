// Line input on the recording screen with scripted keys.
#include "video/line_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/video/video_fixture.h"
#include "video/item_action.h"
#include "video/video_error.h"
#include "video/windows.h"

namespace videotest {
namespace {

using namespace video;

// Any nonzero flags start with the caller's text; this bit has no other meaning.
constexpr std::uint16_t kKeep = 0x0100;

// Opens a window whose first inner cell is row 3, column 3 of the screen, which is where input at
// 0, 0 appears.
class LineInputTest : public VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    OpenWindow(2, 2, 6, 60, 0, 0x1F, 0x1F);
  }
};

// Each row types its keys and then Enter into one line. In the last row Ctrl-U cuts "abcdef" to
// "ab", the x makes "abx", Home and Ctrl-Y clear it all, and the y is what remains.
TEST_F(LineInputTest, EditingKeys) {
  struct Case {
    const char* what;
    const char* start;
    std::uint16_t flags;
    std::uint8_t mode;
    // Counts the closing NUL: with size 4 the text "abc" is already full, so it can be overwritten
    // but not extended.
    std::size_t size;
    std::vector<KeyCode> keys;
    const char* result;
  };
  const Case cases[] = {
      {"overwrite at the cursor", "abc", kKeep, 0, 16, {'X'}, "Xbc"},
      {"insert mode", "abc", kKeep, 0, 16, {kKeyIns, 'X'}, "Xabc"},
      {"end then type appends", "abc", kKeep, 0, 16, {kKeyEnd, 'd'}, "abcd"},
      {"home after end", "abc", kKeep, 0, 16, {kKeyEnd, kKeyHome, 'z'}, "zbc"},
      {"backspace at the start does nothing", "abc", kKeep, 0, 16, {kKeyBackspace}, "abc"},
      {"backspace deletes before the cursor", "abc", kKeep, 0, 16, {kKeyEnd, kKeyBackspace}, "ab"},
      {"del at the end does nothing", "abc", kKeep, 0, 16, {kKeyEnd, kKeyDel}, "abc"},
      {"del at the cursor", "abc", kKeep, 0, 16, {kKeyRight, kKeyDel}, "ac"},
      {"full buffer refuses more", "abc", kKeep, 0, 4, {kKeyEnd, 'd', kKeyIns, kKeyHome, 'e'}, "abc"},
      {"full buffer still overwrites", "abc", kKeep, 0, 4, {'x'}, "xbc"},
      {"flags 0 start empty", "abc", 0, 0, 16, {'q'}, "q"},
      {"mode 2: the first character replaces the text", "abc", kKeep, 2, 16, {'q'}, "q"},
      {"mode 2: after a cursor key it overwrites", "abc", kKeep, 2, 16, {kKeyRight, 'q'}, "aqc"},
      {"lower case", "", kInputLower, 0, 16, {'A', 'b'}, "ab"},
      {"upper case", "", kKeep | kInputUpper, 0, 16, {'a', 'b'}, "AB"},
      {"digits only", "", kKeep | kInputDigits, 0, 16, {'1', 'x', '2'}, "12"},
      {"trailing blanks cut", "", kKeep | kInputTrimTrailing, 0, 16, {'a', ' ', ' '}, "a"},
      {"grey keys act as main keys", "abc", kKeep, 0, 16, {0x4FE0, 0x4BE0, 0x53E0}, "ab"},
      // Ctrl-Y and Ctrl-A as the keyboard gives them: keys, never text.
      {"Ctrl keys are no text", "abc", kKeep, 0, 16, {kKeyEnd, 0x1E01, 0x1312, 'd'}, "abcd"},
      {"Ctrl-U and Ctrl-Y delete from the cursor on", "abcdef", kKeep, 0, 16,
       {kKeyRight, kKeyRight, 0x1615, 'x', kKeyHome, 0x1519, 'y'}, "y"},
  };
  for (const Case& c : cases) {
    // Larger than any size in the table, so the limit under test is the size passed to InputLine
    // and not the array.
    char buffer[32];
    std::strcpy(buffer, c.start);
    for (KeyCode k : c.keys) rec().keys.push_back({rec().now, k});
    rec().keys.push_back({rec().now, kKeyEnter});
    EXPECT_EQ(InputLine(0, 0, 20, buffer, c.size, 0x70, 0x1E, c.flags, c.mode, nullptr, 0), 0) << c.what;
    EXPECT_STREQ(buffer, c.result) << c.what;
    EXPECT_EQ(VideoError, 0);
  }
}

// The 30 characters do not fit the width of 10. After End the field shows the last nine and a
// blank for the cursor; once accepted it shows the first nine and a mark in the last column for
// the text cut off.
TEST_F(LineInputTest, LongTextScrollsAndEndsMarked) {
  char buffer[40] = "abcdefghijklmnopqrstuvwxyz0123";
  rec().keys.push_back({rec().now, kKeyEnd});
  // Enter comes 30 ticks later, so the idle hook can catch the scrolled line before it is redrawn.
  rec().keys.push_back({rec().now + 30, kKeyEnter});
  static std::string during;
  during.clear();
  KeyIdleHook = [] {
    // Keeps the first sample only, so later idle calls do not replace it.
    if (during.empty()) during = Rec().Text(3, 3, 10);
  };
  EXPECT_EQ(InputLine(0, 0, 10, buffer, sizeof buffer, 0x70, 0x1E, kKeep, 0, nullptr, 0), 0);
  EXPECT_EQ(during, "vwxyz0123 ") << "the window shows the last width - 1 characters";
  EXPECT_EQ(rec().Text(3, 3, 10), "abcdefghi\xAF");
  EXPECT_EQ(rec().Attr(3, 3), 0x70);
}

// The x is typed before Esc, so the line has been edited, yet the buffer still reads "keep". Edits
// reach the caller only when the line is accepted.
TEST_F(LineInputTest, EscOnlyWhileEnabledAndTheBufferIsKept) {
  char buffer[16] = "keep";
  rec().keys.push_back({rec().now, 'x'});
  rec().keys.push_back({rec().now, kKeyEsc});
  EXPECT_EQ(InputLine(0, 0, 10, buffer, sizeof buffer, 0x70, 0x1E, kKeep, 0, nullptr, 0), -1);
  EXPECT_EQ(VideoError, kErrCancelled);
  EXPECT_STREQ(buffer, "keep");

  // With Esc disabled the key is passed over and the Enter behind it ends the input with 0.
  EscEnabled = 0;
  rec().keys.push_back({rec().now, kKeyEsc});
  rec().keys.push_back({rec().now, kKeyEnter});
  EXPECT_EQ(InputLine(0, 0, 10, buffer, sizeof buffer, 0x70, 0x1E, kKeep, 0, nullptr, 0), 0);
  EscEnabled = 1;

  // No keys are queued here: without a window the call has to fail before it waits for one.
  CloseWindow();
  EXPECT_EQ(InputLine(0, 0, 10, buffer, sizeof buffer, 0x70, 0x1E, kKeep, 0, nullptr, 0), -1);
  EXPECT_EQ(VideoError, kErrNoWindow);
}

}  // namespace
}  // namespace videotest
