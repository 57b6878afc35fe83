/*
 * Checks the door's log by writing entries and reading the file back as text. A test passes a
 * path, a style and a task number to ConfigureLog, adds lines under one-character marks, closes
 * the log and compares the result with literal text. The log is state of the whole process, so the
 * fixture resets it before and after each test. The clock is set by hand and the zone is UTC,
 * which keeps the expected times fixed.
 */
#include "door/log/door_log.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <thread>
#include <vector>

#include "common/support/file_helpers.h"
#include "common/support/log_hook.h"
#include "platform/os2/clock.h"
#include "tests/support/common/temp_dir.h"

namespace door {
namespace {

// Wednesday, 4 March 2026, 09:05:01 UTC.
constexpr std::int64_t kMorning = 1772615101;

class DoorLogTest : public ::testing::Test {
 protected:
  DoorLogTest() : utc_("TZ", "UTC"), clock_(kMorning), scoped_clock_(clock_) {
    // The C library takes up the TZ value set by utc_ only after tzset, and the expected times are
    // in UTC.
    tzset();
    ResetLogForTests();
  }
  ~DoorLogTest() override { ResetLogForTests(); }

  LogSettings Settings(LogStyle style, int task) {
    LogSettings s;
    s.path = dir_ / "QVMAX.LOG";
    s.style = style;
    s.short_program_id = "Quorvane/Maximus-OS/2 v3.20 ";
    s.task_number = task;
    return s;
  }
  std::string Log() { return dir_.ReadFile("QVMAX.LOG"); }

