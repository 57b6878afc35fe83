// The real device in a real terminal: the probe program under tmux.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/common/temp_dir.h"
#include "tests/support/term/tmux_session.h"

namespace {

// Single quotes keep each path one word for the shell. The pid path is the probe's argument, and
// the label matches the "probe exit=" line the tests look for.
std::string ProbeCommand(const qvtest::TempDir& dir) {
  return qvtest::CommandBetweenModeSnapshots(dir, "'" QV_TERM_PROBE "' '" + dir / "pid" + "'", "probe");
}

TEST(TmuxProbe, DrawsGlyphsEchoesKeysAndRestoresTheTerminal) {
  if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  qvtest::TempDir dir;
  qvtest::TmuxSession tmux(ProbeCommand(dir), 80, 25);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("TERM PROBE")) << tmux.Capture();

  const std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("\u2554\u2550\u2550"), std::string::npos) << screen;  // box corner and line
  EXPECT_NE(screen.find("\u263A\u2665\u2591\u2592\u2593\u2588"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\u2190[2J\u2022"), std::string::npos) << screen;  // raw bytes drawn as glyphs
  EXPECT_NE(screen.find("SIZE 80x25"), std::string::npos);
  const std::string coloured = tmux.Capture(true);
  // Attribute 0x1E is colour 14 on colour 1. The PC and ANSI numberings differ, so background 1
  // goes out as 44 and foreground 14 as 93.
  EXPECT_NE(coloured.find("\x1b[93m\x1b[44m\u2554"), std::string::npos);  // yellow on blue
  EXPECT_NE(coloured.find("\x1b[97m\x1b[41m\u263A"), std::string::npos);  // white on red
  EXPECT_EQ(tmux.Format("#{alternate_on}#{mouse_sgr_flag}"), "11");

  // The low byte of a code is the character, or 00 or E0 for keys that have none; the high byte is
  // the scan code.
  const struct {
    std::vector<std::string> keys;
    const char* code;
  } keys[] = {
      {{"Up"}, "48E0"},     {{"C-Left"}, "73E0"}, {{"PPage"}, "49E0"}, {{"NPage"}, "51E0"},
      {{"Home"}, "47E0"},   {{"End"}, "4FE0"},    {{"DC"}, "53E0"},    {{"M-Up"}, "9800"},
      {{"M-a"}, "1E00"},    {{"M-x"}, "2D00"},    {{"F1"}, "3B00"},    {{"F5"}, "3F00"},
      {{"S-F1"}, "5400"},   {{"C-F12"}, "8A00"},  {{"F12"}, "8600"},   {{"BTab"}, "0F00"},
      {{"Escape"}, "011B"}, {{"BSpace"}, "0E08"}, {{"Enter"}, "1C0D"}, {{"Tab"}, "0F09"},
      {{"C-b"}, "3002"},    {{"Z"}, "2C5A"},
  };
  for (const auto& k : keys) {
    ASSERT_TRUE(tmux.SendKeys(k.keys));
    // The codes in the table all differ, so text left by the previous key cannot satisfy this
    // wait, and the probe's history line lacks the KEY prefix.
    EXPECT_TRUE(tmux.WaitFor(std::string("KEY ") + k.code)) << k.keys[0] << "\n" << tmux.Capture();
  }
  ASSERT_TRUE(tmux.SendText("\u00E9"));
  EXPECT_TRUE(tmux.WaitFor("KEY 0082")) << tmux.Capture();
  ASSERT_TRUE(tmux.SendBytes("\x1b[<0;5;3M"));
  // Reports count cells from 1 and the probe prints them from 0, so 5;3 shows as 4 2.
  EXPECT_TRUE(tmux.WaitFor("MOUSE 1 4 2")) << tmux.Capture();
  ASSERT_TRUE(tmux.SendBytes("\x1b[<0;5;3m"));
  EXPECT_TRUE(tmux.WaitFor("MOUSE 0 4 2")) << tmux.Capture();

  ASSERT_TRUE(tmux.SendKeys({"q"}));
  ASSERT_TRUE(tmux.WaitFor("shell done")) << tmux.Capture();
  const std::string after = tmux.Capture();
  // The probe closes the terminal before it prints this, so the line lands on the normal screen,
  // where the frame must be gone.
  EXPECT_NE(after.find("probe done"), std::string::npos) << after;
  EXPECT_NE(after.find("probe exit=0"), std::string::npos) << after;
  EXPECT_EQ(after.find("TERM PROBE"), std::string::npos) << "alternate screen left in place";
  qvtest::ExpectTerminalGivenBack(tmux, dir);
}

TEST(TmuxProbe, SigtermRestoresTheTerminal) {
  if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  qvtest::TempDir dir;
  qvtest::TmuxSession tmux(ProbeCommand(dir), 100, 30);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("SIZE 100x30")) << tmux.Capture();
  // The probe names itself once its whole screen is out, so the signal
  // never lands inside a half-written sequence.
  int pid = 0;
  // While the file is missing pid stays 0 and the loop tries again, pausing 1 ms each time.
  for (int i = 0; i < 10000 && pid <= 0; ++i) {
    std::ifstream(dir / "pid") >> pid;
    if (pid <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A kill with pid 0 would signal the test's own process group, so the test must stop here first.
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // A shell reports death by a signal as 128 plus its number, and SIGTERM is 15.
  ASSERT_TRUE(tmux.WaitFor("probe exit=143")) << tmux.Capture();
  ASSERT_TRUE(tmux.WaitFor("shell done")) << tmux.Capture();
  qvtest::ExpectTerminalGivenBack(tmux, dir);
}

}  // namespace
