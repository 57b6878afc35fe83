/*
 * Runs outside programs through RunProgram, mostly small shell scripts written for the test, and
 * judges them by exit code, by the files they leave and by the log. The fixture makes a temporary
 * directory the current one, so scripts are found by bare name, and opens a live caller line that
 * a program can inherit. The log has to be closed before it is read, so a test asks for its text
 * after the last run.
 */
#include "door/runner/program_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "door/comm/input_ring.h"
#include "door/console/caller_console.h"
#include "door/log/door_log.h"
#include "door/state/session_state.h"
#include "platform/os2/clock.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/door/live_comm.h"
#include "tests/support/maximus/maximus_fixtures.h"

namespace door {
namespace {

class RunnerTest : public ::testing::Test {
 protected:
  RunnerTest() : in_dir_(dir_.path()) {
    ResetLogForTests();
    LogSettings s;
    s.path = dir_ / "RUN.LOG";
    s.style = LogStyle::kDashed;
    ConfigureLog(s);
    std::filesystem::create_directories(dir_ / "WORK");
  }
  ~RunnerTest() override { ResetLogForTests(); }

  // The check stands here and not in the constructor because a fatal assertion returns from its
  // function, which a constructor does not allow.
  void SetUp() override { ASSERT_TRUE(live_.opened()); }

  void Script(const std::string& name, const std::string& body) {
    const std::string path = dir_.WriteFile(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
  }
  // Closes the log first, so programs run after this call are not in the returned text.
  std::string Log() {
    CloseLog();
    return dir_.ReadFile("RUN.LOG");
  }

  qvtest::TempDir dir_;
  // Declared after dir_ and so destroyed before it.
  qvtest::ScopedChdir in_dir_;
  qvtest::LiveComm live_;
};

TEST_F(RunnerTest, ZipRunsInItsWorkingDirectoryWithWildcardsExpanded) {
  dir_.WriteFile("WORK/ONE.TXT", "first file");
  dir_.WriteFile("WORK/TWO.TXT", "second file");
  dir_.WriteFile("WORK/SKIP.DAT", "not matched");
  const auto before = std::filesystem::current_path();
  EXPECT_EQ(RunProgram("zip -j PACKET.ZIP *.TXT", "ZIP", "WORK\\"), 0);
  EXPECT_EQ(std::filesystem::current_path(), before) << "the door's directory never changes";
  // A zip archive holds its member names as plain text, so a search of the raw bytes is enough.
  const std::string archive = dir_.ReadFile("WORK/PACKET.ZIP");
  EXPECT_NE(archive.find("ONE.TXT"), std::string::npos);
  EXPECT_NE(archive.find("TWO.TXT"), std::string::npos);
  EXPECT_EQ(archive.find("SKIP.DAT"), std::string::npos);
  const std::string log = Log();
  EXPECT_NE(log.find("~ ") , std::string::npos);
  EXPECT_NE(log.find("Executing 'zip -j PACKET.ZIP *.TXT'\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" Exit Code From ZIP=0\n"), std::string::npos) << log;
}

TEST_F(RunnerTest, TheChildGetsTheLineAndEveryByteOnIt) {
  Script("probe.sh", "echo \"fd $1\" >&$1");
  // The script gets the descriptor's number as an argument and writes to it, which works only if
  // the child inherits the handle under the same number.
  const int fd = Session().comm_handle;
  EXPECT_EQ(RunProgram("probe.sh " + std::to_string(fd), "PROBE", ""), 0);
  EXPECT_NE(live_.line().WaitFor("fd " + std::to_string(fd) + "\n"), std::string::npos);

  // A transfer program reads the line itself: the parked workers take none
  // of what the caller sends while it runs. The caller sends once the
  // program has started, as a caller's transfer program answers one.
  Script("reader.sh", "touch started.txt; read answer; echo \"got $answer\" > got.txt");
  std::thread caller([&] {
    // Waits at most about ten seconds (1000 times 10 ms), so a program that never starts cannot
    // hang the join below.
    for (int i = 0; i < 1000 && !std::filesystem::exists(dir_ / "started.txt"); ++i) os2::DosSleep(10);
    live_.line().Send("every byte\n");
  });
  // The script's read takes its standard input, so the caller's text reaches it only if this call
  // puts the line there.
  EXPECT_EQ(RunProgram("reader.sh", "READER", "", true), 0);
  caller.join();
  EXPECT_EQ(dir_.ReadFile("got.txt"), "got every byte\n");

  // And the door has its line back afterwards.
  live_.line().Send("x");
  // The key comes back in upper case.
  EXPECT_EQ(GetInputKey(), 'X');
}

struct ExitCodeCase {
  const char* command;
  const char* directory;
  int code;
  const char* logged;
};

// A program ended by a signal reports 128 plus the signal's number, so kill -9 gives 137. One that
// could not be started gives -1.
TEST_F(RunnerTest, ExitCodesAreLoggedWithTheDisplayName) {
  Script("fails.sh", "exit 3");
  Script("killed.sh", "kill -9 $$");
  Script("marker.sh", "touch ran.txt");
  dir_.WriteFile("plain.txt", "no program\n");
  // A command stands twice where two log lines are expected of it, since each row checks one text.
  const ExitCodeCase cases[] = {
      {"fails.sh", "", 3, " Exit Code From TEST=3\n"},
      {"killed.sh", "", 137, " Exit Code From TEST=137\n"},
      {"no-such-program", "", -1, " Exit Code From TEST=-1\n"},
      {"no-such-program", "", -1, "Unable to start 'no-such-program': not found\n"},
      {"plain.txt", "", -1, "Unable to start 'plain.txt': not executable\n"},
      {"marker.sh", "MISSING\\", -1, " Exit Code From TEST=-1\n"},
      {"marker.sh", "MISSING\\", -1, "Unable to start 'marker.sh': cannot enter directory MISSING\\\n"},
      {"qvmail2.ovr /s", "", -1, "Executing internal protocol module\n"},
  };
  for (const ExitCodeCase& c : cases) {
    EXPECT_EQ(RunProgram(c.command, "TEST", c.directory), c.code) << c.command;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ran.txt")) << "not started without its directory";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "MISSING/ran.txt"));
  const std::string log = Log();
  for (const ExitCodeCase& c : cases) EXPECT_NE(log.find(c.logged), std::string::npos) << c.command << log;
}

// The limit counts the command itself: 25 words are given, 20 are kept, and the script sees 19
// arguments, w1 to w19.
TEST_F(RunnerTest, WordsPastTheTwentiethAreDroppedAndLogged) {
  Script("count.sh", "echo $# > count.txt");
  std::string command = "count.sh";
  for (int i = 1; i <= 24; ++i) command += " w" + std::to_string(i);
  EXPECT_EQ(RunProgram(command, "COUNT", ""), 0);
  EXPECT_EQ(dir_.ReadFile("count.txt"), "19\n");
  EXPECT_NE(Log().find("Dropped words past the 20th: w20 w21 w22 w23 w24\n"), std::string::npos);
}

// A run of separators counts as one, so no empty words arise, and the list for dropped words may
// be null.
TEST(CommandWordsTest, SplitAtBlanksTabsAndLineEnds) {
  std::vector<std::string> dropped;
  EXPECT_EQ(SplitCommandWords("  zip\t-j  a.zip\r\nb ", &dropped),
            (std::vector<std::string>{"zip", "-j", "a.zip", "b"}));
  EXPECT_TRUE(dropped.empty());
  EXPECT_TRUE(SplitCommandWords(" \t ", nullptr).empty());
}

}  // namespace
}  // namespace door
