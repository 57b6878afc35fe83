/*
 * Runs the commands that move a caller's lastread pointers back, by messages to keep or by days,
 * over all areas at once or area by area. The fixture prepares two message bases with known
 * arrival times under a fixed clock. A test queues the caller's keys, runs a command, and then
 * looks at the lastread files on disk and the text sent. The keys go first because the command
 * runs on the test's own thread and nobody could type during it.
 */
#include "door/settings/lastread_commands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "door/bbs/area_list.h"
#include "door/console/caller_console.h"
#include "door/msgbase/msgbase_context.h"
#include "door/session/message_base_setup.h"
#include "tests/door/settings/settings_fixture.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/msgbase/msg_dir_fixtures.h"
#include "tests/support/squish/squish_fixtures.h"

namespace door {
namespace {

// A fixed present, so that message ages and day cutoffs do not depend on when the tests run.
constexpr std::int64_t kNow = 1750000000;
constexpr std::int64_t kDay = 86400;
constexpr int kSlot = 7;  // the sample caller's lastread slot

// An empty answer gives no number while "0" gives zero, which keeps "no answer" apart from a real
// count. A digit string above the cap becomes the cap, even the last one, which is too large for a
// long.
TEST(ParseCappedCountTest, DigitsOnlyAndCapped) {
  struct Case {
    const char* answer;
    long cap;
    std::optional<long> number;
  };
  const Case cases[] = {
      {"5000", kMaxLastreadDays, 999}, {"999", kMaxLastreadDays, 999}, {"007", kMaxLastreadDays, 7},
      {"0", kMaxLastreadDays, 0},      {"", kMaxLastreadDays, std::nullopt},
      {"12X", kMaxKeepCount, std::nullopt}, {" 5", kMaxKeepCount, std::nullopt},
      {"-1", kMaxKeepCount, std::nullopt},  {"65536", kMaxKeepCount, 65535},
      {"999999", kMaxKeepCount, 65535},      {"99999999999999999999999", kMaxKeepCount, 65535},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseCappedCount(c.answer, c.cap), c.number) << c.answer;
}

// LOCAL (*.MSG) holds five messages and FIDOTECH (Squish) four, arrived
// 2000, 500, 100, 10 (and 1) days ago; INNER's base cannot be opened.
class LastreadTest : public qvtest::SettingsTest {
 protected:
  // INNER's path has to change before Start writes the BBS and builds the area list, and areas can
  // be selected only after Start, when the list has nodes.
  void SetUp() override {
    bbs_.message_areas[3].path = bbs_.Dos("NOWHERE\\INNER");
    MsgBase().now = [] { return kNow; };
    const std::int64_t ages[] = {2000, 500, 100, 10, 1};
    const std::string local = bbs_.Linux("MSG/LOCAL");
    std::filesystem::create_directories(local);
    // Oldest first, so a higher number is a later arrival: 1.MSG is 2000 days old, 5.MSG one day.
    for (int i = 0; i < 5; ++i) {
      qvtest::StoredMessageFixture m;
      m.arrived = qvtest::ArrivalStamp(kNow - ages[i] * kDay);
      m.text = "Message " + std::to_string(i + 1) + "\r";
      qvtest::WriteStoredMessage(local, std::to_string(i + 1) + ".MSG", m);
    }
    qvtest::SquishBaseLayout layout = qvtest::SquishLayoutOfTexts({"one\r", "two\r", "three\r", "four\r"});
    for (int i = 0; i < 4; ++i) layout.frames[i].message.arrived = qvtest::ArrivalStamp(kNow - ages[i] * kDay);
    std::filesystem::create_directories(bbs_.Linux("MSG"));
    qvtest::WriteSquishFiles(bbs_.Linux("MSG/FIDOTECH"), qvtest::BuildSquishBase(layout));
    Start();
    for (AreaNode& node : Areas().nodes()) node.selected = node.name != "NETMAIL";
  }

