// The text shaping both base kinds share: the cut after the origin line
// and the kludge taken out as a line.
#include "door/msgbase/message_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "door/msgbase/text_blocks.h"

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
      {"NULs stay", std::string("a\0b\r\x01X\0Y\rc", 10), std::string("a\0b\rc", 5)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(door::RemoveKludges(c.text), c.expected) << c.what;
  }
}

// Texts pieced together from the bytes that the shaping looks at: the
// kludge removal and the origin cut give what the plain rules give, at
// every place and in every mix.
std::string RemoveKludgesByTheRules(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\x01') {
      out += text[i++];
      continue;
    }
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
    while (i < text.size() && (text[i] == '\r' || text[i] == '\n' || text[i] == '\x8D')) ++i;
  }
  return out;
}

std::string CutByTheRules(const std::string& text) {
  std::size_t at = text.find("\r\n * Origin:");
  if (at == std::string::npos) at = text.find("\r * Origin:");
  if (at == std::string::npos) return text;
  while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) ++at;
  std::size_t end = at;
  while (end < text.size() && text[end] != '\r' && text[end] != '\n' && text[end] != '\x8D' && text[end] != '\0')
    ++end;
  return text.substr(0, end);
}

void AppendWithoutKludgesAndCut(std::string& out, std::size_t from, const std::string& text) {
  door::AppendWithoutKludges(out, text);
  door::CutAfterOriginLine(out, from);
}

TEST(MessageText, ShapingFollowsTheRulesForMixedTexts) {
  const std::vector<std::string> pieces = {"\r", "\n", "\x8D", "\x01", std::string(1, '\0'), " * Origin: o",
                                           "\r * Origin: A (1:2/3)", "\r\n * Origin: B", "*", " ", "text",
                                           "SEEN-BY: 2/3", "\x01PATH: 2/3\r", std::string(13, 'w')};
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 16);
    for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
    const std::string stripped = RemoveKludgesByTheRules(text);
    ASSERT_EQ(door::RemoveKludges(text), stripped) << testing::PrintToString(text);
    // Behind another text in one buffer, as a bundle holds it.
    const std::string before = "head\r\n * Origin: h\r";
    std::string cut = before + stripped;
    door::CutAfterOriginLine(cut, before.size());
    ASSERT_EQ(cut, before + CutByTheRules(stripped)) << testing::PrintToString(stripped);
  }
}

// The one pass in blocks of `width` bytes.
std::string ShapedInBlocksOf(std::size_t width, const std::string& front, std::size_t from, std::string_view text) {
  std::string shaped = front;
  EXPECT_TRUE(door::AppendPacketTextInBlocksOf(width, shaped, from, text)) << width;
  return shaped;
}

TEST(MessageText, PacketTextRunsInTheWidestBlocksOfTheMachine) {
  const std::vector<std::size_t> widths = door::PacketTextWidths();
  ASSERT_FALSE(widths.empty());
  EXPECT_TRUE(std::is_sorted(widths.rbegin(), widths.rend()));
  EXPECT_EQ(widths.back(), 16u);  // every machine has the narrowest
  const std::string text = "\x01PID: x\rHi\r * Origin: o (1:2/3)\rSEEN-BY: 2/3\r";
  std::string shaped = "x";
  door::AppendPacketText(shaped, 1, text);
  EXPECT_EQ(shaped, ShapedInBlocksOf(widths.front(), "x", 1, text));
  EXPECT_EQ(shaped, "xHi\r * Origin: o (1:2/3)");
  std::string untouched = "x";
  EXPECT_FALSE(door::AppendPacketTextInBlocksOf(8, untouched, 1, text));
  EXPECT_EQ(untouched, "x");
}

