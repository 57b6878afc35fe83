// The scan's table as the caller sees it and the lines the scan and the
// bundle log for each area: rows of counts in their columns, a tag cut to
// the room of its row, the mode of each choice, the row of an area that
// cannot be opened, and log lines of any length.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/console/caller_console.h"
#include "door/log/door_log.h"
#include "door/msgbase/msgbase_context.h"
#include "door/packet/packet_files.h"
#include "door/packet/scan_list.h"
#include "tests/door/packet/packet_fixture.h"
#include "tests/support/msgbase/msg_dir_fixtures.h"

namespace door {
namespace {

// Runs the real scan, relist and bundle over small *.MSG areas and compares the bytes the caller
// receives and the lines the log holds with text spelled out here. A test adds areas, then scans,
// which fills the shared match data and per-area scan state; the bundle and the relisted table
// work from that state, so the scan must come first. Screen output is picked up from a live line
// by its offset and a closing marker line. The log is read back from its file at the end.
constexpr std::uint16_t kEchomail = 0x0010;

// *.MSG areas scanned and bundled for the test caller, with the log on.
class ScanTableTest : public PacketDirTest<::testing::Test> {
 protected:
  ScanTableTest() {
    ResetLogForTests();
    LogSettings log;
    log.path = dir_ / "SCAN.LOG";
    log.style = LogStyle::kDashed;
    ConfigureLog(log);
    MsgBase() = MsgBaseContext{};
    std::filesystem::create_directories(dir_ / "WORK");
  }
  ~ScanTableTest() override {
    MsgBase() = MsgBaseContext{};
    ResetLogForTests();
  }

  // An area of one *.MSG directory whose messages go to `to`, with
  // subjects "Subject 1".. unless given.
  void AddArea(const std::string& name, const std::string& tag, const std::string& dir,
               const std::vector<std::string>& to, std::uint8_t flags = 0,
               const std::vector<std::string>& subjects = {}) {
    // The directory is made even for an empty `to`, so an area without messages still exists on
    // disk unless the test removes it.
    std::filesystem::create_directories(dir_ / dir);
    for (std::size_t i = 0; i < to.size(); ++i) {
      qvtest::StoredMessageFixture m;
      m.to = to[i];
      // A `subjects` list shorter than `to` is allowed: the messages past its end get the numbered
      // default.
      m.subject = i < subjects.size() ? subjects[i] : "Subject " + std::to_string(i + 1);
      m.text = "Text\r\n";
      qvtest::WriteStoredMessage(dir_ / dir, std::to_string(i + 1) + ".MSG", m);
    }
    areas_.Add(name, true, MsgArea(tag, dir + "\\", kEchomail), flags);
  }

  ScanSource Source() {
    ScanSource source;
    source.nodes = &areas_.nodes;
    source.longest_name = 4;
    source.load_area = areas_.Loader();
    // Points at the member, not a copy, so the source has to be used while the fixture lives and
    // after Scan has filled `caller_`.
    source.caller = &caller_;
    return source;
  }

  // Returns just what this scan sent. The offset is taken before the scan, and the marker line
  // printed after it tells when the output has arrived; the marker is part of the returned text.
  std::string Scan() {
    caller_ = MatchCallerFrom(user_, config_, nullptr, nullptr);
    // One blank node per area, matched by index, so areas must all be added before this call.
    state_.nodes.assign(areas_.nodes.size(), PacketScanNode{});
    const std::size_t from = live_.line().Received().size();
    ScanMessageAreas(Source(), state_);
    PrintLine("end of scan");
    live_.line().WaitFor("end of scan", 10000, from);
    return live_.line().Received().substr(from);
  }

  // Takes `state_` and `caller_` as Scan left them. A result of 1 is expected even when one of the
  // areas is missing.
  void Bundle() {
    PacketJob job;
    job.inf.config = &config_;
    job.inf.user = &user_;
    job.work_directory = "WORK\\";
    job.nodes = &areas_.nodes;
    job.load_area = areas_.Loader();
    job.scan = &state_.nodes;
    job.prepared_total = state_.prepared_total;
    job.personal_match = PersonalMatcher(caller_, 0);
    PacketBundler bundler(job);
    EXPECT_EQ(bundler.BundleMessages(), 1);
  }

  std::string Log() {
    // The log is closed before its file is read, so call this after the last step that should log.
    CloseLog();
    return dir_.ReadFile("SCAN.LOG");
  }

