// The door run as the BBS runs it, with the test playing the caller.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "common/records/door_config.h"
#include "common/records/door_user.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/door/door_line.h"
#include "tests/support/door/door_install.h"
#include "tests/support/door/door_process.h"
#include "tests/support/maximus/maximus_fixtures.h"

namespace {

using qvtest::DoorLine;
using qvtest::DoorInstall;
using qvtest::DoorProcess;

// Its arrival shows that the door is waiting for a menu key. It is sent again on each return to
// the menu, so a test that waits for it a second time must search from a later position.
constexpr char kMenuPrompt[] = "Select: ";

// Plays the caller against a real door process. The test holds both ends of a line, gives the
// door's end to the process by descriptor number, and reads what the door sends. Afterwards it
// judges the session by exit code, log and user records.
class DoorSessionTest : public ::testing::Test {
 protected:
  DoorSessionTest() : install_(dir_.path()) {}

  // Writes the installation to disk just before the start, so changes to install_ have to be made
  // before this call.
  DoorProcess Start(std::vector<std::string> args) {
    install_.Write();
    args.insert(args.begin(), "-P" + std::to_string(line_.door_fd()));
    return DoorProcess::Spawn(QVMAIL2_PATH, install_.door_dir(), args);
  }

  // Walks a new caller through the greeting to the main menu.
  void PassNewCallerGreeting() {
    // A failed assertion returns from this helper only. The calling test goes on, and its own next
    // wait has to report the trouble.
    ASSERT_NE(line_.WaitFor("Press ENTER to continue..."), std::string::npos) << line_.Received();
    ASSERT_NE(line_.SendUntil("\r", kMenuPrompt), std::string::npos) << line_.Received();
  }

  qvtest::TempDir dir_;
  DoorInstall install_;
  DoorLine line_;
};

TEST_F(DoorSessionTest, NewRemoteCallerReachesTheMenuAndQuitKeepsTheLine) {
  // No user record is set up, so the door treats the BBS's last caller as new and shows the
  // greeting first.
  DoorProcess door = Start({});
  PassNewCallerGreeting();
  ASSERT_NE(line_.SendUntil("q", "Now Returning to "), std::string::npos);
  EXPECT_EQ(door.Wait(), 0) << door.Output();
  EXPECT_FALSE(line_.HungUp()) << "Q hands the caller back to the BBS";
  const std::string log = install_.LogText(1);
  EXPECT_NE(log.find("= "), std::string::npos);
  EXPECT_EQ(log.find("Adding new user"), std::string::npos) << "a new user file is made silently";
  EXPECT_NE(log.find("QVRN John Smith logging in at 9600 bps.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("QVRN John Smith logging out.\n"), std::string::npos) << log;
  const auto users = install_.Users();
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].login_name, "John Smith");
  EXPECT_EQ(users[0].alias, "JS");
}

}  // namespace

