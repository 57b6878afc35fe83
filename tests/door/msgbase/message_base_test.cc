// The descriptor, the dispatch by base kind and the ECHOTOSS.LOG list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/msgbase/echo_toss.h"
#include "door/msgbase/message_base.h"
#include "tests/door/msgbase/msgbase_test_env.h"

namespace {

class MessageBaseTest : public qvtest::MsgBaseTest {};

// Base type 1 selects the directory format, whose path must end in exactly one backslash; types 2
// and 0 both select Squish, whose path is only upper-cased. Attribute 0x10 alone means echomail,
// but 0x18 means netmail, so bit 0x08 takes precedence.
TEST_F(MessageBaseTest, FillAreaDescriptorPicksKindsAndPath) {
  struct Case {
    std::uint16_t base_type;
    std::uint16_t attributes;
    std::string path;
    std::uint8_t base_kind;
    std::uint8_t area_kind;
    std::string expected_path;
  };
  const std::vector<Case> cases = {
      {1, 0x0010, "c:\\max\\msg\\fido", door::kBaseKindMsgDir, door::kAreaKindEchomail, "C:\\MAX\\MSG\\FIDO\\"},
      {1, 0x0018, "c:\\max\\net\\", door::kBaseKindMsgDir, door::kAreaKindNetmail, "C:\\MAX\\NET\\"},
      {2, 0x0000, "c:\\max\\sq\\local", door::kBaseKindSquish, door::kAreaKindLocal, "C:\\MAX\\SQ\\LOCAL"},
      {0, 0x0010, "sq\\echo", door::kBaseKindSquish, door::kAreaKindEchomail, "SQ\\ECHO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    door::AreaSource source;
    source.path = c.path;
    source.tag = "FIDOTECH";
    source.base_type = c.base_type;
    source.attributes = c.attributes;
    source.address = {2, 345, 6, 7};
    door::AreaDescriptor area;
    // Leftovers are planted here to show that a reused descriptor is cleared and does not carry
    // the previous area's text or lastread.
    area.lastread = 99;
    area.text = "stale";
    door::FillAreaDescriptor(source, door::kLastreadSysop, "C:\\ECHOTOSS.LOG", area);
    EXPECT_EQ(area.baseKind, c.base_kind);
    EXPECT_EQ(area.areaKind, c.area_kind);
    EXPECT_EQ(area.path, c.expected_path);
    EXPECT_EQ(area.lastreadKind, door::kLastreadSysop);
    EXPECT_EQ(area.zone, 2);
    EXPECT_EQ(area.net, 345);
    EXPECT_EQ(area.node, 6);
    EXPECT_EQ(area.point, 7);
    EXPECT_EQ(area.tag, "FIDOTECH");
    EXPECT_EQ(area.echoTossPath, "C:\\ECHOTOSS.LOG");
    EXPECT_EQ(area.lastread, 0);
    EXPECT_TRUE(area.text.empty());
    EXPECT_FALSE(area.personalMatch);
  }
}

// Kind 5 has no handler, so each dispatch function must return its own harmless value without
// calling through the null pointer. Most give 0 or false; the two that set the lastread give -1.
TEST_F(MessageBaseTest, UnknownBaseKindGivesTheNeutralResults) {
  door::AreaDescriptor area = Area("ECHO", 1, 0x10);
  area.baseKind = 5;
  // Starting at 7 shows that the count really stores 0 in `highest`.
  std::int32_t highest = 7, number = 0;
  std::int64_t offset = 7;
  door::ScanCounts counts;
  door::FtiRecord fti;
  bool personal = true;
  EXPECT_EQ(door::MessageBaseFor(5), nullptr);
  EXPECT_FALSE(door::BaseOpenArea(area, door::kOpenForRead));
  EXPECT_EQ(door::BaseCountMessages(area, highest), 0);
  EXPECT_EQ(highest, 0);
  EXPECT_EQ(door::BaseScanArea(area, counts), 0);
  EXPECT_EQ(door::BaseReadLastread(area, 1, offset), 0);
  EXPECT_EQ(door::BaseLastreadByDays(area, 1, 3), -1);
  EXPECT_EQ(door::BaseLastreadKeepLast(area, 1, 3), -1);
  std::string text = "kept";
  EXPECT_FALSE(door::BaseReadMessage(1, area, fti, personal, text));
  EXPECT_EQ(text, "kept");
  // A failed read clears the personal flag but leaves the caller's text alone.
  EXPECT_FALSE(personal);
  EXPECT_EQ(door::BaseWriteMessage(area, door::ReplyFields{}, number), 0);
  EXPECT_EQ(output_, "");

  // The same descriptor works once its kind is known, so the results above came from the kind
  // alone.
  area.baseKind = door::kBaseKindMsgDir;
  EXPECT_TRUE(door::BaseOpenArea(area, door::kOpenForRead));
  area.text = "Hi";
  EXPECT_EQ(door::BaseWriteMessage(area, door::ReplyFields{}, number), 1);
  EXPECT_EQ(door::BaseCountMessages(area, highest), 1);
  // One message is counted yet the highest number is 2: the first message written to the empty
  // area does not take number 1.
  EXPECT_EQ(highest, 2);
}

// Tags are compared as whole lines without regard to case, so FIDO and FIDOTECH are different in
// both directions. A last line without its end must be finished before the new tag, or OTHER and
// FIDO would run together. The 44-character tag is cut to 39, the letter A and 38 digits.
TEST_F(MessageBaseTest, EchoTossListTakesEachTagOnce) {
  struct Case {
    const char* name;
    const char* before;  // nullptr: no file
    const char* tag;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"missing file is created", nullptr, "fido", "FIDO\n"},
      {"same tag in another case", "OTHER\nfido\n", "FIDO", "OTHER\nfido\n"},
      {"a longer tag is another tag", "FIDOTECH\n", "fido", "FIDOTECH\nFIDO\n"},
      {"a shorter listed tag is another tag", "FIDO\n", "FIDOTECH", "FIDO\nFIDOTECH\n"},
      {"last line without its end", "OTHER", "FIDO", "OTHER\nFIDO\n"},
      {"lines written elsewhere with CR LF", "FIDO\r\n", "FIDO", "FIDO\r\n"},
      {"cut to 39 characters", nullptr, "A123456789012345678901234567890123456789XYZ",
       "A12345678901234567890123456789012345678\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before != nullptr) {
      dir_.WriteFile("ECHOTOSS.LOG", c.before);
    } else {
      // The cases share one directory, so the list left by the previous case has to be removed. It
      // does no harm if there is none.
      std::remove((dir_ / "ECHOTOSS.LOG").c_str());
    }
    // The M: drive of the DOS path stands for the test's temporary directory.
    door::AddToEchoTossList("M:\\ECHOTOSS.LOG", c.tag);
    EXPECT_EQ(dir_.ReadFile("ECHOTOSS.LOG"), c.after);
  }
  // A list that cannot be opened is passed over.
  door::AddToEchoTossList("M:\\NO\\SUCH\\DIR\\ECHOTOSS.LOG", "FIDO");
}

}  // namespace