  // The file is an array indexed by the caller's slot. One too short to hold slot 7 gives
  // 0xFFFFFFFF, which keeps "no entry" apart from a pointer of 0.
  std::uint32_t LocalLastread() {
    const auto entries = qvtest::ParseLastread16(dir_.ReadFile("bbs/MSG/LOCAL/LASTREAD.BBS"));
    return entries.size() > kSlot ? entries[kSlot] : 0xFFFFFFFF;
  }
  std::uint32_t EchoLastread() {
    const auto entries = qvtest::ParseLastread32(dir_.ReadFile("bbs/MSG/FIDOTECH.SQL"));
    return entries.size() > kSlot ? entries[kSlot] : 0xFFFFFFFF;
  }
};

// Keeping two messages puts the pointer two below the top: 5 - 2 = 3 in LOCAL and 4 - 2 = 2 in
// FIDOTECH.
TEST_F(LastreadTest, GlobalKeepCountMovesBothKindsAndSkipsABaseThatDoesNotOpen) {
  // The layer speaks through the console, as the session's start-up sets it.
  InstallMessageBaseContext();
  // Set again after the install, so the fixed clock holds whatever that call put in the context.
  MsgBase().now = [] { return kNow; };
  Type("2X\r2\r");
  ResetLastreadsGlobal(true);
  EXPECT_EQ(LocalLastread(), 3u);
  EXPECT_EQ(EchoLastread(), 2u);
  const std::string sent = Sent();
  EXPECT_NE(sent.find("Download how many messages in each area: 2X\r\nDownload how many"), std::string::npos)
      << "asked again until digits only";
  // The area name is padded to 40 columns (13 + 27). The 11 backspaces match the length of
  // "Scanning...", so the result overwrites that word.
  const std::string row = std::string("Local chatter") + std::string(27, ' ') + " Scanning..." +
                          std::string(11, '\b') + "Lastread now set to msg #3\r\n";
  EXPECT_NE(sent.find(row), std::string::npos) << sent;
  EXPECT_NE(sent.find("Lastread now set to msg #2\r\n"), std::string::npos);
  EXPECT_EQ(sent.find("Members only"), std::string::npos) << "skipped without a word";
  EXPECT_EQ(sent.find("Unable to open"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("Private netmail"), std::string::npos) << "not selected";
}

TEST_F(LastreadTest, GlobalDaysAreCappedAt999) {
  Type("5000\r");
  ResetLastreadsGlobal(false);
  // 999 days back: the 2000-day-old message is the newest before the
  // cutoff in both kinds; 5000 days would have given 0.
  EXPECT_EQ(LocalLastread(), 1u);
  EXPECT_EQ(EchoLastread(), 1u);
}

TEST_F(LastreadTest, AnEmptyAnswerChangesNothing) {
  Type("\r");
  ResetLastreadsGlobal(false);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/bbs/MSG/LOCAL/LASTREAD.BBS"));
  EXPECT_EQ(Sent().find("Scanning"), std::string::npos);
}

// Keeping one of FIDOTECH's four messages gives 4 - 1 = 3.
TEST_F(LastreadTest, PerAreaAsksForEachAreaUntilQuit) {
  // FIDOTECH: yes, keep one message; LOCAL: no; INNER: quit.
  Type("Y1\rNQ");
  ResetLastreadsPerArea(true);
  EXPECT_EQ(EchoLastread(), 3u);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/bbs/MSG/LOCAL/LASTREAD.BBS")) << "LOCAL was answered no";
  const std::string sent = Sent();
  EXPECT_NE(sent.find("Area FIDOTECH .. Technical echo\r\nReset lastreads in this area (y,n,q): \r"
                      "\rScanning...                          \rThis message area contains 4 messages.\r\n"
                      "Download how many messages in this area: 1\r\nScanning...\rLastread set to message #3\r\n\r\n"),
            std::string::npos)
      << sent;
  EXPECT_NE(sent.find("Area LOCAL .. Local chatter\r\nReset lastreads in this area (y,n,q): \r\n"), std::string::npos);
  EXPECT_NE(sent.find("Area INNER .. Members only"), std::string::npos) << "asked, and Q ends the command";
}

// A window of 101 days takes in the messages 100, 10 and 1 days old, so the newest one outside it
// is number 2, at 500 days.
TEST_F(LastreadTest, PerAreaByDaysOnMsgDirectories) {
  Type("NY101\rY");  // FIDOTECH no; LOCAL 101 days; INNER does not open
  ResetLastreadsPerArea(false);
  EXPECT_EQ(LocalLastread(), 2u) << "the 100-day-old message counts as new again";
  EXPECT_EQ(EchoLastread(), 0xFFFFFFFFu);
  const std::string sent = Sent();
  EXPECT_NE(sent.find("Scanning...\rLastread set to message #2\r\n"), std::string::npos) << sent;
  EXPECT_NE(sent.find("Area INNER .. Members only"), std::string::npos);
}

// Only 1.MSG is left, which calls for the singular wording. The count is sent even though the
// empty answer then changes nothing.
TEST_F(LastreadTest, AMessageAreaOfOneMessageSaysSo) {
  std::filesystem::remove(bbs_.Linux("MSG/LOCAL/2.MSG"));
  std::filesystem::remove(bbs_.Linux("MSG/LOCAL/3.MSG"));
  std::filesystem::remove(bbs_.Linux("MSG/LOCAL/4.MSG"));
  std::filesystem::remove(bbs_.Linux("MSG/LOCAL/5.MSG"));
  Type("NY\rQ");  // FIDOTECH no; LOCAL yes with an empty answer
  ResetLastreadsPerArea(true);
  EXPECT_NE(Sent().find("This message area contains 1 message.\r\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/bbs/MSG/LOCAL/LASTREAD.BBS"));
}

// X ends the first run at the main prompt; G then Q ends the second at the question after it. Sent
// returns the output of both runs.
TEST_F(LastreadTest, MenuQuitsOnAnyOtherKey) {
  Type("X");
  ResetLastreadMenu();
  Type("GQ");
  ResetLastreadMenu();
  const std::string sent = Sent();
  EXPECT_NE(sent.find("Reset Lastread Pointers:\r\nG)lobally\r\nI)ndividually\r\nQ)uit\r\n\r\nSelect: "),
            std::string::npos)
      << sent;
  EXPECT_NE(sent.find("\rGlobal change by:  D)ays  M)essages  Q)uit  : Q\r\n"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("Done!"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/bbs/MSG/LOCAL/LASTREAD.BBS"));
}

}  // namespace
}  // namespace door
