/*
 * Checks the CP437 glyph mapping in both directions and its UTF-8 output. Known bytes are compared
 * with their glyphs, then all 256 are swept for control characters, duplicates and a clean round
 * trip. The encoder is also tried alone, on code points outside the set too.
 */
#include "platform/term/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace term {
namespace {

TEST(Cp437, KnownGlyphs) {
  struct Row {
    std::uint8_t ch;
    const char* utf8;
  };
  const Row rows[] = {
      {0x00, " "},       {0x01, "\u263A"}, {0x0A, "\u25D9"}, {0x1B, "\u2190"},
      {0x1F, "\u25BC"},  {'A', "A"},       {'~', "~"},       {0x7F, "\u2302"},
      {0x80, "\u00C7"},  {0x9E, "\u20A7"}, {0xB0, "\u2591"}, {0xB3, "\u2502"},
      {0xC4, "\u2500"},  {0xC9, "\u2554"}, {0xDA, "\u250C"}, {0xDB, "\u2588"},
      {0xE1, "\u00DF"},  {0xE3, "\u03C0"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
  };
  for (const Row& row : rows) {
    std::string out;
    AppendCp437Utf8(out, row.ch);
    EXPECT_EQ(out, row.utf8) << "byte " << int(row.ch);
  }
}

// No byte may reach the terminal as a control: every glyph is printable,
// and each byte but 0x00 (drawn as a blank) has a glyph of its own.
TEST(Cp437, AllBytesAreDistinctPrintableGlyphs) {
  std::set<char32_t> seen;
  for (int i = 0; i < 256; ++i) {
    const char32_t cp = Cp437ToUnicode(static_cast<std::uint8_t>(i));
    EXPECT_GE(cp, 0x20u) << i;
    EXPECT_NE(cp, 0x7Fu) << i;
    // These are the C1 controls, which a terminal may act on although they lie above ASCII.
    EXPECT_FALSE(cp >= 0x80 && cp <= 0x9F) << i;
    // 0x00 shares its blank with 0x20, so it would count as a duplicate.
    if (i != 0) {
      EXPECT_TRUE(seen.insert(cp).second) << "duplicate glyph for " << i;
      std::uint8_t back = 0;
      ASSERT_TRUE(UnicodeToCp437(cp, &back)) << i;
      EXPECT_EQ(back, i);
    }
    std::string utf8;
    AppendCp437Utf8(utf8, static_cast<std::uint8_t>(i));
    // Where char is signed, UTF-8 bytes from 0x80 up would compare as negative without the cast.
    for (char c : utf8) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << i;
  }
}

TEST(Cp437, Utf8EncodingLengths) {
  const struct {
    char32_t cp;
    // One row for each encoded length, from one byte to four.
    const char* utf8;
  } rows[] = {{0x41, "A"}, {0xE9, "\xC3\xA9"}, {0x2554, "\xE2\x95\x94"}, {0x1F600, "\xF0\x9F\x98\x80"}};
  for (const auto& row : rows) {
    std::string out;
    AppendUtf8(out, row.cp);
    EXPECT_EQ(out, row.utf8);
  }
  std::uint8_t ch = 0;
  EXPECT_FALSE(UnicodeToCp437(0x1F600, &ch));
}

}  // namespace
}  // namespace term
