// A local logon on a real terminal: the door's own screen and keyboard.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/door/local_logon_fixture.h"

namespace {

using qvtest::LocalLogonTest;

TEST_F(LocalLogonTest, ReachesTheMainMenuAndTheHangupKeyEndsIt) {
  const std::string screen = tmux->Capture();
  EXPECT_NE(screen.find("Main Menu"), std::string::npos) << screen;
  EXPECT_NE(screen.find("John Smith"), std::string::npos) << "the status bar names the caller";
  EXPECT_NE(screen.find("Local"), std::string::npos) << screen;
  ASSERT_TRUE(tmux->SendKeys({"M-h"}));
  EXPECT_TRUE(tmux->WaitFor("door ended: 0")) << tmux->Capture();
  const std::string log = install.LogText(1);
  EXPECT_NE(log.find("John Smith logging out."), std::string::npos) << log;
}

// The sysop logs on as the last caller, who was on the line at 9600: the
// status bar's last row shows a local session all the same.
TEST(LocalLastCallerTest, TheStatusBarShowsLocalNotTheLastCallersRate) {
  if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "no tmux";
  // In 24 rows, the common terminal default, the bar keeps its two rows at
  // the bottom and the session's window is one row shorter.
  for (int rows : {25, 24}) {
    SCOPED_TRACE(rows);
    qvtest::TempDir dir;
    qvtest::DoorInstall install(dir.path());
    qvtest::DoorUserFields user;
    user.login_name = install.bbs.last_caller.name;
    install.users = {user};
    install.Write();
    qvtest::TmuxSession tmux(install.LocalCommand(QVMAIL2_PATH, "-K"), 80, rows);
    ASSERT_TRUE(tmux.ok());
    ASSERT_TRUE(tmux.WaitFor("Select:")) << tmux.Capture();
    const std::string screen = tmux.Capture();
    const std::size_t at = screen.rfind(user.login_name);
    ASSERT_NE(at, std::string::npos) << screen;
    const std::string bar = screen.substr(at);
    EXPECT_NE(bar.find("Local"), std::string::npos) << screen;
    EXPECT_EQ(bar.find("BPS:"), std::string::npos) << screen;
    const auto row_of_name = std::count(screen.begin(), screen.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    EXPECT_EQ(row_of_name, rows - 1) << "the bar ends on the last row\n" << screen;
    ASSERT_TRUE(tmux.SendKeys({"M-h"}));
    EXPECT_TRUE(tmux.WaitFor("door ended: 0")) << tmux.Capture();
  }
}

}  // namespace

namespace {

// The caller's help files as the build made them, in the door's directory.
void CopyCallerFiles(const qvtest::DoorInstall& install) {
  for (const char* name : {"QVMAIN.HLP", "QVCONFIG.HLP", "QVSHORT.HLP", "QVBUNDLE.HLP"}) {
    std::filesystem::copy_file(std::string(QV_DOOR_FILES_DIR) + "/" + name, install.DoorFile(name),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

TEST_F(LocalLogonTest, HelpKeysShowTheCallersFilesPageByPage) {
  CopyCallerFiles(install);
  // Main menu: the first page stops at its "{PAUSE}", Enter shows the next,
  // and the end waits for Enter.
  ASSERT_TRUE(tmux->SendKeys({"?"}));
  ASSERT_TRUE(tmux->WaitFor("More [Y,n]?")) << tmux->Capture();
  std::string screen = tmux->Capture();
  EXPECT_NE(screen.find("Main Menu Help"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Your first packet"), std::string::npos) << "one page at a time\n" << screen;
  ASSERT_TRUE(tmux->SendKeys({"Enter"}));
  ASSERT_TRUE(tmux->WaitFor("Your first packet")) << tmux->Capture();
  ASSERT_TRUE(tmux->WaitFor("Press ENTER to continue")) << tmux->Capture();
  ASSERT_TRUE(tmux->SendKeys({"Enter"}));
  ASSERT_TRUE(tmux->WaitFor("Select:")) << tmux->Capture();

  // The configuration menu's help, left at its first pause with N.
  ASSERT_TRUE(tmux->SendKeys({"c"}));
  ASSERT_TRUE(tmux->WaitFor("Configuration Menu")) << tmux->Capture();
  ASSERT_TRUE(tmux->SendKeys({"?"}));
  ASSERT_TRUE(tmux->WaitFor("Configuration Menu Help")) << tmux->Capture();
  ASSERT_TRUE(tmux->WaitFor("More [Y,n]?")) << tmux->Capture();
  ASSERT_TRUE(tmux->SendKeys({"n"}));
  // The macro editor's short and detailed command lists.
  ASSERT_TRUE(tmux->WaitFor("Select:")) << tmux->Capture();
  ASSERT_TRUE(tmux->SendKeys({"m"}));
  ASSERT_TRUE(tmux->WaitFor("uit :")) << tmux->Capture();
  ASSERT_TRUE(tmux->SendKeys({"s"}));
  ASSERT_TRUE(tmux->WaitFor("Bundling Commands: Quick List")) << tmux->Capture();
  ASSERT_TRUE(tmux->SendKeys({"Enter"}));
  ASSERT_TRUE(tmux->WaitFor("uit :")) << tmux->Capture();
  ASSERT_TRUE(tmux->SendKeys({"d"}));
  ASSERT_TRUE(tmux->WaitFor("The Bundling Commands")) << tmux->Capture();
  ASSERT_TRUE(tmux->WaitFor("More [Y,n]?")) << tmux->Capture();
  ASSERT_TRUE(tmux->SendKeys({"y"}));
  ASSERT_TRUE(tmux->WaitFor("Choosing the messages of an area")) << tmux->Capture();
  ASSERT_TRUE(tmux->SendKeys({"M-h"}));
  EXPECT_TRUE(tmux->WaitFor("door ended: 0")) << tmux->Capture();
  EXPECT_EQ(install.LogText(1).find(".HLP'.  File Not Found"), std::string::npos) << install.LogText(1);
}

}  // namespace

namespace {

// A row of the captured screen (from 0).
std::string ScreenRow(const std::string& screen, int row) {
  std::size_t at = 0;
  for (int i = 0; i < row && at != std::string::npos; ++i) {
    at = screen.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return {};
  return screen.substr(at, screen.find('\n', at) - at);
}

// A returning caller's installation, not yet started: each test starts the
// door on a terminal its own way.
class LocalTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::DoorUserFields user;
    user.login_name = "John Smith";
    install.users = {user};
    install.Write();
  }

  // The session's end as on a lost carrier: logged, the record written back.
  void ExpectEndedAsLostCarrier() {
    const std::string log = install.LogText(1);
    EXPECT_NE(log.find("LOST CARRIER!"), std::string::npos) << log;
    EXPECT_NE(log.find("John Smith logging out."), std::string::npos) << log;
    EXPECT_NE(log.find("End, "), std::string::npos) << log;
    const auto users = install.Users();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_GT(users[0].last_session, 1700000000) << "the record was written back";
  }

  qvtest::TempDir dir;
  qvtest::DoorInstall install{dir.path()};
};

// The same in tmux.
class LocalDoorTest : public LocalTerminalTest {
 protected:
  void SetUp() override {
    if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "no tmux";
    LocalTerminalTest::SetUp();
  }
};

TEST_F(LocalDoorTest, AFullWidthLineTakesOneRow) {
  // The intro screen, in both forms: a full line, then the next.
  const std::string intro = std::string(80, 'A') + "\r\nNEXT LINE\r\n";
  dir.WriteFile("door/QVINTRO.ANS", intro);
  dir.WriteFile("door/QVINTRO.TXT", intro);
  qvtest::TmuxSession tmux(install.LocalCommand(QVMAIL2_PATH, "-K1"), 80, 25);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Press ENTER")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  std::size_t full = screen.find(std::string(80, 'A'));
  ASSERT_NE(full, std::string::npos) << screen;
  const int row = static_cast<int>(std::count(screen.begin(), screen.begin() + static_cast<long>(full), '\n'));
  EXPECT_EQ(ScreenRow(screen, row + 1).substr(0, 9), "NEXT LINE") << screen;
}

// The door's process, found by the pid file its command wrote.
bool ProcessGone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST_F(LocalDoorTest, KillingTheTerminalEndsTheSessionAsLostCarrier) {
  const std::string pid_file = dir / "door.pid";
  const std::string command = "cd '" + install.door_dir() + "' && echo $$ > '" + pid_file + "' && QV_DRIVE_C='" +
                              install.root + "' exec " + QVMAIL2_PATH + " -K1";
  qvtest::TmuxSession tmux(command, 80, 25);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Select:")) << tmux.Capture();
  const pid_t pid = static_cast<pid_t>(std::stol(dir.ReadFile("door.pid")));
  tmux.Kill();
  bool gone = false;
  for (int i = 0; i < 300 && !(gone = ProcessGone(pid)); ++i) usleep(50 * 1000);
  ASSERT_TRUE(gone) << "the door outlived its terminal";
  ExpectEndedAsLostCarrier();
}

TEST_F(LocalDoorTest, AltDRunsTheSysopsShellAndTheSessionComesBack) {
  const std::string command = "unset COMSPEC; export SHELL=/bin/sh PS1='sysop-shell> '; " +
                              install.LocalCommand(QVMAIL2_PATH, "-K1");
  qvtest::TmuxSession tmux(command, 80, 25);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Select:")) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"M-d"}));
  ASSERT_TRUE(tmux.WaitFor("sysop-shell>")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("Type EXIT to return to The Quorvane Mail System"), std::string::npos);
  // The shell has the terminal in its own modes: what is typed echoes.
  ASSERT_TRUE(tmux.SendText("echo shell-$((6*7))"));
  ASSERT_TRUE(tmux.SendKeys({"Enter"}));
  ASSERT_TRUE(tmux.WaitFor("shell-42")) << tmux.Capture();
  ASSERT_TRUE(tmux.SendText("exit"));
  ASSERT_TRUE(tmux.SendKeys({"Enter"}));
  ASSERT_TRUE(tmux.WaitFor("Sysop returning from the Linux shell...")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("Main Menu"), std::string::npos) << "the session's screen is drawn again\n" << screen;
  EXPECT_NE(screen.find("John Smith"), std::string::npos) << "the status bar is back\n" << screen;
  EXPECT_EQ(screen.find("sysop-shell>"), std::string::npos) << screen;
  // The door reads its keys again, in its own modes.
  ASSERT_TRUE(tmux.SendKeys({"M-h"}));
  EXPECT_TRUE(tmux.WaitFor("door ended: 0")) << tmux.Capture();
  EXPECT_NE(install.LogText(1).find(" Exit Code From Linux shell=0"), std::string::npos) << install.LogText(1);
}

}  // namespace

namespace {

// The door's terminal on a pty that is not its controlling terminal, so
// that closing the far side ends its reads without any hang-up signal.
TEST_F(LocalTerminalTest, ATerminalWhoseReadsEndLosesTheCaller) {
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // a session without a controlling terminal
    ::close(master);    if (::chdir(install.door_dir().c_str()) != 0) ::_exit(126);
    for (int fd : {0, 1, 2}) ::dup2(slave, fd);
    ::execl(QVMAIL2_PATH, QVMAIL2_PATH, "-K1", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(slave);
  std::string screen;
  for (int waited = 0; waited < 20000 && screen.find("Select:") == std::string::npos; waited += 50) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    screen.append(buffer, static_cast<std::size_t>(n));
  }
  ASSERT_NE(screen.find("Select:"), std::string::npos) << screen;
  ::close(master);
  int status = -1;
  for (int waited = 0; waited < 20000 && ::waitpid(pid, &status, WNOHANG) == 0; waited += 50) usleep(50 * 1000);
  if (!WIFEXITED(status)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the door outlived its terminal";
  }
  ExpectEndedAsLostCarrier();
}

}  // namespace
