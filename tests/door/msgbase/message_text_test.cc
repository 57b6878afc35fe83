// The text shaping both base kinds share: kludge lines taken out, the cut
// after the origin line, and the kludge taken out as a line.
#include "door/msgbase/message_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The text shaped behind `front`, which the origin cut looks at from `from` on.
std::string Shaped(std::string_view text, const std::string& front = "", std::size_t from = 0) {
  std::string out = front;
  door::AppendPacketText(out, from, text);
  return out;
}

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
      {"a kludge taken out joins the line end to it", "a\r\x01X\r * Origin: z\rtail", "a\r * Origin: z"},
      {"none", "just text\r\n", "just text\r\n"},
      {"empty", "", ""},
  };
  // The same text behind another in one buffer: only it is looked at and cut.
  const std::string before = "Other\r\n * Origin: other (1:2/4)\r\n";
  for (const Case& c : cases) {
    EXPECT_EQ(Shaped(c.text), c.expected) << c.what;
    EXPECT_EQ(Shaped(c.text, before, before.size()), before + c.expected) << c.what << ", behind another text";
  }
  // Lines the caller put in front of the text count: an origin line there
  // ends the text before it.
  EXPECT_EQ(Shaped("rest\r", "x\r\n * Origin: front\r\n", 0), "x\r\n * Origin: front");
}

TEST(MessageText, KludgeLinesGoWithTheLineEndsBehindThem) {
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"at the start", "\x01MSGID: 1:2/3 ab\r\x01PID: x\rHi\r", "Hi\r"},
      {"at the end, no line end", "Hi\r\x01PATH: 2/3", "Hi\r"},
      {"at the end with CR LF", "Hi\r\n\x01PATH: 2/3\r\n", "Hi\r\n"},
      {"LF only", "a\n\x01X\nb\n", "a\nb\n"},
      {"soft returns behind it", "a\r\x01X\r\x8D\n\x8D" "b", "a\rb"},
      {"a soft return does not end it", "a\r\x01X\x8Dstill\rb", "a\rb"},
      {"in the middle of a line", "abc\x01X\rdef", "abcdef"},
      {"long", "a\r\x01" + std::string(100, 'K') + "\r\nb", "a\rb"},
      {"only kludges", "\x01" "A\r\x01" "B\r", ""},
      {"a mark alone", "\x01", ""},
      {"none", "plain\r\ntext", "plain\r\ntext"},
      {"the text ends at its first NUL", std::string("a\r\x01X\rb\0c\r\x01Y\rd", 14), "a\rb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shaped(c.text), c.expected) << c.what;
    EXPECT_EQ(Shaped(c.text, "head ", 5), "head " + c.expected) << c.what << ", appended";
  }
}

// The plain rules, one byte at a time, as a model of the shaping.
std::string ShapedByTheRules(const std::string& front, const std::string& whole_text) {
  const std::string text = whole_text.substr(0, whole_text.find('\0'));
  std::string out = front;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\x01') {
      out += text[i++];
      continue;
    }
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
    while (i < text.size() && (text[i] == '\r' || text[i] == '\n' || text[i] == '\x8D')) ++i;
  }
  std::size_t at = out.find("\r\n * Origin:");
  if (at == std::string::npos) at = out.find("\r * Origin:");
  if (at == std::string::npos) return out;
  while (at < out.size() && (out[at] == '\r' || out[at] == '\n')) ++at;
  std::size_t end = at;
  while (end < out.size() && out[end] != '\r' && out[end] != '\n' && out[end] != '\x8D' && out[end] != '\0') ++end;
  return out.substr(0, end);
}

// Texts pieced together from the bytes that the shaping looks at, behind
// lines in front that may hold origin lines of their own: the shaping
// gives what the plain rules give, at every place and in every mix.
TEST(MessageText, ShapingFollowsTheRulesForMixedTexts) {
  const std::vector<std::string> pieces = {"\r", "\n", "\x8D", "\x01", std::string(1, '\0'), " * Origin: o",
                                           "\r * Origin: A (1:2/3)", "\r\n * Origin: B", "*", " ", "text",
                                           "SEEN-BY: 2/3", "\x01PATH: 2/3\r", std::string(13, 'w'),
                                           std::string(40, '*')};
  const std::vector<std::string> fronts = {"", "\x01MSGID: 1:2/3 ab\r\n", "x\r * Origin: front\r\n",
                                           "\r\n * Origin: front\r\n", "**\r\n"};
  const std::string before = "head\r\n * Origin: h\r";
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 16);
    for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
    const std::string front = fronts[random() % fronts.size()];
    ASSERT_EQ(Shaped(text, before + front, before.size()), before + ShapedByTheRules(front, text))
        << testing::PrintToString(front + text);
  }
}

// Each byte the shaping stops at, at every place, in a buffer of exactly
// the text's size: a sanitizer build sees any read past it.
TEST(MessageText, ShapingStopsAtEveryPlace) {
  const std::string stops[] = {"\x01K\r", "*", std::string(1, '\0'), "\r * Origin: o\x8D", "\r\n * Origin: p\n",
                               "\x01K\r\n * Origin: q\r", "\x01K"};
  for (const std::string& stop : stops) {
    for (std::size_t size = stop.size(); size <= 80; ++size) {
      for (std::size_t at = 0; at + stop.size() <= size; ++at) {
        std::string text(size, 'w');
        for (std::size_t i = 0; i < size; i += 9) text[i] = '\r';
        text.replace(at, stop.size(), stop);
        std::unique_ptr<char[]> exact(new char[size]);
        std::memcpy(exact.get(), text.data(), size);
        ASSERT_EQ(Shaped(std::string_view(exact.get(), size), "x", 1), ShapedByTheRules("x", text))
            << testing::PrintToString(text);
      }
    }
  }
}

TEST(MessageText, KludgeAtEndsAtItsLineEnd) {
  EXPECT_EQ(door::KludgeAt("x\x01MSGID: 1:2/3 ab\r\nrest", 1), "\x01MSGID: 1:2/3 ab");
  EXPECT_EQ(door::KludgeAt("x\x01MSGID: 1:2/3 ab\nrest", 1), "\x01MSGID: 1:2/3 ab");
  EXPECT_EQ(door::KludgeAt("\x01MSGID: 1:2/3", 0), "\x01MSGID: 1:2/3");
  EXPECT_EQ(door::KludgeAt("\x01\r", 0), "\x01");
}

TEST(MessageText, FindStopFindsTheFirstOfItsStops) {
  EXPECT_EQ((door::FindStop<'\r', '\n'>("ab\ncd\r", 0)), 2u);
  EXPECT_EQ((door::FindStop<'\r', '\n'>("ab\ncd\r", 3)), 5u);
  EXPECT_EQ((door::FindStop<'\r', '\n'>("abcd", 1)), 4u) << "none: the size";
  EXPECT_EQ((door::FindStop<'\0'>(std::string_view("a\0b", 3), 0)), 1u);
  EXPECT_EQ((door::FindStop<'x'>("abc", 7)), 3u) << "from past the end";
}

}  // namespace
