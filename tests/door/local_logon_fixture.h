// The door logged on locally in tmux for a returning caller, John Smith,
// and waiting at the main menu; skipped where tmux is missing. The test
// target defines QVMAIL2_PATH.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/common/temp_dir.h"
#include "tests/support/door/door_install.h"
#include "tests/support/term/tmux_session.h"

namespace qvtest {

class LocalLogonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxAvailable()) GTEST_SKIP() << "no tmux";
    DoorUserFields user;
    user.login_name = "John Smith";
    install.users = {user};
    install.Write();
    tmux = std::make_unique<TmuxSession>(install.LocalCommand(QVMAIL2_PATH, "-K1"), 80, 25);
    ASSERT_TRUE(tmux->ok());
    ASSERT_TRUE(tmux->WaitFor("Select:")) << tmux->Capture();
  }

  TempDir dir;
  DoorInstall install{dir.path()};
  std::unique_ptr<TmuxSession> tmux;
};

}  // namespace qvtest
