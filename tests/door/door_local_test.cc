// A local logon on a real terminal: the door's own screen and keyboard.
#include <gtest/gtest.h>

#include <filesystem>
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