  qvtest::TempDir dir_;
  qvtest::ScopedEnv utc_;
  // scoped_clock_ is built from clock_, so clock_ has to be declared first.
  os2::ManualClock clock_;
  os2::ScopedClock scoped_clock_;
};

TEST_F(DoorLogTest, FramedStyleWritesBeginEntriesAndEnd) {
  ConfigureLog(Settings(LogStyle::kFramed, 3));
  LogLine("Ada Caller logging in at 9600 bps.", '=');
  LogLine("", '*');
  CloseLog();
  EXPECT_EQ(Log(),
            "~ 04 Mar 09:05:01 QVRN Begin, Quorvane/Maximus-OS/2 v3.20 - Task=3\n"
            "= 04 Mar 09:05:01 QVRN Ada Caller logging in at 9600 bps.\n"
            "* 04 Mar 09:05:01 QVRN ==============================\n"
            "~ 04 Mar 09:05:01 QVRN End, Quorvane/Maximus-OS/2 v3.20 - Task=3\n\n");
}

TEST_F(DoorLogTest, ANewLogStartsWithItsFirstEntryAndALaterSessionAfterABlankLine) {
  for (int session = 0; session < 2; ++session) {
    ConfigureLog(Settings(LogStyle::kDashed, 0));
    LogLine("Adding new user", '=');
    CloseLog();
  }
  // A dashed session has a heading but no closing line. The blank line comes with the second
  // session's first entry, so the file does not end in one.
  const std::string session = "----------  Wed 04 Mar 26, Quorvane/Maximus-OS/2 v3.20 \n=  9:05:01  Adding new user\n";
  EXPECT_EQ(Log(), session + "\n" + session);
}

// The hour's leading zero becomes a blank: "09:05:01" is written as " 9:05:01", which makes two
// blanks after the mark.
TEST_F(DoorLogTest, DashedStyleBlanksTheLeadingZeroOfTheTime) {
  ConfigureLog(Settings(LogStyle::kDashed, 0));
  LogLine("Adding new user", '=');
  LogLine("Same second", '=');
  // 61000 milliseconds are 61 seconds, so 9:05:01 becomes 9:06:02.
  clock_.Advance(61000);
  LogLine("A minute on", '=');
  CloseLog();
  EXPECT_EQ(Log(),
            "----------  Wed 04 Mar 26, Quorvane/Maximus-OS/2 v3.20 \n"
            "=  9:05:01  Adding new user\n"
            "=  9:05:01  Same second\n"
            "=  9:06:02  A minute on\n");
}

TEST_F(DoorLogTest, SwitchedOffMarksAreDroppedButProgramNotesStay) {
  LogSettings s = Settings(LogStyle::kFramed, 0);
  s.switches = {false, false, false, false, false, false};
  ConfigureLog(s);
  for (char mark : kSwitchableLogMarks) {
    EXPECT_FALSE(LogTakes(mark)) << mark;
    LogLine("dropped", mark);
  }
  EXPECT_TRUE(LogTakes('~'));
  // The first entry let through makes the file, and the Begin line goes in ahead of it.
  EXPECT_FALSE(support::PathExists(s.path)) << "nothing let through: no file yet";
  LogLine("Executing 'zip'", '~');
  CloseLog();
  const std::string log = Log();
  EXPECT_EQ(log.find("dropped"), std::string::npos);
  EXPECT_NE(log.find("~ 04 Mar 09:05:01 QVRN Executing 'zip'\n"), std::string::npos);
  EXPECT_NE(log.find("Begin, Quorvane/Maximus-OS/2 v3.20 \n"), std::string::npos) << "task 0: no task part";
}

// An empty path is remembered: a second ConfigureLog with a good path does not turn the log on
// again. Only the fixture's reset lets the next test log.
TEST_F(DoorLogTest, EmptyPathSwitchesTheLogOffForGood) {
  LogSettings s = Settings(LogStyle::kFramed, 1);
  const std::string path = s.path;
  s.path.clear();
  ConfigureLog(s);
  EXPECT_FALSE(LogTakes('!'));
  LogLine("before the path is known", '!');
  s.path = path;
  ConfigureLog(s);
  EXPECT_FALSE(LogTakes('=')) << "off for good";
  LogLine("after", '=');
  CloseLog();
  EXPECT_FALSE(support::PathExists(path));
}

TEST_F(DoorLogTest, SessionWithoutEntriesLeavesNoFile) {
  ConfigureLog(Settings(LogStyle::kFramed, 1));
  EXPECT_TRUE(LogTakes(':')) << "taken, though the file is not made yet";
  CloseLog();
  EXPECT_FALSE(support::PathExists(dir_ / "QVMAX.LOG"));
}

// Each control character becomes one question mark, so "\r\n" gives two, and the printable "[2J"
// after the escape stays.
TEST_F(DoorLogTest, ControlCharactersInTextsCannotBreakLines) {
  ConfigureLog(Settings(LogStyle::kDashed, 0));
  LogLine("Evil\r\nName\x1b[2J\x01", '=');
  CloseLog();
  EXPECT_NE(Log().find("=  9:05:01  Evil??Name?[2J?\n"), std::string::npos);
}

TEST_F(DoorLogTest, EntriesFromManyThreadsLandWhole) {
  ConfigureLog(Settings(LogStyle::kDashed, 0));
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) LogLine("thread " + std::to_string(t) + " entry " + std::to_string(i), ':');
    });
  }
  for (auto& th : threads) th.join();
  CloseLog();
  std::istringstream lines(Log());
  std::string line;
  int entries = 0;
  while (std::getline(lines, line)) {
    // Skips the heading, which starts with dashes. Six threads with 200 entries each must leave
    // 1200 lines, and a torn line would fail the prefix check or the count.
    if (line.empty() || line[0] == '-') continue;
    ASSERT_EQ(line.rfind(":  9:05:01  thread ", 0), 0u) << line;
    ++entries;
  }
  EXPECT_EQ(entries, 1200);
}

TEST_F(DoorLogTest, MultitaskerKindsAndTheSupportHook) {
  ConfigureLog(Settings(LogStyle::kDashed, 0));
  InstallLogHook();
  LogMultitasker(0, 4, 0);
  LogMultitasker(1, 2, 5);
  LogMultitasker(3, 3, 10);
  std::string work = dir_ / "WORK";
  support::DeleteFiles(work, "*.*");
  support::SetLogHook({});
  CloseLog();
  const std::string log = Log();
  EXPECT_NE(log.find("~  9:05:01  Detected DESQview v2.05.\n"), std::string::npos);
  EXPECT_NE(log.find("~  9:05:01  Detected Windows v3.10 in 386 Enhanced Mode.\n"), std::string::npos);
  // The first call, kind 0 with version 4.0, must leave no entry.
  EXPECT_EQ(log.find("v4.00"), std::string::npos);
  EXPECT_NE(log.find("Deleting '" + work + "*.*'"), std::string::npos);
}

}  // namespace
}  // namespace door
