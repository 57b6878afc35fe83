// The real program on a real terminal: the window while sz sends a file,
// the exit code, and the terminal given back.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/proto/proto_fixture.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/term/tmux_session.h"

namespace {

TEST(WindowOnTerminal, ShowsTheTransferAndGivesTheTerminalBack) {
  if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "out");
  std::filesystem::create_directories(dir / "in");
  std::string bytes = qvtest::TestBytes(300000, 31);
  dir.WriteFile("out/MAILPKT.ZIP", bytes);
  qvtest::DoorControl control;
  control.handle = 7;  // the launcher hands the line over as descriptor 7
  control.connect_rate = 33600;
  control.verb = "rz";
  control.user = "Window_Tester";
  control.paths = {"in"};
  qvtest::WriteDoorControlFile(dir.path(), 5, control);
  std::string program = "cd '" + dir.path() + "' && '" + QVPROTO_LAUNCHER + "' 7 '" + dir.path() +
                        "/out' sz -q MAILPKT.ZIP -- '" + QVPROTO_PROGRAM + "' TWCONTROLFILE 5";
  qvtest::TmuxSession tmux(qvtest::CommandBetweenModeSnapshots(dir, program, "qvproto"));
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Transfer Complete", 20000)) << tmux.Capture();
  std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("Quorvane Protocol Module/2 v1.02"), std::string::npos) << screen;
  EXPECT_NE(screen.find("User : Window Tester"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Mode : Receiving Zmodem/32"), std::string::npos) << screen;
  EXPECT_NE(screen.find("File : MAILPKT.ZIP"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Line : 33600 bps"), std::string::npos) << screen;
  EXPECT_NE(screen.find("300000 bytes"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Press ESC to abort"), std::string::npos) << screen;
  ASSERT_TRUE(tmux.WaitFor("shell done", 20000)) << tmux.Capture();
  screen = tmux.Capture();
  EXPECT_NE(screen.find("module=0 peer=0"), std::string::npos) << screen;
  EXPECT_NE(screen.find("qvproto exit=0"), std::string::npos) << screen;
  qvtest::ExpectTerminalGivenBack(tmux, dir);
  EXPECT_TRUE(dir.ReadFile("in/MAILPKT.ZIP") == bytes);
}

}  // namespace
