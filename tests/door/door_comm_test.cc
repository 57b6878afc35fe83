#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <future>
#include <thread>

#include "door/comm/comm_ops.h"
#include "door/comm/door_threads.h"
#include "door/comm/input_ring.h"
#include "door/comm/os2_comm.h"
#include "door/console/sysop_side.h"
#include "door/log/door_log.h"
#include "door/state/session_state.h"
#include "platform/os2/clock.h"
#include "platform/os2/event_sem.h"
#include "tests/support/common/slow_reader_clock.h"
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

// The carrier thread's first round may owe the warning already: it reaches
// the caller, since the line's table is filled before the thread starts.
// A first round that comes only after the end (a busy machine, the workers
// parked across the window) still gives it, once, before the time limit.
TEST(CarrierThreadTest, ACallerWithUnderThreeMinutesLeftHearsTheWarningAtOnce) {
  const std::string warning = "You only have 3 minutes remaining!";
  for (const std::int64_t left : {120, -5}) {
    SCOPED_TRACE(left);
    qvtest::ResetDoorProcessState();
    SetLocalScreen(std::make_unique<RecordingLocalScreen>());
    InstallConsoleHooks();
    {
      qvtest::DoorLine line;
      Session().remote = true;
      Session().comm_handle = line.door_fd();
      Session().comm_kind = kCommKindOs2;
      Session().session_end.store(os2::NowSeconds() + left);
      ASSERT_FALSE(CommOpen().has_value());
      EXPECT_NE(line.WaitFor(warning, 10000), std::string::npos) << line.Received();
      if (left < 0) {
        ASSERT_NE(line.WaitFor("TIME LIMIT EXPIRED.\r\n", 10000), std::string::npos) << line.Received();
        const std::string sent = line.Received();
        EXPECT_LT(sent.find(warning), sent.find("TIME LIMIT EXPIRED."));
        EXPECT_EQ(sent.find(warning, sent.find(warning) + 1), std::string::npos) << "the warning is given once";
      }
      CommClose(1);
      WaitWorkerThreadsForTests();
    }
    qvtest::ResetDoorProcessState();
    SetLocalScreen(nullptr);
  }
}

using qvtest::SlowReaderClock;

