// The setup program of the build tree's installed layout in a real
// terminal: below 80 x 24 it refuses with the size it needs on standard
// error and exit code 1, leaving the terminal as it found it; at 80 x 24
// it starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/common/temp_dir.h"
#include "tests/support/term/tmux_session.h"

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// qvsetup2 in an empty door directory, standard error on the terminal or
// in the file "err".
std::string SetupCommand(const qvtest::TempDir& dir, bool errors_to_file) {
  std::filesystem::create_directories(dir / "door");
  const std::string program = "cd " + Quoted(dir / "door") + " && " + Quoted(std::string(QV_BUILD_BIN) + "/qvsetup2") +
                              (errors_to_file ? " 2>" + Quoted(dir / "err") : "");
  return qvtest::CommandBetweenModeSnapshots(dir, program, "setup");
}

TEST(SetupTerminalSizeTest, ATerminalUnder80By24IsRefusedWithTheSizeItNeeds) {
  if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  const struct {
    int columns, rows;
    const char* has;
  } cases[] = {{80, 23, "This terminal has 80 columns and 23 rows: make it larger."},
               {79, 24, "This terminal has 79 columns and 24 rows: make it larger."}};
  const std::string needs = "The screens need at least 80 columns and 24 rows.";
  for (const auto& c : cases) {
    for (bool errors_to_file : {false, true}) {
      SCOPED_TRACE(std::string(c.has) + (errors_to_file ? " (standard error to a file)" : ""));
      qvtest::TempDir dir;
      qvtest::TmuxSession tmux(SetupCommand(dir, errors_to_file), c.columns, c.rows);
      ASSERT_TRUE(tmux.ok());
      ASSERT_TRUE(tmux.WaitFor("shell done")) << tmux.Capture();
      const std::string screen = tmux.Capture();
      EXPECT_NE(screen.find("setup exit=1"), std::string::npos) << screen;
      qvtest::ExpectTerminalGivenBack(tmux, dir);
      if (errors_to_file) {
        EXPECT_EQ(dir.ReadFile("err"), needs + "\n" + c.has + "\n");
        EXPECT_EQ(screen.find(needs), std::string::npos) << "only on standard error:\n" << screen;
      } else {
        EXPECT_NE(screen.find(needs + "\n" + c.has), std::string::npos) << screen;
      }
      EXPECT_TRUE(std::filesystem::is_empty(dir / "door")) << "nothing written";
    }
  }
}

TEST(SetupTerminalSizeTest, An80By24TerminalIsEnough) {
  if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  qvtest::TempDir dir;
  qvtest::TmuxSession tmux(SetupCommand(dir, true), 80, 24);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("QVMAIL.PRM was not found in the current directory!")) << tmux.Capture();
  EXPECT_EQ(tmux.Format("#{alternate_on}"), "1");
  ASSERT_TRUE(tmux.SendText("n"));
  ASSERT_TRUE(tmux.WaitFor("shell done")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("setup exit=0"), std::string::npos) << tmux.Capture();
  qvtest::ExpectTerminalGivenBack(tmux, dir);
  EXPECT_EQ(dir.ReadFile("err"), "");
}

}  // namespace