  MatchCaller caller_;
  DownloadScanState state_;
};

// The colours of a row's parts as the ANSI caller gets them.
const std::string kNameColor = "\x1b[1;36m";
const std::string kTagColor = "\x1b[1;34m";
const std::string kDotColor = "\x1b[1;33m";
const std::string kModeColor = "\x1b[1;35m";
const std::string kPreparedColor = "\x1b[1;32m";

// A scanned row: the name right-aligned, the tag and its dots, the mode
// written over the last dots, the counts and the prepared count.
std::string Row(const std::string& name, const std::string& tag, std::size_t dots, const std::string& mode,
                const std::string& counts, const std::string& prepared) {
  // Tag and dots fill 20 columns and a space makes 21. Seven backspaces and a six-character mode
  // then leave the last column as it was: a dot after FIDO, the space after a full-width tag,
  // whose last six letters the mode covers.
  return kNameColor + name + "\xAF" + kTagColor + tag + kDotColor + " " + std::string(dots, '.') + kModeColor +
         kModeColor + std::string(7, '\b') + mode + kNameColor + counts + kPreparedColor + prepared + "\r\n";
}

TEST_F(ScanTableTest, RowsAndLogLinesOfEachArea) {
  // Four messages, one addressed to the caller, one with the keyword "modem" and one with the
  // filter word "spam", give the 1 in each of the last three count columns. All four are still
  // prepared.
  AddArea("1", "FIDO", "ECHO", {"All", "Bob Reader", "All", "Cy"}, 0, {"Hello", "Re: modem", "spam offer", "Later"});
  AddArea("LONG", "A_VERY_LONG_TAG_THAT_RUNS_PAST_ITS_ROW", "LONG", {"Bob Reader"}, kNodePersonal);
  AddArea("GONE", "GONE", "NOWHERE", {});
  // Removed after AddArea created it, so the area stays in the list but cannot be opened.
  std::filesystem::remove_all(dir_ / "NOWHERE");
  // A 140-character tag overruns both the row, which keeps 20, and the log line: "Bundled    1
  // messages in area " takes 30 bytes, so 129 of the tag fit into 159 and the area name is lost.
  AddArea("HUGE", std::string(140, 'X'), "HUGE", {"All"});

  const std::string shown = Scan();
  const std::string expected =
      Row("   1", "FIDO", 16, " New  ", "      4      4       1        1        1", "          4") +
      Row("LONG", "A_VERY_LONG_TAG_THAT", 0, " Pers ", "      1      1       0        0        1", "          1") +
      kNameColor + "GONE\xAF" + kTagColor + "GONE" + kDotColor + " ................" + kModeColor + kModeColor +
      "\b\b\b\b\b\b             Area missing or inaccessable at this time.\r\n" +
      Row("HUGE", std::string(20, 'X'), 0, " New  ", "      1      1       0        0        0", "          1") +
      "end of scan\r\n";
  // The whole output is compared, so stray bytes between rows fail too. The missing area's row has
  // six backspaces and no counts, which is why it is not built with Row.
  EXPECT_EQ(shown, expected);

  Bundle();
  const std::string log = Log();
  for (const std::string& line : {
           std::string("Area FIDO................Total=    4 New=    4 Personal=  1\n"),
           std::string("Area A_VERY_LONG_TAG_THATTotal=    1 New=    1 Personal=  1\n"),
           "Area " + std::string(20, 'X') + "Total=    1 New=    1 Personal=  0\n",
           std::string("Total Prepared Messages=6\n"),
           std::string("Bundled    4 messages in area FIDO  [1]\n"),
           std::string("Bundled    1 messages in area A_VERY_LONG_TAG_THAT_RUNS_PAST_ITS_ROW  [LONG]\n"),
           std::string("Bundled    0 messages in area GONE  [GONE]\n"),
           // A line is cut at 159 bytes.
           "Bundled    1 messages in area " + std::string(129, 'X') + "\n",
       }) {
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  }
  // That area does get a "Bundled    0" line, checked above; it is the scan's line that must be
  // absent.
  EXPECT_EQ(log.find("Area GONE"), std::string::npos) << "a missing area logs no counts";
}

TEST_F(ScanTableTest, RelistShowsEachChoiceInItsRow) {
  AddArea("1", "FIDO", "ECHO", {"All", "Bob Reader"});
  AddArea("LONG", "A_VERY_LONG_TAG_THAT_RUNS_PAST_ITS_ROW", "LONG", {"Bob Reader"});
  Scan();
  // Choices are set directly in the scan state, as if the caller had made them. These flags with a
  // count of 2 show as " L   2*", seven characters that fill all the columns the backspaces free,
  // while " None " leaves one dot.
  state_.nodes[0].choice = kChoiceLast | kChoiceNoLastread;
  state_.nodes[0].count = 2;
  state_.nodes[1].choice = kChoiceNone;
  // Taken after the scan, so the scan's own rows cannot satisfy the search below.
  const std::size_t from = live_.line().Received().size();
  RelistScanTable(Source(), state_, {"Bob Reader", "Bobby"}, 24);
  PrintLine("end of list");
  live_.line().WaitFor("end of list", 10000, from);
  const std::string shown = live_.line().Received().substr(from);
  const std::string rows =
      kNameColor + "   1 " + kTagColor + "FIDO" + kDotColor + std::string(18, '.') + kModeColor + std::string(7, '\b') +
      " L   2*" + kNameColor + "      2      2       0        0        1" + kPreparedColor + "          2\r\n" +
      kNameColor + "LONG " + kTagColor + "A_VERY_LONG_TAG_THAT_" + kDotColor + "." + kModeColor + std::string(7, '\b') +
      " None " + kNameColor + "      1      1       0        0        1" + kPreparedColor + "          1\r\n";
  // Searched for rather than compared whole, since the list may print more around the rows; the
  // two rows must still be adjacent and in order.
  EXPECT_NE(shown.find(rows), std::string::npos) << shown;
}

TEST_F(ScanTableTest, NothingIsLoggedWhereTheLogIsOff) {
  LogSettings off;
  off.path = dir_ / "SCAN.LOG";
  off.switches = {false, false, true, true, true, false};  // ':' '+' and '=' off
  // The constructor has already set up a log with other settings, so it is reset before these take
  // over. The path is the same, which lets Log() read it.
  ResetLogForTests();
  ConfigureLog(off);
  AddArea("1", "FIDO", "ECHO", {"All"});
  const std::string shown = Scan();
  EXPECT_NE(shown.find(" New  "), std::string::npos) << shown;
  Bundle();
  const std::string log = Log();
  // This line proves the log file was being written, so the two absences below come from the
  // switches and not from an empty log.
  EXPECT_NE(log.find("Total Prepared Messages=1\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Area FIDO"), std::string::npos) << log;
  EXPECT_EQ(log.find("Bundled"), std::string::npos) << log;
}

}  // namespace
}  // namespace door
