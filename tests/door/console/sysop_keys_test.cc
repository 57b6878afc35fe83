// Each sysop key's effect on the session and the local screen.
#include "door/console/sysop_keys.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "door/comm/door_threads.h"
#include "door/comm/os2_comm.h"
#include "door/console/caller_console.h"
#include "door/console/local_screen.h"
#include "door/console/status_bar.h"
#include "door/runner/program_runner.h"
#include "door/state/session_state.h"
#include "platform/os2/event_sem.h"
#include "tests/door/console/console_bench.h"

namespace door {
namespace {

// The tests call HandleSysopKey directly and read the result from the recorded terminal, where
// displayed rows count from 0. Cursor positions count from 1, so the cursor set at (5, 10) is
// displayed row 4, column 9.
class SysopKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Session().caller_alias = "Ada";
    Session().caller_city = "Lisbon, PT";
    Session().session_end.store(os2::NowSeconds() + 3600);
    DrawStatusBar();
    // Cursor and colour are set after the status bar is drawn, so these exact values are what
    // ExpectSessionWindowBack must find again after a key.
    Local().SetCursor(5, 10);
    Local().SetAttribute(0x0A);
  }
  std::string KeyRow() { return device_.DisplayedRow(23); }
  // A wait that returns at once; any result but a timeout counts as posted, an error code
  // included.
  bool ExitPosted() {
    return os2::DosWaitEventSem(Semaphores().exit, os2::kSemImmediateReturn) != os2::kErrorTimeout;
  }
  // The key's words stay on their row; the session's window, cursor and
  // colour are as they were.
  void ExpectSessionWindowBack() {
    int row = 0;
    int column = 0;
    Local().GetCursor(row, column);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(column, 10);
    EXPECT_EQ(Local().Attribute(), 0x0A);
    std::string lines;
    // From displayed row 4, 18 line feeds reach row 22 and the other 3 must scroll the window. If
    // the window still took in the key's row, Z would land below row 22.
    for (int i = 0; i < 21; ++i) lines += "\r\n";
    Local().Write(lines + "Z");
    EXPECT_EQ(device_.DisplayedRow(22).substr(0, 1), "Z") << "output scrolls above the key's row";
  }

  qvtest::ConsoleBench bench_;
  // Must stay declared after bench_, whose UseTerminalScreen makes the screen this refers to.
  term::RecordingTerminal& device_ = bench_.UseTerminalScreen();
};

TEST_F(SysopKeysTest, TimeKeysMoveTheSessionEndAndSayWhatIsLeft) {
  struct Case {
    int scan;
    int seconds;
    std::string shown;
  };
  // The minutes shown count the one under way: 3600 + 60 seconds is 3660 / 60 + 1 = 62, and 3600 -
  // 600 gives 3000 / 60 + 1 = 51.
  const Case cases[] = {
      {kScanUp, 60, "Time raised by 1 minute; 62 remaining."},
      {kScanRight, 60, "Time raised by 1 minute; 62 remaining."},
      {kScanPgUp, 600, "Time raised by 10 minutes; 71 remaining."},
      {kScanLeft, -60, "Time lowered by 1 minute; 60 remaining."},
      {kScanDown, -60, "Time lowered by 1 minute; 60 remaining."},
      {kScanPgDn, -600, "Time lowered by 10 minutes; 51 remaining."},
  };
  for (const Case& c : cases) {
    const std::int64_t now = os2::NowSeconds();
    Session().session_end.store(now + 3600);
    // Cleared so that finding the current time here afterwards proves the key itself set it.
    Session().last_status_refresh.store(0);
    HandleSysopKey(c.scan);
    EXPECT_EQ(Session().session_end.load(), now + 3600 + c.seconds) << c.scan;
    EXPECT_EQ(KeyRow().substr(0, c.shown.size()), c.shown) << c.scan;
    EXPECT_EQ(Session().last_status_refresh.load(), now) << "the words stay until the next refresh";
    EXPECT_EQ(device_.displayed().At(23, 0).attr, 9);
  }
  EXPECT_EQ(bench_.CallerSaw(), "") << "the sysop's keys are the sysop's";
  ExpectSessionWindowBack();
}

TEST_F(SysopKeysTest, PageDownWithFiveMinutesLeftRunsOutTheTime) {
  const std::int64_t now = os2::NowSeconds();
  Session().session_end.store(now + 300);
  HandleSysopKey(kScanPgDn);
  EXPECT_EQ(Session().session_end.load(), now - 300);
  // 300 - 600 leaves -300 seconds, and -300 / 60 + 1 is -4; the count is not held at zero.
  EXPECT_EQ(KeyRow().substr(0, 41), "Time lowered by 10 minutes; -4 remaining.");
  // The last activity is given as now, so the inactivity limit, which is checked first, cannot
  // hide the time limit.
  EXPECT_EQ(CheckSessionLimits(now, now, Session().session_end.load()), SessionLimit::kTimeLimit);
}

