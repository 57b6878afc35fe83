/*
 * Checks character classification and case conversion, first with plain ASCII, then with a country
 * case map installed, and last the capitalising of word starts. The map is reached through the
 * global Country, so the test that installs one has to remove it again.
 */
#include "video/char_class.h"

#include <gtest/gtest.h>

#include <cstring>

namespace videotest {
namespace {

using namespace video;

// The cases sit on the range edges: '@', '[' and '`' are direct neighbours of the letters, and 31
// and 127 lie just outside the displayable range. 0xE9 belongs to no class while no case map is
// set.
TEST(CharClassTest, AsciiClassesAndCase) {
  struct Case {
    std::uint8_t c;
    bool alpha, lower, upper, displayable;
    std::uint8_t to_upper, to_lower;
  } cases[] = {
      {'a', true, true, false, true, 'A', 'a'},   {'Z', true, false, true, true, 'Z', 'z'},
      {'1', false, false, false, true, '1', '1'}, {0xE9, false, false, false, false, 0xE9, 0xE9},
      {127, false, false, false, false, 127, 127}, {31, false, false, false, false, 31, 31},
      {' ', false, false, false, true, ' ', ' '},  {'@', false, false, false, true, '@', '@'},
      {'[', false, false, false, true, '[', '['},  {'`', false, false, false, true, '`', '`'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NlsIsAlpha(c.c), c.alpha) << int(c.c);
    EXPECT_EQ(NlsIsLower(c.c), c.lower) << int(c.c);
    EXPECT_EQ(NlsIsUpper(c.c), c.upper) << int(c.c);
    EXPECT_EQ(NlsIsDisplayable(c.c), c.displayable) << int(c.c);
    EXPECT_EQ(NlsToUpper(c.c), c.to_upper) << int(c.c);
    EXPECT_EQ(NlsToLower(c.c), c.to_lower) << int(c.c);
  }
}

TEST(CharClassTest, CountryCaseMapWidensTheClasses) {
  // Upper and lower code in turn, ended by a zero byte.
  static const std::uint8_t pairs[] = {0x90, 0x82, 0};
  Country.case_map = pairs;
  EXPECT_TRUE(NlsIsUpper(0x90));
  EXPECT_TRUE(NlsIsLower(0x82));
  EXPECT_TRUE(NlsIsDisplayable(0x82));
  EXPECT_EQ(NlsToLower(0x90), 0x82);
  EXPECT_EQ(NlsToUpper(0x82), 0x90);
  // Country would otherwise keep the map for later tests; 0x82 then converts to itself again.
  Country.case_map = nullptr;
  EXPECT_EQ(NlsToUpper(0x82), 0x82);
}

TEST(CharClassTest, CapitaliseCharStartsWords) {
  const char text[] = "a we";
  // The arguments are the start of the text, the position and the character to convert. The
  // character before the position decides the case, and the start of the text counts as a word
  // start.
  EXPECT_EQ(CapitaliseChar(text, text + 0, 'w'), 'W');
  EXPECT_EQ(CapitaliseChar(text, text + 2, 'w'), 'W');  // after a blank
  EXPECT_EQ(CapitaliseChar(text, text + 3, 'W'), 'w');  // after "w"
  const char dashed[] = "x-y";
  EXPECT_EQ(CapitaliseChar(dashed, dashed + 2, 'y'), 'Y');
  EXPECT_EQ(std::strlen(kDefaultWordSeparators), 32u);
}

}  // namespace
}  // namespace videotest