namespace {

// A returning caller's record, written before the door starts.
qvtest::DoorUserFields ReturningCaller(const std::string& name) {
  // Both names are the same here. A test adds what else it needs, such as a password, to the copy
  // it gets before the record is written.
  qvtest::DoorUserFields user;
  user.login_name = name;
  user.alias = name;
  return user;
}

// Sessions of a caller who already has a record. The greeting for new callers does not come, so
// tests wait for the menu or the password prompt at once.
class ReturningCallerTest : public DoorSessionTest {
 protected:
  DoorProcess StartReturning(const qvtest::DoorUserFields& user, std::vector<std::string> args = {}) {
    install_.users = {user};
    install_.Write();
    args.insert(args.begin(), "-P" + std::to_string(line_.door_fd()));
    return DoorProcess::Spawn(QVMAIL2_PATH, install_.door_dir(), args);
  }
};

TEST_F(ReturningCallerTest, GoodbyeAsksFirstAndYesDropsTheLine) {
  // The record's name is in capitals while the BBS knows the caller as John Smith. One record at
  // the end shows that the two were matched without regard to case.
  DoorProcess door = StartReturning(ReturningCaller("JOHN SMITH"));
  ASSERT_NE(line_.WaitFor(kMenuPrompt), std::string::npos) << line_.Received();
  // A caller with no area selected: the download stops before any scan.
  std::size_t at = line_.SendUntil("d", "You do not have any message areas selected...");
  ASSERT_NE(at, std::string::npos) << line_.Received();
  line_.Send("\r");
  // The received text keeps growing, so the search starts from the last match. Without that
  // position the first menu prompt, already received, would satisfy the wait at once.
  at = line_.WaitFor(kMenuPrompt, 10000, at);
  ASSERT_NE(at, std::string::npos) << line_.Received();
  at = line_.SendUntil("g", "Are you sure? [y,N] ", at);
  ASSERT_NE(at, std::string::npos);
  line_.Send("\r");  // Enter keeps the caller in the menu, without a word
  at = line_.WaitFor(kMenuPrompt, 10000, at);
  ASSERT_NE(at, std::string::npos) << line_.Received();
  at = line_.SendUntil("g", "Are you sure? [y,N] ", at);
  line_.Send("y");
  ASSERT_NE(line_.WaitFor("Please call again soon!", 10000, at), std::string::npos);
  EXPECT_EQ(door.Wait(), 0) << door.Output();
  EXPECT_TRUE(line_.WaitForHangup(5000)) << "a goodbye drops DTR even though the BBS holds the line";
  const auto users = install_.Users();
  ASSERT_EQ(users.size(), 1u) << "found case-blind, not added";
  EXPECT_GT(users[0].last_session, 0);
  EXPECT_EQ(line_.Received().find("Adding new user"), std::string::npos);
}

// The signal ends the session in good order: the door exits with 0, logs the loss and drops the
// line, although the caller's end is still connected.
TEST_F(ReturningCallerTest, AHangupSignalCountsAsLostCarrier) {
  DoorProcess door = StartReturning(ReturningCaller("John Smith"));
  ASSERT_NE(line_.WaitFor(kMenuPrompt), std::string::npos) << line_.Received();
  door.Signal(SIGHUP);
  EXPECT_EQ(door.Wait(), 0) << door.Output();
  EXPECT_NE(install_.LogText(1).find("QVRN LOST CARRIER!\n"), std::string::npos) << install_.LogText(1);
  EXPECT_TRUE(line_.WaitForHangup(5000)) << "a lost carrier always drops the line";
}

// SIGTERM takes the same orderly way out as a hang-up but under its own text. The caller is still
// there to read it, so it goes to the line as well as to the log, and the record is saved.
TEST_F(ReturningCallerTest, TerminationEndsTheSessionAsTheSystemsEnd) {
  DoorProcess door = StartReturning(ReturningCaller("John Smith"));
  ASSERT_NE(line_.WaitFor(kMenuPrompt), std::string::npos) << line_.Received();
  door.Signal(SIGTERM);
  EXPECT_EQ(door.Wait(), 0) << door.Output();
  const std::string log = install_.LogText(1);
  EXPECT_NE(log.find("QVRN SESSION ENDED BY THE SYSTEM.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("QVRN John Smith logging out.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("QVRN End, "), std::string::npos) << log;
  EXPECT_NE(line_.Received().find("SESSION ENDED BY THE SYSTEM."), std::string::npos) << "the caller is told";
  EXPECT_TRUE(line_.WaitForHangup(5000));
  const auto users = install_.Users();
  ASSERT_EQ(users.size(), 1u);
  EXPECT_GT(users[0].last_session, 1700000000);
}

TEST(PtyLineTest, ASessionOverAPtyReachesTheMenu) {
  qvtest::TempDir dir;
  DoorInstall install(dir.path());
  install.Write();
  // The fixture's line is of the default kind, so this test builds its own installation and line
  // to run the same greeting, menu and quit over a pty.
  DoorLine line(qvtest::DoorLineKind::kPty);
  DoorProcess door = DoorProcess::Spawn(QVMAIL2_PATH, install.door_dir(), {"-P" + std::to_string(line.door_fd())});
  ASSERT_NE(line.WaitFor("Press ENTER to continue..."), std::string::npos) << line.Received();
  ASSERT_NE(line.SendUntil("\r", kMenuPrompt), std::string::npos) << line.Received();
  ASSERT_NE(line.SendUntil("q", "Now Returning to "), std::string::npos);
  EXPECT_EQ(door.Wait(), 0) << door.Output();
}

TEST_F(ReturningCallerTest, LostCarrierEndsTheSessionWithTheRecordSaved) {
  DoorProcess door = StartReturning(ReturningCaller("John Smith"));
  ASSERT_NE(line_.WaitFor(kMenuPrompt), std::string::npos) << line_.Received();
  // The test has its own copy of the door's descriptor. It is closed first, so that the door alone
  // holds that end when the caller's end goes away.
  line_.CloseDoorEnd();
  line_.CloseCallerEnd();
  EXPECT_EQ(door.Wait(), 0) << door.Output();
  // With the caller's end closed there is no line left to watch for a hang-up, so the log and the
  // saved record are the evidence.
  const std::string log = install_.LogText(1);
  EXPECT_NE(log.find("QVRN LOST CARRIER!\n"), std::string::npos) << log;
  EXPECT_NE(log.find("QVRN John Smith logging out.\n"), std::string::npos) << log;
  const auto users = install_.Users();
  ASSERT_EQ(users.size(), 1u);
  EXPECT_GT(users[0].last_session, 0);
}

// A caller who stays on the line but never reads, while the door sends an
// intro far larger than the line holds: the door's write gives up once the
// line has taken nothing for ten seconds, and the session ends as on a
// hang-up (logged, the record saved, the line dropped). The bound is one
// that only a door which waits for ever exceeds.
TEST(StalledCallerTest, ACallerWhoNeverReadsEndsTheSessionAsALostCarrier) {
  for (const auto kind : {qvtest::DoorLineKind::kTcp, qvtest::DoorLineKind::kPty}) {
    SCOPED_TRACE(kind == qvtest::DoorLineKind::kTcp ? "tcp" : "pty");
    qvtest::TempDir dir;
    DoorInstall install(dir.path());
    install.users = {ReturningCaller("John Smith")};
    install.Write();
    const std::string intro(4 * 1024 * 1024, 'x');
    // The intro is written under both names, so the session gets the large text whichever form the
    // door picks for this caller.
    for (const char* name : {"QVINTRO.ANS", "QVINTRO.TXT"}) dir.WriteFile(std::string("door/") + name, intro);
    DoorLine line(kind);
    // Reading stops before the door starts, so nothing drains the line while the intro is being
    // sent.
    line.StopReading();
    const auto start = std::chrono::steady_clock::now();
    DoorProcess door = DoorProcess::Spawn(QVMAIL2_PATH, install.door_dir(), {"-P" + std::to_string(line.door_fd())});
    // The wait is longer than the 45 seconds allowed below. A door that is merely too slow still
    // ends here, and its measured time is printed and then fails the limit.
    EXPECT_EQ(door.Wait(90000), 0) << door.Output();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("a caller who never reads ended the session after %lld ms\n", static_cast<long long>(took.count()));
    EXPECT_LT(took.count(), 45000);
    const std::string log = install.LogText(1);
    EXPECT_NE(log.find("QVRN LOST CARRIER!\n"), std::string::npos) << log;
    EXPECT_NE(log.find("QVRN John Smith logging out.\n"), std::string::npos) << log;
    const auto users = install.Users();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_GT(users[0].last_session, 0);
  }
}

TEST_F(ReturningCallerTest, FivewrongPasswordsEndTheSessionKeepingTheLine) {
  qvtest::DoorUserFields user = ReturningCaller("John Smith");
  user.password = "Sesame";
  // Kind 1 here and kind 3 in the next test both make the door ask for the password at logon.
  user.password_kind = 1;
  DoorProcess door = StartReturning(user);
  std::size_t at = 0;
  for (int i = 0; i < 5; ++i) {
    at = line_.WaitFor("Please Enter Your Password : ", 10000, at);
    ASSERT_NE(at, std::string::npos) << line_.Received();
    // The first four tries (i from 0 to 3) are answered with another chance, and the fifth ends
    // the session. Searching from the last match ties each answer to its own try.
    const char* next = i < 4 ? "Wrong!  Try Again." : "Password Incorrect!  SysOp has been notified!";
    at = line_.SendUntil("wrong\r", next, at);
    ASSERT_NE(at, std::string::npos) << line_.Received();
  }
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_FALSE(line_.HungUp()) << "the caller goes back to the BBS";
  const std::string log = install_.LogText(1);
  EXPECT_EQ(log.find("WRONG"), std::string::npos) << "typed passwords are never logged";
  EXPECT_NE(log.find("attempt 4"), std::string::npos) << log;
}

TEST_F(ReturningCallerTest, RightPasswordOpensTheMenu) {
  qvtest::DoorUserFields user = ReturningCaller("John Smith");
  user.password = "Sesame";
  user.password_kind = 3;
  DoorProcess door = StartReturning(user);
  ASSERT_NE(line_.WaitFor("Please Enter Your Password : "), std::string::npos);
  // The stored password is "Sesame" and the caller types "sesame", so the comparison ignores case.
  // Six letters are echoed as six stars.
  ASSERT_NE(line_.SendUntil("sesame\r", kMenuPrompt), std::string::npos) << line_.Received();
  EXPECT_NE(line_.Received().find("******"), std::string::npos);
  ASSERT_NE(line_.SendUntil("q", "Now Returning to "), std::string::npos);
  EXPECT_EQ(door.Wait(), 0);
}

// One terminal setting and the bytes it must and must not produce. The video mode comes from the
// BBS's record of the last caller, the graphics switch from the door's own user record.
struct GraphicsCase {
  const char* what;
  std::uint8_t video_mode;
  std::uint8_t graphics_off;
  const char* present;
  const char* absent;
};

TEST_F(ReturningCallerTest, ColourBytesFollowTheCallersTerminal) {
  // The AVATAR attribute 0x09 and the ANSI sequence 1;34 both mean bright blue, so the first two
  // rows look for one colour in two codings. The third row has the same video mode as the first,
  // which shows that the user's switch overrides it.
  const GraphicsCase cases[] = {
      {"avatar", 0x02, 0, "\x16\x01\x09", "\033["},
      {"ansi", 0x00, 0, "\033[1;34m", "\x16\x01"},
      {"plain", 0x02, 1, "Main Menu", "\033["},
  };
  for (const GraphicsCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round has its own directory, so a record or log saved by one door does not reach the
    // next.
    qvtest::TempDir dir;
    DoorInstall install(dir.path());
    install.bbs.last_caller.video_mode = c.video_mode;
    qvtest::DoorUserFields user = ReturningCaller("John Smith");
    user.graphics_off = c.graphics_off;
    install.users = {user};
    install.Write();
    DoorLine line;
    DoorProcess door =
        DoorProcess::Spawn(QVMAIL2_PATH, install.door_dir(), {"-P" + std::to_string(line.door_fd())});
    ASSERT_NE(line.WaitFor(kMenuPrompt), std::string::npos) << line.Received();
    ASSERT_NE(line.SendUntil("q", "Now Returning to "), std::string::npos);
    EXPECT_EQ(door.Wait(), 0);
    const std::string sent = line.Received();
    EXPECT_NE(sent.find(c.present), std::string::npos);
    EXPECT_EQ(sent.find(c.absent), std::string::npos);
    if (c.graphics_off) {
      // The table's absent text covers only escape sequences for the plain case, so the byte that
      // starts AVATAR commands is checked separately.
      EXPECT_EQ(sent.find('\x16'), std::string::npos);
    }
  }
}

// A limit that ends the session. The minutes become the BBS's time limit, the options are added to
// the door's configuration, and hung_up is the expected state of the line afterwards.
struct LimitCase {
  const char* what;
  std::uint16_t minutes;
  std::uint32_t options;
  const char* text;
  bool hung_up;
};

TEST_F(ReturningCallerTest, InactivityAndTimeLimitEndTheSessionOnTheInjectedClock) {
  const LimitCase cases[] = {
      {"inactivity drops the line", 60, 0, "INACTIVITY TIMEOUT.", true},
      {"inactivity keeps it with 0x02", 60, records::kOptionKeepLineOnInactivity, "INACTIVITY TIMEOUT.", false},
      // Three minutes: the warning is due at once, the limit comes before
      // the four minutes of inactivity.
      {"time limit drops the line", 3, 0, "TIME LIMIT EXPIRED.", true},
      {"time limit keeps it with 0x04", 3, records::kOptionKeepLineOnTimeLimit, "TIME LIMIT EXPIRED.", false},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::TempDir dir;
    DoorInstall install(dir.path());
    install.bbs.last_caller.time_limit = c.minutes;
    install.config.options |= c.options;
    install.users = {ReturningCaller("John Smith")};
    install.Write();
    DoorLine line;
    // The door runs on a manual clock, so its minutes need not pass in real time. The waits in
    // this test are in real milliseconds.
    DoorProcess door =
        DoorProcess::SpawnWithManualClock(install.door_dir(), {"-P" + std::to_string(line.door_fd())});
    const std::size_t at = line.WaitFor(std::string(c.text) + "\r\n", 30000);
    ASSERT_NE(at, std::string::npos) << line.Received() << install.LogText(1);
    EXPECT_EQ(door.Wait(), 0);
    // Where the line is to be kept, the expected result is false: no hang-up was seen within three
    // seconds after the door had ended.
    EXPECT_EQ(line.WaitForHangup(3000), c.hung_up);
    const std::string sent = line.Received();
    const std::string warning = "You only have 3 minutes remaining!";
    const std::size_t first = sent.find(warning);
    // Only the three-minute rows must show the warning. Searching again from one character past
    // the first match finds a repeat, if there is one.
    if (c.minutes == 3) {
      ASSERT_NE(first, std::string::npos) << sent << install.LogText(1);
      EXPECT_EQ(sent.find(warning, first + 1), std::string::npos) << "the warning is given once";
    }
    EXPECT_NE(install.LogText(1).find(std::string("QVRN ") + c.text), std::string::npos);
    const auto users = install.Users();
    ASSERT_EQ(users.size(), 1u) << install.LogText(1);
    EXPECT_GT(users[0].last_session, 0);
  }
}

TEST(DoorStartTest, StartupFailuresEndWithCodeOneAndTheLogOnlyWhenItIsKnown) {
  qvtest::TempDir dir;
  DoorInstall install(dir.path());
  // The path runs through FILE.TXT, which is written below as an ordinary file, so the directory
  // SUB cannot be made under it.
  install.config.work_directory = "C:\\DOOR\\FILE.TXT\\SUB\\";
  install.Write();
  qvtest::WriteFixtureFile(install.DoorFile("FILE.TXT"), "a file where a directory should be");
  DoorLine line;
  {
    // This case has to come first. It expects an empty log, and the next door writes to that same
    // log.
    DoorProcess door = DoorProcess::Spawn(QVMAIL2_PATH, install.door_dir(),
                                          {"-P" + std::to_string(line.door_fd()), "-Cmissing.prm"});
    EXPECT_EQ(door.Wait(), 1);
    EXPECT_EQ(install.LogText(1), "") << "no log before the paths are known";
  }
  {
    DoorProcess door =
        DoorProcess::Spawn(QVMAIL2_PATH, install.door_dir(), {"-P" + std::to_string(line.door_fd())});
    EXPECT_EQ(door.Wait(), 1);
    EXPECT_NE(install.LogText(1).find("! "), std::string::npos);
    EXPECT_NE(install.LogText(1).find("Can't make directory 'C:\\DOOR\\FILE.TXT\\SUB\\'; aborting."),
              std::string::npos)
        << install.LogText(1);
  }
  {
    // The number has twenty digits and is too large for a 64-bit integer, so the door must refuse
    // it and not start with a wrapped value.
    DoorProcess door = DoorProcess::Spawn(QVMAIL2_PATH, install.door_dir(), {"-K99999999999999999999"});
    EXPECT_EQ(door.Wait(), 1);
  }
  // Both doors started with -P shared this line, so one check at the end covers them.
  EXPECT_EQ(line.Received(), "") << "nothing reaches the caller before the line is open";
}

}  // namespace
