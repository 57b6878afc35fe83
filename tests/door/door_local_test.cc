// A local logon on a real terminal: the door's own screen and keyboard.
#include <gtest/gtest.h>

#include "tests/support/common/temp_dir.h"
#include "tests/support/door/door_install.h"
#include "tests/support/term/tmux_session.h"

namespace {

TEST(LocalLogonTest, ReachesTheMainMenuAndTheHangupKeyEndsIt) {
  if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "no tmux";
  qvtest::TempDir dir;
  qvtest::DoorInstall install(dir.path());
  qvtest::DoorUserFields user;
  user.login_name = "John Smith";
  install.users = {user};
  install.Write();
  qvtest::TmuxSession tmux(install.LocalCommand(QVMAIL2_PATH, "-K1"), 80, 25);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Select:")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("Main Menu"), std::string::npos) << screen;
  EXPECT_NE(screen.find("John Smith"), std::string::npos) << "the status bar names the caller";
  EXPECT_NE(screen.find("Local"), std::string::npos) << screen;
  ASSERT_TRUE(tmux.SendKeys({"M-h"}));
  EXPECT_TRUE(tmux.WaitFor("door ended: 0")) << tmux.Capture();
  const std::string log = install.LogText(1);
  EXPECT_NE(log.find("John Smith logging out."), std::string::npos) << log;
}

}  // namespace
