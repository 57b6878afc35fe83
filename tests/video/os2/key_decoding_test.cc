// Terminal bytes become PC key codes through the keyboard back end.
#include <gtest/gtest.h>

#include <string>

#include "tests/video/os2/os2_fixture.h"
#include "video/keys.h"

namespace videotest {
namespace {

using namespace video;

class KeyDecodingTest : public Os2Test {};

TEST_F(KeyDecodingTest, BytesBecomeKeyCodes) {
  struct Case {
    std::string bytes;
    // Grey keys carry 0xE0 in the low byte, and folding clears it: Up is 0x48E0 plain and 0x4800
    // folded. Other keys are the same in both columns.
    KeyCode plain;   // without grey-key folding
    KeyCode folded;  // on an enhanced keyboard
  } cases[] = {
      {"a", 0x1E61, 0x1E61},         {"A", 0x1E41, 0x1E41},      {"1", 0x0231, 0x0231},
      {" ", 0x3920, 0x3920},         {"\r", 0x1C0D, 0x1C0D},     {"\t", 0x0F09, 0x0F09},
      {"\x7f", 0x0E08, 0x0E08},      {"\x1b", 0x011B, 0x011B},   {"\x1b[A", 0x48E0, 0x4800},
      {"\x1b[B", 0x50E0, 0x5000},    {"\x1bOD", 0x4BE0, 0x4B00}, {"\x1b[C", 0x4DE0, 0x4D00},
      {"\x1b[H", 0x47E0, 0x4700},    {"\x1b[6~", 0x51E0, 0x5100}, {"\x1b[3~", 0x53E0, 0x5300},
      {"\x1bOP", 0x3B00, 0x3B00},    {"\x1b[24~", 0x8600, 0x8600}, {"\x1bx", 0x2D00, 0x2D00},
      {"\x1b[Z", 0x0F00, 0x0F00},
  };
  for (bool fold : {false, true}) {
    for (const Case& c : cases) {
      // The options take effect at the start, so each case gets a fresh terminal and library.
      // Calling TearDown before SetUp keeps the pairs balanced with the calls that gtest makes
      // around the test.
      TearDown();
      SetUp();
      Start(fold ? 0xFFFF : static_cast<std::uint16_t>(0xFFFF & ~kOptEnhancedKeyboard));
      terminal().ScriptBytes(c.bytes);
      terminal().ScriptKey(0x2C7A);  // a following 'z' ends any sequence
      EXPECT_EQ(GetKey(), fold ? c.folded : c.plain) << (fold ? "folded " : "plain ") << c.bytes.substr(1);
      // The 'z' must survive as a key of its own. After the lone Esc it must not be joined to it
      // as "\x1bx" is, which gives 0x2D00.
      EXPECT_EQ(GetKey(), 0x2C7A);
    }
  }
}

// Keypad Enter arrives with 0xE0 in the high byte, and folding makes it the main Enter, 0x1C0D.
TEST_F(KeyDecodingTest, KeypadEnterFoldsToEnter) {
  Start();
  terminal().ScriptKey(0xE00D);
  EXPECT_EQ(ReadKey(), 0x1C0D);
  TearDown();
  SetUp();
  Start(static_cast<std::uint16_t>(0xFFFF & ~kOptEnhancedKeyboard));
  terminal().ScriptKey(0xE00D);
  EXPECT_EQ(ReadKey(), 0xE00D);
}

}  // namespace
}  // namespace videotest