// The one-pass form gives what the two steps give on the text up to its
// first NUL, behind lines in front of it that may hold origin lines of
// their own, and with more stars than it notes; in blocks of every width.
TEST(MessageText, PacketTextIsBothStepsInOnePass) {
  const std::vector<std::string> pieces = {"\r", "\n", "\x8D", "\x01", std::string(1, '\0'), " * Origin: o",
                                           "\r * Origin: A (1:2/3)", "\r\n * Origin: B", "*", " ", "text",
                                           "SEEN-BY: 2/3", "\x01PATH: 2/3\r", std::string(13, 'w'),
                                           std::string(40, '*'), std::string(70, 'x')};
  const std::vector<std::string> fronts = {"", "\x01MSGID: 1:2/3 ab\r\n", "x\r * Origin: front\r\n",
                                           "\r\n * Origin: front\r\n", "**\r\n"};
  std::mt19937 random(11);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 16);
    for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
    const std::string before = "head\r\n * Origin: h\r";
    const std::string front = fronts[random() % fronts.size()];
    std::string expected = before + front;
    AppendWithoutKludgesAndCut(expected, before.size(), text.substr(0, text.find('\0')));
    std::string shaped = before + front;
    door::AppendPacketText(shaped, before.size(), text);
    ASSERT_EQ(shaped, expected) << testing::PrintToString(front + text);
    for (std::size_t width : door::PacketTextWidths()) {
      ASSERT_EQ(ShapedInBlocksOf(width, before + front, before.size(), text), expected)
          << width << " " << testing::PrintToString(front + text);
    }
  }
}

// Each byte the one pass stops at, at every place of texts around the
// block sizes it reads (past two spans of the widest), in blocks of every
// width, in a buffer of exactly the text's size: a sanitizer build sees
// any read past it. The lines in front lie in a buffer of their own size
// too, with a star at every place.
TEST(MessageText, PacketTextStopsAtEveryPlace) {
  const std::string stops[] = {"\x01K\r", "*", std::string(1, '\0'), "\r * Origin: o\x8D", "\r\n * Origin: p\n",
                               "\x01K\r\n * Origin: q\r"};
  const std::vector<std::size_t> widths = door::PacketTextWidths();
  for (const std::string& stop : stops) {
    for (std::size_t size = stop.size(); size <= 150; ++size) {
      for (std::size_t at = 0; at + stop.size() <= size; ++at) {
        std::string text(size, 'w');
        for (std::size_t i = 0; i < size; i += 9) text[i] = '\r';
        text.replace(at, stop.size(), stop);
        std::unique_ptr<char[]> exact(new char[size]);
        std::memcpy(exact.get(), text.data(), size);
        std::string expected = "x";
        AppendWithoutKludgesAndCut(expected, 1, text.substr(0, text.find('\0')));
        for (std::size_t width : widths) {
          ASSERT_EQ(ShapedInBlocksOf(width, "x", 1, std::string_view(exact.get(), size)), expected)
              << width << " " << testing::PrintToString(text);
        }
      }
    }
  }
}

TEST(MessageText, StarsInFrontAreFoundAtEveryPlace) {
  for (std::size_t size = 1; size <= 150; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      std::string front(size, 'f');
      front[at] = '*';
      if (at >= 3) front.replace(at - 3, 3, "\r\n ");
      const std::string text = " Origin: end\rmore";
      std::string expected = front;
      AppendWithoutKludgesAndCut(expected, 0, text);
      for (std::size_t width : door::PacketTextWidths()) {
        // The front alone in the buffer, so that nothing stands before it.
        std::string shaped;
        shaped.reserve(size);
        shaped = front;
        ASSERT_TRUE(door::AppendPacketTextInBlocksOf(width, shaped, 0, text));
        ASSERT_EQ(shaped, expected) << width << " " << testing::PrintToString(front);
      }
    }
  }
}

// The bits of a word's bytes that the widest search of machines without
// a byte gather of their own makes.
TEST(MessageText, HighBitsOfBytesKeepTheByteOrder) {
  struct Case {
    std::uint64_t bytes;
    std::uint64_t bits;
  };
  const Case cases[] = {
      {0, 0},
      {0xFF, 0x01},
      {0xFF00000000000000ULL, 0x80},
      {0xFFFFFFFFFFFFFFFFULL, 0xFF},
      {0x80007F0080FF0080ULL, 0b10001101},
      {0x7F7F7F7F7F7F7F7FULL, 0},
      {0x00FF00FF00FF00FFULL, 0b01010101},
  };
  for (const Case& c : cases) EXPECT_EQ(door::text_blocks::HighBitsOfBytes(c.bytes), c.bits) << std::hex << c.bytes;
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
