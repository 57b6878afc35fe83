// The real program on a real terminal: the window while sz sends a file,
// the exit code, and the terminal given back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/proto/proto_fixture.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/term/tmux_session.h"

namespace {

// The text of one screen row, counted from 0.
std::string Row(const std::string& screen, int row) {
  std::size_t at = 0;
  for (int i = 0; i < row && at != std::string::npos; ++i) at = screen.find('\n', at) + 1;
  return screen.substr(at, screen.find('\n', at) - at);
}

// The door asks for the window's lowest place (top row 8, its key bar on
// row 25); a terminal of 24 rows gets the window one row higher, whole.
TEST(WindowOnTerminal, ShowsTheTransferWholeAndGivesTheTerminalBack) {
  if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  for (int rows : {25, 24}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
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
    qvtest::TmuxSession tmux(qvtest::CommandBetweenModeSnapshots(dir, program, "qvproto"), 80, rows);
    ASSERT_TRUE(tmux.ok());
    ASSERT_TRUE(tmux.WaitFor("Transfer Complete", 20000)) << tmux.Capture();
    std::string screen = tmux.Capture();
    const int top = rows - 18;  // the top border's row, from 0
    EXPECT_NE(Row(screen, top).find("Quorvane Protocol Module/2 v1.02"), std::string::npos) << screen;
    EXPECT_NE(Row(screen, top + 1).find("User : Window Tester"), std::string::npos) << screen;
    EXPECT_NE(Row(screen, top + 2).find("Mode : Receiving Zmodem/32"), std::string::npos) << screen;
    EXPECT_NE(Row(screen, top + 3).find("File : MAILPKT.ZIP"), std::string::npos) << screen;
    EXPECT_NE(Row(screen, top + 6).find("Line : 33600 bps"), std::string::npos) << screen;
    EXPECT_NE(screen.find("300000 bytes"), std::string::npos) << screen;
    EXPECT_NE(Row(screen, top + 14).find("- Transfer Complete"), std::string::npos) << screen;
    EXPECT_NE(Row(screen, top + 15).find(" Quorvane Mail Door  -  built-in transfers  "), std::string::npos) << screen;
    EXPECT_NE(Row(screen, top + 16).find("\u2580\u2580\u2580"), std::string::npos) << "the bottom shadow\n" << screen;
    EXPECT_EQ(Row(screen, rows - 1).find(" Press ESC to abort"), 1u) << "the key bar on the last row\n" << screen;
    EXPECT_EQ(screen.find("OS/2"), std::string::npos) << screen;
    ASSERT_TRUE(tmux.WaitFor("shell done", 20000)) << tmux.Capture();
    screen = tmux.Capture();
    EXPECT_NE(screen.find("module=0 peer=0"), std::string::npos) << screen;
    EXPECT_NE(screen.find("qvproto exit=0"), std::string::npos) << screen;
    qvtest::ExpectTerminalGivenBack(tmux, dir);
    EXPECT_TRUE(dir.ReadFile("in/MAILPKT.ZIP") == bytes);
  }
}

}  // namespace
