/*
 * Checks both directions of a caller's line: EncodeCallerText turns CP437 text into the bytes that
 * are sent, and Utf8KeyDecoder turns received bytes back into CP437 keys. The first test joins the
 * two, giving each encoded byte to a fresh decoder. The others take each side alone, the decoder
 * with input that is split, cut short or malformed.
 */
#include "platform/charset/caller_charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/term/cp437.h"

namespace charset {
namespace {

// Bytes go in one at a time and a key is kept only when Feed yields one, so dropped or unfinished
// sequences add nothing. The decoder belongs to the caller, which lets a sequence begun in one
// call finish in the next.
std::string Decoded(Utf8KeyDecoder& decoder, const std::string& received) {
  std::string keys;
  for (char c : received) {
    if (auto key = decoder.Feed(static_cast<std::uint8_t>(c))) keys.push_back(static_cast<char>(*key));
  }
  return keys;
}

TEST(CallerCharset, EveryCp437ByteGoesOutAndComesBack) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(EncodeCallerText(byte, CallerCharset::kCp437), byte) << b;
    const std::string sent = EncodeCallerText(byte, CallerCharset::kUtf8);
    if (b < 0x80) {
      EXPECT_EQ(sent, byte) << "controls and ASCII pass as they are: " << b;
    } else {
      std::string glyph;
      term::AppendCp437Utf8(glyph, static_cast<std::uint8_t>(b));
      EXPECT_EQ(sent, glyph) << b;
      EXPECT_GE(sent.size(), 2u) << b;
    }
    Utf8KeyDecoder decoder;
    EXPECT_EQ(Decoded(decoder, sent), byte) << b;
  }
}

TEST(CallerCharset, TextKeepsItsControlsAndColours) {
  const std::string text = "\x1b[1;36;44m\xc9\xcd\xbb \xfe On\r\n";
  EXPECT_EQ(EncodeCallerText(text, CallerCharset::kUtf8),
            "\x1b[1;36;44m\u2554\u2550\u2557 \u25a0 On\r\n");
}

TEST(CallerCharset, TypedInputTable) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;  // what each read of the line brought
    std::string keys;
  };
  // Some literals are split because a hex escape swallows the hex digits after it, as "\xac" would
  // the "A". Both overlong forms carry the value 0x41, so accepting them would put an A before the
  // F.
  const std::vector<Case> cases = {
      {"ascii", {"Q\r"}, "Q\r"},
      {"two-byte letter", {"\xc3\xa9"}, "\x82"},
      {"split two-byte", {"\xc3", "\xa9"}, "\x82"},
      {"split three-byte", {"\xe2", "\x96", "\xa0X"}, "\xfe" "X"},
      {"no-break space", {"\xc2\xa0"}, "\xff"},
      {"no CP437 form (euro sign)", {"\xe2\x82\xac" "A"}, "A"},
      {"no CP437 form (emoji)", {"\xf0\x9f\x98\x80" "B"}, "B"},
      {"glyph of a control byte", {"\xe2\x98\xba" "\xe2\x8c\x82" "C"}, "C"},
      {"stray continuation", {"\xa9" "D"}, "D"},
      {"cut by ascii", {"\xe2\x96" "E"}, "E"},
      {"cut by a new lead", {"\xe2" "\xc3\xa9"}, "\x82"},
      {"overlong", {"\xc1\x81" "\xe0\x81\x81" "F"}, "F"},
      {"invalid lead bytes", {"\xf8\x88\x80\x80\x80" "\xff" "G"}, "G"},
      {"cursor report", {"\x1b[12;", "40R"}, "\x1b[12;40R"},
  };
  for (const Case& c : cases) {
    Utf8KeyDecoder decoder;
    std::string keys;
    for (const std::string& read : c.reads) keys += Decoded(decoder, read);
    EXPECT_EQ(keys, c.keys) << c.name;
  }
}

}  // namespace
}  // namespace charset
