// The sysop's keys on a real terminal: the door logged on locally in tmux,
// its input thread handing Alt-C to the main thread's chat and running the
// time keys itself.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/door/local_logon_fixture.h"

namespace {

using SysopLocalTest = qvtest::LocalLogonTest;

TEST_F(SysopLocalTest, ChatAndTimeKeysAtTheLocalKeyboard) {

  ASSERT_TRUE(tmux->SendKeys({"Up"}));
  EXPECT_TRUE(tmux->WaitFor("Time raised by 1 minute; ")) << tmux->Capture();

  ASSERT_TRUE(tmux->SendKeys({"M-c"}));
  ASSERT_TRUE(tmux->WaitFor("Press ESC to exit:")) << tmux->Capture();
  ASSERT_TRUE(tmux->SendText("hello caller"));
  EXPECT_TRUE(tmux->WaitFor("hello caller")) << tmux->Capture();
  ASSERT_TRUE(tmux->SendKeys({"Escape"}));
  // The session's screen comes back over the chat.
  bool redrawn = false;
  for (int i = 0; i < 100 && !redrawn; ++i) {
    const std::string screen = tmux->Capture();
    redrawn = screen.find("hello caller") == std::string::npos && screen.find("Select:") != std::string::npos;
    if (!redrawn) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(redrawn) << tmux->Capture();

  // The input thread reads again: the main menu takes its keys.
  ASSERT_TRUE(tmux->SendKeys({"M-h"}));
  EXPECT_TRUE(tmux->WaitFor("door ended: 0")) << tmux->Capture();
  EXPECT_NE(install.LogText(1).find("John Smith logging out."), std::string::npos);
}

}  // namespace
