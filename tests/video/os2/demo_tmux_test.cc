// The demo program in a real terminal: windows, shadows, titles and
// teletype text on the screen, and the terminal given back at the end.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "tests/support/common/temp_dir.h"
#include "tests/support/term/tmux_session.h"

namespace videotest {
namespace {

// The demo between two snapshots of the tty's modes, a shell kept after it.
std::string DemoCommand(const qvtest::TempDir& dir, const std::string& args = "") {
  return qvtest::CommandBetweenModeSnapshots(dir, std::string("'") + QV_VIDEO_DEMO + "' " + args, "demo");
}

// Waits until the shell after the demo has reported and checks the terminal.
void ExpectDemoEnded(qvtest::TmuxSession& tmux, const qvtest::TempDir& dir, const std::string& exit_line) {
  ASSERT_TRUE(tmux.WaitFor("shell done")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find(exit_line), std::string::npos) << tmux.Capture();
  qvtest::ExpectTerminalGivenBack(tmux, dir);
}

// The text of one screen row (rows of the capture end with a newline).
std::string Row(const std::string& screen, int row) {
  std::size_t at = 0;
  for (int i = 0; i < row && at != std::string::npos; ++i) at = screen.find('\n', at) + 1;
  return screen.substr(at, screen.find('\n', at) - at);
}

TEST(VideoDemo, ShowsShadowedWindowsAndRestoresTheTerminal) {
  if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  qvtest::TempDir dir;
  qvtest::TmuxSession tmux(DemoCommand(dir), 80, 25);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Keys: 1 2 arrows q")) << tmux.Capture();
  std::string screen = tmux.Capture();
  EXPECT_NE(Row(screen, 2).find("\u2554\u2550\u2550"), std::string::npos) << screen;
  EXPECT_NE(Row(screen, 2).find(" First "), std::string::npos) << screen;
  EXPECT_NE(Row(screen, 7).find(" Second "), std::string::npos) << screen;
  // The first window scrolled its teletype lines; the second covers its right part.
  EXPECT_NE(Row(screen, 3).find("\u2551Scrolling line 5 "), std::string::npos) << screen;
  EXPECT_NE(Row(screen, 8).find("\u2551Scrolling line 10        \u2551The second"), std::string::npos) << screen;
  EXPECT_EQ(Row(screen, 0).find("\u2592\u2592\u2592"), 0u) << "the backdrop";
  // Shadows: dark grey on black over the backdrop, beside and below the second window.
  const std::string coloured = tmux.Capture(true);
  EXPECT_NE(Row(coloured, 18).find("\x1b[90m\x1b[40m\u2592"), std::string::npos) << Row(coloured, 18);
  EXPECT_EQ(tmux.Format("#{alternate_on}"), "1");

  // The first window comes to the top whole, with its own shadow.
  ASSERT_TRUE(tmux.SendKeys({"1"}));
  ASSERT_TRUE(tmux.WaitFor("KEY 0231")) << tmux.Capture();
  screen = tmux.Capture();
  EXPECT_NE(Row(screen, 8).find("\u2551Scrolling line 10                      \u2551"), std::string::npos) << screen;
  // A grey arrow moves it one column right; the second window shows again where it was.
  ASSERT_TRUE(tmux.SendKeys({"Right"}));
  ASSERT_TRUE(tmux.WaitFor("KEY 4D00")) << tmux.Capture();
  screen = tmux.Capture();
  EXPECT_EQ(Row(screen, 3).find("\u2592\u2592\u2592\u2592\u2592\u2551Scrolling line 5"), 0u) << screen;

  ASSERT_TRUE(tmux.SendKeys({"q"}));
  ExpectDemoEnded(tmux, dir, "demo exit=0");
  const std::string after = tmux.Capture();
  EXPECT_NE(after.find("demo done"), std::string::npos) << after;
  EXPECT_EQ(after.find("Second"), std::string::npos) << "the library's screen is gone";
}

TEST(VideoDemo, SecondStartEndsWithMessageAndExitCode) {
  if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  qvtest::TempDir dir;
  qvtest::TmuxSession tmux(DemoCommand(dir, "--twice"), 80, 25);
  ASSERT_TRUE(tmux.ok());
  ExpectDemoEnded(tmux, dir, "demo exit=1");
  EXPECT_NE(tmux.Capture().find("\nVideo library has already been initialized!\n"), std::string::npos)
      << tmux.Capture();
}

TEST(VideoDemo, ATerminalUnder80By24IsRefusedWithTheSizeNeeded) {
  if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  const struct {
    int columns, rows;
    const char* has;
  } cases[] = {{60, 20, "has 60 columns and 20 rows"}, {80, 23, "has 80 columns and 23 rows"},
               {79, 40, "has 79 columns and 40 rows"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.has);
    qvtest::TempDir dir;
    qvtest::TmuxSession tmux(DemoCommand(dir), c.columns, c.rows);
    ASSERT_TRUE(tmux.ok());
    ExpectDemoEnded(tmux, dir, "demo exit=1");
    const std::string screen = tmux.Capture();
    EXPECT_NE(screen.find("The screens need at least 80 columns and 24 rows."), std::string::npos) << screen;
    EXPECT_NE(screen.find(c.has), std::string::npos) << screen;
  }
}

TEST(VideoDemo, AnEightyByTwentyFourTerminalIsEnough) {
  if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  qvtest::TempDir dir;
  qvtest::TmuxSession tmux(DemoCommand(dir), 80, 24);
  ASSERT_TRUE(tmux.ok());
  EXPECT_TRUE(tmux.WaitFor("Keys: 1 2 arrows q")) << tmux.Capture();
}

TEST(VideoDemo, EndingSignalsGiveTheTerminalBack) {
  if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  const struct {
    int signal;
    const char* exit_line;
  } cases[] = {{SIGTERM, "demo exit=143"}, {SIGHUP, "demo exit=129"}};
  for (const auto& c : cases) {
    qvtest::TempDir dir;
    qvtest::TmuxSession tmux(DemoCommand(dir, "--pid '" + dir / "pid" + "'"), 80, 25);
    ASSERT_TRUE(tmux.ok());
    ASSERT_TRUE(tmux.WaitFor("Keys: 1 2 arrows q")) << tmux.Capture();
    const int pid = std::atoi(dir.ReadFile("pid").c_str());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, c.signal), 0);
    ExpectDemoEnded(tmux, dir, c.exit_line);
  }
}

}  // namespace
}  // namespace videotest
