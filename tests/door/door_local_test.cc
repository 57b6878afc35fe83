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

}  // namespace