TEST_F(SysopKeysTest, CallerInformationAndHelp) {
  HandleSysopKey(kScanAltN);
  EXPECT_EQ(KeyRow().substr(0, 24), " Ada, from Lisbon, PT   ");
  EXPECT_EQ(device_.displayed().At(23, 1).attr, kStatusAttribute);
  // The caller's text is 21 characters long, so column 30 lies beyond it and must not take the
  // bar's colour.
  EXPECT_EQ(device_.displayed().At(23, 30).attr, 0x07);

  // Both scan codes must bring up the same help, which fills the key's row and the status bar's
  // row below it.
  for (int scan : {kScanHome, 0x3B}) {
    HandleSysopKey(scan);
    EXPECT_EQ(KeyRow(), " \x18,\x1A)Raise time by 1 minute      ALT-D)Shell      PgUp)Raise time by 10 minutes ");
    EXPECT_EQ(device_.DisplayedRow(24),
              " \x19,\x1B)Lower time by 1 minute      ALT-H)Hangup     PgDn)Lower time by 10 minutes ");
    EXPECT_EQ(device_.displayed().At(24, 79).attr, kStatusAttribute);
  }
  ExpectSessionWindowBack();
}

TEST_F(SysopKeysTest, HangupDropsTheLineLocallyAndEndsTheSession) {
  const std::uint64_t before = bench_.clock().TickMs();
  HandleSysopKey(kScanAltH);
  EXPECT_EQ(Session().keep_dtr.load(), 0);
  EXPECT_EQ(Session().exit_reason.load(), kExitNormal);
  EXPECT_TRUE(ExitPosted());
  EXPECT_EQ(KeyRow().substr(0, 38), "Activating HANGUP sequence . . . POOF!");
  // Three pauses of 700 ms and one of 1000 make 3100 ms on the bench's clock.
  EXPECT_EQ(bench_.clock().TickMs() - before, 3u * 700 + 1000);
  EXPECT_EQ(bench_.CallerSaw(), "");
}

TEST_F(SysopKeysTest, ShellRunsTheCommandProcessorAndGivesTheScreenBack) {
  SysopShell shell = kOs2Shell;
  // Only the run step is replaced; the texts and the choice of command stay those of kOs2Shell.
  shell.run = [](const std::string& command, const std::string& name) { return RunProgram(command, name, ""); };
  SetSysopShell(shell);
  ShowLocal(0x1E, "before the shell");
  const std::string out = bench_.dir() / "shell.out";
  // The script writes its own arguments to shell.out, so a lone newline there means it was started
  // with none.
  const std::string script = bench_.dir().WriteFile("shell.sh", "#!/bin/sh\necho \"$@\" > '" + out + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const std::string row4 = device_.DisplayedRow(4);
  {
    qvtest::ScopedEnv comspec("COMSPEC", script.c_str());
    HandleSysopKey(kScanAltD);
  }
  EXPECT_EQ(bench_.dir().ReadFile("shell.out"), "\n") << "the shell gets no DOS switch";
  EXPECT_EQ(device_.DisplayedRow(4).substr(0, 25), row4.substr(0, 25)) << "the session's screen is back";
  // The 16 characters shown before the shell began at column 9, so the cursor was left at column
  // 25 and the return message starts there.
  EXPECT_EQ(device_.DisplayedRow(4).substr(25, 39), "Sysop returning from the Linux shell...");
  EXPECT_EQ(device_.DisplayedRow(24).substr(0, 11), " Ada Caller");
  const std::string saw = bench_.CallerSaw();
  EXPECT_EQ(saw,
            "\r\nSysop shelling to a Linux shell... Type exit to return\r\n\r\n"
            "Sysop returning from the Linux shell...\r\n");
  EXPECT_NE(bench_.Log().find(" Exit Code From Linux shell=0"), std::string::npos) << bench_.Log();
  EXPECT_EQ(bench_.Log().find("OS/2"), std::string::npos) << bench_.Log();

  {
    qvtest::ScopedEnv comspec("COMSPEC", nullptr);
    // A path that does not exist makes the start fail; the command is still logged, with -1 as its
    // exit code.
    qvtest::ScopedEnv login_shell("SHELL", (bench_.dir() / "no-such-shell").c_str());
    HandleSysopKey(kScanAltD);
  }
  EXPECT_NE(bench_.Log().find("Executing '" + (bench_.dir() / "no-such-shell") + "'"), std::string::npos)
      << bench_.Log();
  EXPECT_NE(bench_.Log().find(" Exit Code From Linux shell=-1"), std::string::npos);
  // The shell setting outlives the test, so the usual one is put back for those that follow.
  SetSysopShell(kOs2Shell);
}

TEST(SysopShellCommandTest, ComspecThenTheLoginShellThenTheSystemShell) {
  struct Case {
    const char* comspec;
    const char* login_shell;
    const char* runs;
  };
  // An empty COMSPEC counts as none: the third case falls through to the login shell just as the
  // second does.
  const Case cases[] = {
      {"/usr/bin/zsh", "/bin/bash", "/usr/bin/zsh"},
      {nullptr, "/bin/bash", "/bin/bash"},
      {"", "/bin/bash", "/bin/bash"},
      {nullptr, nullptr, "/bin/sh"},
  };
  SetSysopShell(kOs2Shell);
  for (const Case& c : cases) {
    qvtest::ScopedEnv comspec("COMSPEC", c.comspec);
    qvtest::ScopedEnv login_shell("SHELL", c.login_shell);
    EXPECT_EQ(SysopShellCommand(), c.runs);
  }
  // With the DOS shell set, SHELL is ignored even when it names a shell and COMSPEC is absent.
  SetSysopShell(kDosShell);
  {
    qvtest::ScopedEnv comspec("COMSPEC", nullptr);
    qvtest::ScopedEnv login_shell("SHELL", "/bin/bash");
    EXPECT_EQ(SysopShellCommand(), "COMMAND.COM") << "the DOS edition keeps its command processor";
  }
  SetSysopShell(kOs2Shell);
}

}  // namespace
}  // namespace door
