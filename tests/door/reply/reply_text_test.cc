// A caller's reply text as it is stored: line ends, the lines other mail
// programs would act on, and the blank lines before the tear line.
#include "door/reply/reply_text.h"

#include <gtest/gtest.h>

#include <string>

namespace door {
namespace {

struct TextCase {
  const char* name;
  std::string in;
  std::string out;
};

const TextCase kCases[] = {
    {"CrLfAndLoneLfBecomeCr", "one\r\ntwo\nthree\rfour", "one\rtwo\rthree\rfour"},
    {"ReadersClosingBlankLineGoes", "Hello.\r\n \r\n", "Hello."},
    {"TrailingEmptyAndBlankLinesGo", "Hello.\r\n\r\n  \t\r\n\r\n", "Hello."},
    {"BlanksInsideALastLineStay", "Hello.  \r\n", "Hello.  "},
    {"EmptyLinesInsideStay", "a\r\n\r\nb\r\n", "a\r\rb"},
    {"OnlyBlanksLeaveNothing", " \r\n\r\n", ""},
    {"FirstLineAreaIsDisarmed", "AREA:SYSOP_ONLY\r\nHi\r\n", "AREA+SYSOP_ONLY\rHi"},
    {"AreaOnALaterLineStays", "Hi\r\nAREA:ECHO\r\n", "Hi\rAREA:ECHO"},
    {"AreaAfterAKludgeLineIsStillTheFirst", "\x01MSGID: 1:1/1 1\rAREA:X\r", "AREA+X"},
    {"SeenByAnywhereIsDisarmed", "Hi\r\nSEEN-BY: 1/1 2/2\r\nSEEN-BY: 3/3\r\n", "Hi\rSEEN+BY: 1/1 2/2\rSEEN+BY: 3/3"},
    {"ForgedOriginIsDisarmed", "Hi\r\n * Origin: Fake (1:1/1)\r\nMore\r\n", "Hi\r + Origin: Fake (1:1/1)\rMore"},
    {"QuotedLinesAreLeftAlone", " JS> SEEN-BY: 1/1\r JS>  * Origin: x\r JS> AREA:Y\r", " JS> SEEN-BY: 1/1\r JS>  * Origin: x\r JS> AREA:Y"},
    {"KludgeLinesGoAndAnInlineCtrlAIsAnAt", "\x01PATH: 1/1\rmail me\x01" "at home\r", "mail me@at home"},
    {"KludgeAfterLfLineEndGoes", "top\n\x01SEEN-BY: 1/1\nend\n", "top\rend"},
    {"LowerCaseIsNotTheirs", "area:x\r\nseen-by: 1/1\r\n", "area:x\rseen-by: 1/1"},
};

class ReplyTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReplyTextTest, ShapesTheText) {
  std::string text = GetParam().in;
  CleanReplyText(text, true);
  EXPECT_EQ(text, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Table, ReplyTextTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyTextHighBitTest, ABytesThatBecomeLineEndsOrKludgesCannotForgeLines) {
  // 0x8D and 0x81 turn into CR and ^A when bit 7 is cleared; 0x8A into LF.
  std::string text = "ok\x8D\x81" "FLAGS DIR\x8D" "fine\x8A" "SEEN-BY: 1/1";
  CleanReplyText(text, false);
  EXPECT_EQ(text, "ok\rfine\rSEEN+BY: 1/1");
}

}  // namespace
}  // namespace door
