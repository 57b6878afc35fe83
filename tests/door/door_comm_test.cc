#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include "door/comm/comm_ops.h"
#include "door/comm/door_threads.h"
#include "door/comm/input_ring.h"
#include "door/comm/os2_comm.h"
#include "door/console/sysop_side.h"
#include "door/log/door_log.h"
#include "door/state/session_state.h"
#include "platform/os2/event_sem.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/door/live_comm.h"

namespace door {
namespace {

struct LimitCase {
  std::int64_t since_activity;
  std::int64_t until_end;
  SessionLimit limit;
};

TEST(SessionLimitTest, InactivityComesBeforeTheTimeLimit) {
  const std::int64_t now = 1'000'000;
  const LimitCase cases[] = {
      {241, 600, SessionLimit::kInactivity},
      {240, 600, SessionLimit::kNone},
      {239, 600, SessionLimit::kNone},  // output at 239 seconds restarts the count
      {10, -1, SessionLimit::kTimeLimit},
      {10, 0, SessionLimit::kNone},
      {300, -60, SessionLimit::kInactivity},
  };
  for (const LimitCase& c : cases) {
    EXPECT_EQ(CheckSessionLimits(now, now - c.since_activity, now + c.until_end), c.limit)
        << c.since_activity << " " << c.until_end;
  }
}

TEST(SessionLimitTest, ThreeMinuteWarningIsGivenOnce) {
  ResetWorkerStateForTests();
  const std::int64_t end = 1'000'000;
  EXPECT_FALSE(ThreeMinuteWarningDue(end - 180, end));
  EXPECT_TRUE(ThreeMinuteWarningDue(end - 179, end));
  EXPECT_FALSE(ThreeMinuteWarningDue(end - 179, end));
  EXPECT_FALSE(ThreeMinuteWarningDue(end - 100, end + 600 - 600)) << "time moved around the mark";
  ResetWorkerStateForTests();
}

TEST(InputRingTest, RemoteBytesAreUpperCasedZerosDroppedAndAFullRingDropsTheRest) {
  ClearInputRing();
  const std::uint8_t bytes[] = {'a', 0, 'B', '1', 0};
  QueueRemoteInput(bytes, sizeof bytes);
  ASSERT_EQ(Ring().count.load(), 3u);
  EXPECT_EQ(TakeRingByte(), 'A');
  EXPECT_EQ(TakeRingByte(), 'B');
  EXPECT_EQ(TakeRingByte(), '1');
  std::vector<std::uint8_t> flood(3000, 'x');
  QueueRemoteInput(flood.data(), flood.size());
  EXPECT_EQ(Ring().count.load(), kInputRingSize);
  for (std::uint32_t i = 0; i < kInputRingSize; ++i) ASSERT_EQ(TakeRingByte(), 'X');
  ClearInputRing();
}

TEST(CommOpenTest, NoCarrierAtStartIsRefused) {
  qvtest::ResetDoorProcessState();
  auto screen = std::make_unique<RecordingLocalScreen>();
  RecordingLocalScreen* local = screen.get();
  SetLocalScreen(std::move(screen));
  InstallConsoleHooks();
  qvtest::DoorLine line;
  line.CloseCallerEnd();
  Session().remote = true;
  Session().comm_handle = line.door_fd();
  Session().comm_kind = kCommKindOs2;
  EXPECT_TRUE(CommOpen().has_value());
  EXPECT_NE(local->Text().find("\r\nNo carrier on comm handle: " + std::to_string(line.door_fd()) + "\r\n"),
            std::string::npos);
  EXPECT_EQ(Semaphores().exit, 0u) << "nothing was made";
  Session().comm_kind = kCommKindNone;
  const StartupResult none = CommOpen();
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->texts.at(0).text, "\r\nNo communications type defined!\r\n");
  SetLocalScreen(nullptr);
}

TEST(CommCloseTest, KeepDtrLeavesTheLineAndDroppingItEndsTheCallEvenWithTheBbsCopyOpen) {
  for (int keep : {1, 0}) {
    qvtest::LiveComm live;
    ASSERT_TRUE(live.opened());
    // The BBS keeps its own copy of the line open all along.
    const int bbs_copy = ::dup(live.line().door_fd());
    live.Close(keep);
    EXPECT_EQ(live.line().WaitForHangup(keep ? 300 : 5000), keep == 0) << "keep " << keep;
    ::close(bbs_copy);
  }
}

TEST(CommOpenTest, ASecondStartMakesNothingNewAndALocalLogonNeedsNoPort) {
  qvtest::LiveComm live(false);
  ASSERT_TRUE(live.opened());
  const CommSemaphores before = Semaphores();
  EXPECT_EQ(StartOs2Comm(), 1);
  EXPECT_EQ(Semaphores().comm, before.comm);
  EXPECT_EQ(Semaphores().input, before.input);
  EXPECT_EQ(Session().comm_handle, -1);
}

TEST(CarrierThreadTest, LostCarrierIsLoggedAndShownLocallyOnly) {
  qvtest::TempDir dir;
  ResetLogForTests();
  LogSettings settings;
  settings.path = dir / "C.LOG";
  settings.style = LogStyle::kDashed;
  ConfigureLog(settings);
  qvtest::LiveComm live;
  ASSERT_TRUE(live.opened());
  live.line().CloseCallerEnd();
  const os2::ApiRet rc = os2::DosWaitEventSem(Semaphores().exit, 10000);
  EXPECT_EQ(rc, os2::kNoError);
  EXPECT_EQ(Session().exit_reason.load(), kExitCarrierLost);
  EXPECT_NE(live.local().Text().find("\r\n\nLOST CARRIER!\r\n"), std::string::npos);
  CloseLog();
  EXPECT_NE(dir.ReadFile("C.LOG").find("LOST CARRIER!"), std::string::npos);
  ResetLogForTests();
}

}  // namespace
}  // namespace door
