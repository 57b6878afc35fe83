// The picture language: what a picture measures, what each class accepts
// from the keyboard and what the field shows afterwards.
#include "video/field_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/video/form_script.h"
#include "video/char_class.h"
#include "video/field_editor.h"
#include "video/item_action.h"
#include "video/video_error.h"

namespace videotest {
namespace {

using namespace video;


TEST(ParsePicture, MeasuresAndRefuses) {
  struct Case {
    std::string picture;
    int length;
    std::uint8_t kind;
    std::uint8_t decimal;
  };
  const Case cases[] = {
      {"999.99", 6, kKindNumeric, 3},
      {"$99.99", 6, kKindNumeric | kKindCurrency, 3},
      {"$999", 0, 0, kNoDecimal},            // the currency has decimals: where do they go?
      {"99.9.9", 0, 0, kNoDecimal},          // a second decimal position
      {"XXX", 3, 0, kNoDecimal},
      {"X X\nX", 3, 0, kNoDecimal},          // blanks and new lines are layout only
      {"'(' ### ')'", 3, 0, kNoDecimal},     // literals take no position
      {"!C!##'-'##", 5, 0, kNoDecimal},      // ... unless literal copy is on
      {"!C!##!C!'-'##", 4, 0, kNoDecimal},   // control letters toggle
      {"<abc>[xy]", 2, 0, kNoDecimal},       // a set is one position
      {"!AX!XX", 2, 0, kNoDecimal},          // an attribute control takes the next character
      {"!A!XX", 0, 0, kNoDecimal},           // ... even the closing mark
      {"!+-U!X", 1, 0, kNoDecimal},
      {std::string(255, 'X'), 255, 0, kNoDecimal},
      {std::string(256, 'X'), 0, 0, kNoDecimal},
      {"", 0, 0, kNoDecimal},
      {"!U!", 0, 0, kNoDecimal},             // no position at all
      {"'ab", 0, 0, kNoDecimal},             // unclosed quote
      {"X\"ab", 0, 0, kNoDecimal},
      {"<ab", 0, 0, kNoDecimal},             // unclosed set
      {"[ab", 0, 0, kNoDecimal},
      {"!U", 0, 0, kNoDecimal},              // unclosed control group
      {"!Q!X", 0, 0, kNoDecimal},            // a control letter outside the list
      {"!A", 0, 0, kNoDecimal},
      {"XZ", 0, 0, kNoDecimal},              // a character outside the language
  };
  for (const Case& c : cases) {
    PictureInfo info = ParsePicture(c.picture.c_str());
    EXPECT_EQ(info.length, c.length) << c.picture;
    if (c.length == 0) continue;
    EXPECT_EQ(info.kind, c.kind) << c.picture;
    EXPECT_EQ(info.decimal, c.decimal) << c.picture;
  }
}

TEST(ParsePicture, CurrencyWithoutDecimalsNeedsNoDecimalPosition) {
  CountryInfo saved = Country;
  Country.decimal_digits = 0;
  EXPECT_EQ(ParsePicture("$999").length, 4);
  Country = saved;
}

TEST(ParsePicture, InitialControlsFollowEsc) {
  EscEnabled = 1;
  EXPECT_EQ(ParsePicture("X").controls, kCtlMayLeave | kCtlEscLeaves);
  EscEnabled = 0;
  EXPECT_EQ(ParsePicture("X").controls, kCtlMayLeave);
  EscEnabled = 1;
}

class PictureClassTest : public FormTest {};

TEST_F(PictureClassTest, EachClassAcceptsAndShows) {
  struct Case {
    const char* picture;
    const char* typed;
    const char* text;   // copied back, trailing blanks cut
    const char* shown;  // the field on screen after the form ended
  };
  const Case cases[] = {
      {"####", "1a2.", "12", "12  "},
      {"%%%%", "1 2x", "1 2", "1 2 "},
      {"****", "a~\x7f" "b", "a~b", "a~b "},
      {"???", "\x01" "a", "\x01" "a", "\x01" "a "},
      {"AAAA", "a1 B", "a B", "a B "},
      {"LLL", "aBC", "abc", "abc"},
      {"UUU", "aBc", "ABC", "ABC"},
      {"MMMMMMMMMMM", "hELLO wORLD", "Hello World", "Hello World"},
      {"PPPP", "a1!b", "a1b", "    "},
      {"XXXX", "a1!b", "a1b", "a1b "},
      {"DDDDDDDD", "12/3-4x.", "12/3-4", "12/3-4  "},
      {"FFFFFFF", "a*b;c?.", "abc.", "abc.   "},
      {"FFFFFFFFFF", "/srv/a|b\\c", "/srv/ab\\c", "/srv/ab\\c "},
      {"WWWWW", "a*?;b", "a*?b", "a*?b "},
      {"HHHH", "0fGA", "0fA", "0fA "},
      {"TTTTTT", "(1)-x#", "(1)-#", "(1)-# "},
      {"YYYY", "ynxY", "ynY", "ynY "},
      {"<abc><abc><abc>", "dabc", "abc", "abc"},
      {"!U!<AB><AB>", "ab", "AB", "AB"},
      {"[xyz][xyz][xyz]", "xabc", "abc", "abc"},
      {"'(' ### ')'", "123", "123", "(123)"},
      {"!C!##'-'##", "1234", "12-34", "12-34"},
      {"!L!XXX", "ABC", "abc", "abc"},
      {"!M!XXXXX", "ab cd", "Ab Cd", "Ab Cd"},
      {"!P!XXX", "abc", "abc", "   "},
  };
  for (const Case& c : cases) {
    char buffer[32] = "";
    script().Reset();
    script().Type(c.typed).Keys({kKeyCtrlEnter});
    Begin(1);
    ASSERT_EQ(AddFormField(0, 0, buffer, c.picture, kTrim, 5, kLoadEmpty, nullptr, 0), 0) << c.picture;
    EXPECT_EQ(RunForm(0), 5) << c.picture;
    EXPECT_STREQ(buffer, c.text) << c.picture;
    EXPECT_EQ(Shown(0, 0, static_cast<int>(std::strlen(c.shown))), c.shown) << c.picture;
  }
}

TEST_F(PictureClassTest, NewLineContinuesUnderTheFirstColumn) {
  char buffer[8] = "";
  script().Type("abcd").Keys({kKeyCtrlEnter});
  Begin(1);
  ASSERT_EQ(AddFormField(1, 4, buffer, "XX\nXX", 0, 1, kLoadEmpty, nullptr, 0), 0);
  EXPECT_EQ(RunForm(0), 1);
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(Shown(1, 4, 2), "ab");
  EXPECT_EQ(Shown(2, 4, 2), "cd");
}

TEST_F(PictureClassTest, AttributeControlsActWhileDrawing) {
  char buffer[8] = "abc";
  script().Keys({kKeyCtrlEnter});
  Begin(1);
  ASSERT_EQ(AddFormField(0, 0, buffer, "X!+!X!A\x4E!X", 0, 1, kLoadText, nullptr, 0), 0);
  EXPECT_EQ(RunForm(0), 1);
  EXPECT_EQ(rec().Attr(kTop, kLeft), 0x17);
  EXPECT_EQ(rec().Attr(kTop, kLeft + 1), 0x18);
  EXPECT_EQ(rec().Attr(kTop, kLeft + 2), 0x4E);
}

}  // namespace
}  // namespace videotest
