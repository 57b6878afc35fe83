// The text shaping both base kinds share: the cut after the origin line
// and the kludge taken out as a line.
#include "door/msgbase/message_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MessageText, CutAfterTheOriginLine) {
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"CR LF form", "Hi\r\n * Origin: A (1:2/3)\r\nSEEN-BY: 2/3\r\n", "Hi\r\n * Origin: A (1:2/3)"},
      {"lone CR form", "Hi\r * Origin: A (1:2/3)\rSEEN-BY: 2/3\r", "Hi\r * Origin: A (1:2/3)"},
      {"a later CR LF form wins over an earlier lone CR",
       "a\r * Origin: first\rb\r\n * Origin: second\r\nc", "a\r * Origin: first\rb\r\n * Origin: second"},
      {"the first of two CR LF forms", "a\r\n * Origin: one\r\n * Origin: two\r\n", "a\r\n * Origin: one"},
      {"ended by a soft CR", "a\r * Origin: x\x8Dtail", "a\r * Origin: x"},
      {"ended by a NUL", std::string("a\r * Origin: x\0tail", 18), "a\r * Origin: x"},
      {"at the end of the text", "a\r * Origin: x", "a\r * Origin: x"},
      {"no line end before it", " * Origin: x\rmore", " * Origin: x\rmore"},
      {"no blank before the star", "a\r* Origin: x\rmore", "a\r* Origin: x\rmore"},
      {"stars elsewhere", "*a* b\r *Origin\r * Origin: y\r", "*a* b\r *Origin\r * Origin: y"},
      {"none", "just text\r\n", "just text\r\n"},
      {"empty", "", ""},
  };
  // The same text behind another in one buffer: only it is looked at and cut.
  const std::string before = "Other\r\n * Origin: other (1:2/4)\r\n";
  for (const Case& c : cases) {
    std::string text = c.text;
    door::CutAfterOriginLine(text);
    EXPECT_EQ(text, c.expected) << c.what;
    std::string buffer = before + c.text;
    door::CutAfterOriginLine(buffer, before.size());
    EXPECT_EQ(buffer, before + c.expected) << c.what << ", behind another text";
  }
}

TEST(MessageText, KludgeAtStopsAtTheFirstStop) {
  EXPECT_EQ(door::KludgeAt("\x01MSGID: 1:2/3 ab\x01PID: x", 0, "\x01"), "\x01MSGID: 1:2/3 ab");
  EXPECT_EQ(door::KludgeAt("x\x01MSGID: 1:2/3 ab\r\nrest", 1, "\r\n"), "\x01MSGID: 1:2/3 ab");
  EXPECT_EQ(door::KludgeAt("x\x01MSGID: 1:2/3 ab\nrest", 1, "\r\n"), "\x01MSGID: 1:2/3 ab");
  EXPECT_EQ(door::KludgeAt("\x01MSGID: 1:2/3", 0, "\r\n"), "\x01MSGID: 1:2/3");
}

TEST(MessageText, KludgeLinesComeOutWithTheirLineEnds) {
  EXPECT_EQ(door::RemoveKludges("\x01PID: x\rHi\r\n\x01PATH: 1/2\r\x8D\nBye"), "Hi\r\nBye");
  std::string out = "head ";
  door::AppendWithoutKludges(out, "a\r\x01X\rb");
  EXPECT_EQ(out, "head a\rb");
}

}  // namespace
