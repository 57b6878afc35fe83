// A local logon on a real terminal: the door's own screen and keyboard.
#include <gtest/gtest.h>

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
  qvtest::TempDir dir;
  qvtest::DoorInstall install(dir.path());
  qvtest::DoorUserFields user;
  user.login_name = install.bbs.last_caller.name;
  install.users = {user};
  install.Write();
  qvtest::TmuxSession tmux(install.LocalCommand(QVMAIL2_PATH, "-K"), 80, 25);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Select:")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  const std::string bar = screen.substr(screen.rfind(user.login_name));
  EXPECT_NE(bar.find("Local"), std::string::npos) << screen;
  EXPECT_EQ(bar.find("BPS:"), std::string::npos) << screen;
  ASSERT_TRUE(tmux.SendKeys({"M-h"}));
  EXPECT_TRUE(tmux.WaitFor("door ended: 0")) << tmux.Capture();
}

}  // namespace
