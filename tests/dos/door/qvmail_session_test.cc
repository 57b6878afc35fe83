// QVMAIL run as the BBS runs it, over a socketpair, the test playing the
// caller.
#include "tests/support/common/temp_dir.h"
#include "tests/support/door/door_install.h"
#include "tests/support/door/door_line.h"
#include "tests/support/door/door_process.h"

#include <gtest/gtest.h>

namespace {

using qvtest::DoorInstall;
using qvtest::DoorLine;
using qvtest::DoorProcess;

class QvmailSessionTest : public ::testing::Test {
 protected:
  QvmailSessionTest() : install_(dir_.path()) {}

  DoorProcess Start(const std::string& port) {
    qvtest::DoorUserFields user;
    user.login_name = "John Smith";
    user.alias = "John Smith";
    install_.users = {user};
    install_.Write();
    // The DOS edition's protocol module.
    dir_.WriteFile("door/QVMAIL.OVR", "");
    return DoorProcess::Spawn(QVMAIL_PATH, install_.door_dir(), {"-P" + port});
  }

  // The order of the members matters: install_ is built from dir_.path(), so dir_ must be
  // declared, and thus constructed, before it. Destruction runs the other way, and the directory
  // outlives the install.
  qvtest::TempDir dir_;
  DoorInstall install_;
  DoorLine line_;
};

TEST_F(QvmailSessionTest, ACallerReachesTheMainMenuAndSaysGoodbye) {
  // The door's end of the socketpair is passed by its descriptor number, which takes the place of
  // the port number after -P.
  DoorProcess door = Start(std::to_string(line_.door_fd()));
  ASSERT_NE(line_.WaitFor("Select: "), std::string::npos) << line_.Received() << door.Output();
  const std::size_t at = line_.SendUntil("g", "Are you sure? [y,N] ");
  ASSERT_NE(at, std::string::npos) << line_.Received();
  line_.Send("y");
  // `at` is where the question was found. Searching from there keeps earlier output from
  // satisfying the wait for the farewell.
  ASSERT_NE(line_.WaitFor("Please call again soon!", 10000, at), std::string::npos) << line_.Received();
  EXPECT_EQ(door.Wait(), 0) << door.Output();
  EXPECT_TRUE(line_.WaitForHangup(5000)) << "a goodbye drops DTR";
  const std::string log = install_.LogText(1);
  EXPECT_NE(log.find("QVRN Begin, Quorvane/Maximus v3.20 "), std::string::npos) << log;
  EXPECT_NE(log.find("QVRN John Smith logging out.\n"), std::string::npos) << log;
}

TEST_F(QvmailSessionTest, NoLineBehindThePortIsNoFossilAndExitCodeOne) {
  // 250 stands for a port with no open descriptor behind it. The door must then stop by itself
  // with code 1, before any session that could log out.
  DoorProcess door = Start("250");
  EXPECT_EQ(door.Wait(), 1) << door.Output();
  EXPECT_EQ(install_.LogText(1).find("logging out"), std::string::npos) << "the line never opened";
}

}  // namespace
