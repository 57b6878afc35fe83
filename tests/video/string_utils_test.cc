/*
 * Checks string helpers that edit the caller's buffer in place and return a pointer into it, or
 * null when the text sought is not found. The helpers are not told the buffer size, so each buffer
 * leaves room for the longest result.
 */
#include "video/string_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace video;

TEST(StringUtilsTest, SearchAndReplace) {
  char text[64] = "xABy";
  EXPECT_EQ(FindString("ab", text), text + 1);
  EXPECT_EQ(FindStringExact("ab", text), nullptr);
  EXPECT_EQ(FindString("", text), text);
  char empty[4] = "";
  EXPECT_EQ(FindString("", empty), nullptr);

  char a[64] = "one two one";
  EXPECT_STREQ(ReplaceAll(a, "one", "1"), "1 two 1");
  char b[64] = "aXaXa";
  EXPECT_STREQ(ReplaceAll(b, "a", ""), "XX");
  char c[64] = "abc";
  EXPECT_EQ(ReplaceAll(c, "z", "y"), nullptr);
  EXPECT_EQ(ReplaceAll(c, "", "y"), nullptr) << "an empty find would never end";
  // The replacement contains the text sought. The search must go on behind what was inserted, so
  // two letters become four and the loop ends.
  char d[64] = "aa";
  EXPECT_STREQ(ReplaceAll(d, "a", "aa"), "aaaa");
  char e[64] = "Hello World";
  EXPECT_STREQ(DeleteString("o w", e), "Hellorld");
  EXPECT_EQ(DeleteString("zz", e), nullptr);
  // Works on the result of the deletion above, since the edits to this buffer add up.
  EXPECT_STREQ(InsertString("XY", e, 2), "HeXYllorld");
  EXPECT_STREQ(ReplaceFirst(e, "l", "L"), "HeXYLlorld");
}

TEST(StringUtilsTest, TrimJustifyPad) {
  struct Case {
    const char* in;
    char* (*op)(char*);
    const char* out;
  };
  // Justifying keeps the length and leaves blank-only text alone.
  const Case cases[] = {
      {"  ab", LeftJustify, "ab  "},
      {"ab  ", RightJustify, "  ab"},
      {" \t ", LeftJustify, " \t "},
      {" \t ", RightJustify, " \t "},
      {" \tab \x01", TrimLeading, "ab \x01"},
      {" ab \x01", TrimTrailing, " ab"},
  };
  for (const Case& c : cases) {
    char buf[32];
    std::strcpy(buf, c.in);
    EXPECT_STREQ(c.op(buf), c.out) << c.in;
  }
  char seven[16] = "abcdefg";
  EXPECT_STREQ(PadToLength(seven, 5), "abcde");
  char two[16] = "ab";
  EXPECT_STREQ(PadToLength(two, 5), "ab   ");
}

}  // namespace