// A remote session on the door's end of a TCP line to 127.0.0.1, with the
// door's output filled up to what the line holds while the caller does
// not read. No worker threads: the drain and the pauses run on the test's
// thread, on the test's clock.
class StalledLine {
 public:
  // A socket pair: its unsent count changes only when the caller reads.
  // (Over TCP the kernel goes on moving queued bytes in real time, so a
  // drain on the virtual clock could see progress that a busy machine
  // happened to make late, and stall twice.)
  StalledLine() : ends_(qvtest::ConnectLineEnds(qvtest::DoorLineKind::kSocketPair)) {
    qvtest::ResetDoorProcessState();
    Session().remote = true;
    Session().comm_handle = ends_.door;
    // Far more than the caller's end takes in, and few enough bytes that a
    // caller who reads takes them all in a few dozen reads.
    const std::string block(4096, 'x');
    for (int i = 0; i < 64 && ::send(ends_.door, block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0; ++i) {
    }
  }
  ~StalledLine() {
    if (ends_.caller >= 0) ::close(ends_.caller);
    if (!door_closed_) ::close(ends_.door);
    qvtest::ResetDoorProcessState();
  }
  StalledLine(const StalledLine&) = delete;
  StalledLine& operator=(const StalledLine&) = delete;

  int caller() const { return ends_.caller; }
  int door() const { return ends_.door; }
  void CallerHangsUp() {
    ::close(ends_.caller);
    ends_.caller = -1;
  }
  // The door closed its end itself (a close that drops DTR).
  void DoorClosed() { door_closed_ = true; }

 private:
  qvtest::LineEnds ends_;
  bool door_closed_ = false;
};

// Virtual milliseconds that `step` took on `clock`.
template <typename Step>
std::uint64_t Took(os2::Clock& clock, Step step) {
  const std::uint64_t start = clock.TickMs();
  step();
  return clock.TickMs() - start;
}

TEST(DrainTest, ADrainGivesUpOnceAfterTenSecondsWithoutProgress) {
  StalledLine line;
  ASSERT_GT(qvtest::UnsentBytes(line.door()), 0);
  os2::ManualClock clock;
  os2::ScopedClock scoped(clock);
  const std::uint64_t first = Took(clock, [] { Os2DrainOutput(); });
  EXPECT_GE(first, 10000u);
  EXPECT_LT(first, 10100u);
  EXPECT_EQ(Took(clock, [] { Os2DrainOutput(); }), 0u) << "the caller still takes nothing";
  EXPECT_GT(qvtest::UnsentBytes(line.door()), 0);
}

TEST(DrainTest, ADrainWaitsAsLongAsTheCallerReads) {
  StalledLine line;
  SlowReaderClock clock(line.caller(), line.door());
  os2::ScopedClock scoped(clock);
  const std::uint64_t took = Took(clock, [] { Os2DrainOutput(); });
  EXPECT_EQ(qvtest::UnsentBytes(line.door()), 0) << "everything went out";
  EXPECT_GT(clock.reads(), 3);
  EXPECT_GT(took, clock.reads() * SlowReaderClock::kReadEveryMs - SlowReaderClock::kReadEveryMs);
  EXPECT_GT(took, 10000u) << "longer than a stall, since the caller kept reading";
}

struct PauseCase {
  const char* what;
  bool remote;
  bool caller_left;
  std::uint64_t at_least_ms;
  std::uint64_t below_ms;
};

// Suspend, resume and close as a child program and the exit make them: a
// stalled line costs one stall and the pauses, a line the caller left only
// the hang-up pause, and a local session nothing at all.
TEST(CommPauseTest, SuspendResumeAndCloseWaitOnlyForALiveLine) {
  const PauseCase cases[] = {
      {"stalled caller", true, false, 10000 + 700 + 100 + 500, 11500},
      {"caller who left", true, true, 500, 600},
      {"local session", false, false, 0, 1},
  };
  for (const PauseCase& c : cases) {
    SCOPED_TRACE(c.what);
    StalledLine line;
    Session().remote = c.remote;
    if (c.caller_left) line.CallerHangsUp();
    os2::ManualClock clock;
    os2::ScopedClock scoped(clock);
    const std::uint64_t took = Took(clock, [] {
      Os2CommSuspend();
      Os2CommResume();
      Os2CommClose(0);
    });
    if (c.remote) line.DoorClosed();
    EXPECT_GE(took, c.at_least_ms);
    EXPECT_LT(took, c.below_ms);
  }
}

// A clock on which a worker's round never ends by itself: time stands
// still, and a plain sleep lasts until the test lets it go. Only a wake
// cuts a nap short.
class HeldRoundsClock final : public os2::Clock {
 public:
  std::int64_t NowSeconds() override { return start_; }
  std::uint64_t TickMs() override { return 0; }
  void SleepMs(std::uint32_t) override {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return released_; });
  }
  void WaitForWake(std::uint64_t ticket, std::uint64_t deadline_tick) override {
    if (deadline_tick == 0) return;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return released_ || wakes_ != ticket; });
  }
  void NapUntil(std::uint64_t ticket, std::uint64_t deadline_tick) override { WaitForWake(ticket, deadline_tick); }
  // Ends every sleep and wait, now and later.
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  const std::int64_t start_ = static_cast<std::int64_t>(std::time(nullptr));
  bool released_ = false;
};

// The workers pause between their rounds; a suspend and a close park them
// at once instead of waiting for a pause to run out, so a child program or
// the exit does not wait a worker's round.
TEST(CommPauseTest, ASuspendAndACloseEndTheWorkersPausesAtOnce) {
  HeldRoundsClock clock;
  os2::ScopedClock scoped(clock);
  qvtest::LiveComm live(false);
  ASSERT_TRUE(live.opened());
  auto parked = std::async(std::launch::async, [&] {
    for (int i = 0; i < 3; ++i) {
      Os2CommSuspend();
      Os2CommResume();
    }
    live.Close(1);
  });
  const bool at_once = parked.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  clock.Release();  // a failure ends here instead of hanging the tests
  parked.wait();
  EXPECT_TRUE(at_once) << "a suspend or a close waited for a worker's pause to end";
}

}  // namespace
}  // namespace door
