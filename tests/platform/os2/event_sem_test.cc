// Event semaphores and threads, timed on the manual clock.
#include "platform/os2/event_sem.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/os2/clock.h"
#include "platform/os2/thread.h"

namespace os2 {
namespace {

// Owns a semaphore for one test.
struct Sem {
  explicit Sem(bool posted) { EXPECT_EQ(DosCreateEventSem(&hev, posted), kNoError); }
  ~Sem() {
    if (hev != 0) DosCloseEventSem(hev);
  }
  Hev hev = 0;
};

TEST(EventSemTest, PostResetAndWaitResults) {
  ManualClock clock;
  ScopedClock use(clock);
  Sem sem(false);
  std::uint32_t count = 99;
  EXPECT_EQ(DosWaitEventSem(sem.hev, kSemImmediateReturn), kErrorTimeout);
  EXPECT_EQ(DosResetEventSem(sem.hev, &count), kErrorAlreadyReset);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(DosPostEventSem(sem.hev), kNoError);
  EXPECT_EQ(DosPostEventSem(sem.hev), kErrorAlreadyPosted);
  EXPECT_EQ(DosPostEventSem(sem.hev), kErrorAlreadyPosted);
  EXPECT_EQ(DosQueryEventSem(sem.hev, &count), kNoError);
  EXPECT_EQ(count, 3u);
  // A posted semaphore stays posted for every waiter until reset.
  EXPECT_EQ(DosWaitEventSem(sem.hev, kSemImmediateReturn), kNoError);
  EXPECT_EQ(DosWaitEventSem(sem.hev, kSemIndefiniteWait), kNoError);
  EXPECT_EQ(DosResetEventSem(sem.hev, &count), kNoError);
  EXPECT_EQ(count, 3u);

  Sem posted(true);
  EXPECT_EQ(DosWaitEventSem(posted.hev, kSemImmediateReturn), kNoError);
}

TEST(EventSemTest, StaleAndNullHandlesAreRefused) {
  Hev hev = 0;
  ASSERT_EQ(DosCreateEventSem(&hev, true), kNoError);
  ASSERT_EQ(DosCloseEventSem(hev), kNoError);
  std::uint32_t count = 0;
  // The exit test of the door ends the session when the wait does not time
  // out, so a closed semaphore must answer with an error, never a time-out.
  for (Hev bad : {hev, Hev{0}, Hev{0xFFFFFFF0u}}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(DosWaitEventSem(bad, kSemImmediateReturn), kErrorInvalidHandle);
    EXPECT_EQ(DosPostEventSem(bad), kErrorInvalidHandle);
    EXPECT_EQ(DosResetEventSem(bad, &count), kErrorInvalidHandle);
    EXPECT_EQ(DosCloseEventSem(bad), kErrorInvalidHandle);
  }
  EXPECT_EQ(DosCreateEventSem(nullptr, false), kErrorInvalidParameter);
  Hev again = 0;
  ASSERT_EQ(DosCreateEventSem(&again, true), kNoError);
  EXPECT_NE(again, hev) << "handles are not reused";
  DosCloseEventSem(again);
}

// A worker waits on the semaphore; the test drives time and posts.
class TimedWaitTest : public ::testing::Test {
 protected:
  void StartWaiter(std::int32_t timeout_ms) {
    ASSERT_EQ(DosCreateThread(
                  &tid_,
                  [this, timeout_ms] {
                    result_ = DosWaitEventSem(sem_.hev, timeout_ms);
                    ended_at_ = clock_.TickMs();
                    done_ = true;
                  },
                  4096),
              kNoError);
    clock_.AwaitWaiters(1);
  }
  void Join() { ASSERT_EQ(DosWaitThread(tid_), kNoError); }

  ManualClock clock_;
  ScopedClock use_{clock_};
  Sem sem_{false};
  Tid tid_ = 0;
  std::atomic<bool> done_{false};
  std::atomic<ApiRet> result_{12345};
  std::atomic<std::uint64_t> ended_at_{0};
};

TEST_F(TimedWaitTest, TimesOutExactlyAtTheDeadlineOfVirtualTime) {
  StartWaiter(1000);
  clock_.Advance(999);
  EXPECT_FALSE(done_);
  DosSleep(1);  // a sleep anywhere moves the clock the waiter is timed by
  Join();
  EXPECT_EQ(result_, kErrorTimeout);
  EXPECT_EQ(ended_at_, 1000u);
}

TEST_F(TimedWaitTest, PostFromAnotherThreadEndsTheWaitEarly) {
  StartWaiter(60000);
  clock_.Advance(20);
  EXPECT_EQ(DosPostEventSem(sem_.hev), kNoError);
  Join();
  EXPECT_EQ(result_, kNoError);
  EXPECT_EQ(ended_at_, 20u);
}

TEST_F(TimedWaitTest, IndefiniteWaitIgnoresTimeAndEndsOnPost) {
  StartWaiter(kSemIndefiniteWait);
  clock_.Advance(24ull * 3600 * 1000);
  EXPECT_FALSE(done_);
  EXPECT_EQ(DosPostEventSem(sem_.hev), kNoError);
  Join();
  EXPECT_EQ(result_, kNoError);
}

TEST_F(TimedWaitTest, ClosingWakesTheWaiterWithAnError) {
  StartWaiter(kSemIndefiniteWait);
  ASSERT_EQ(DosCloseEventSem(sem_.hev), kNoError);
  sem_.hev = 0;
  Join();
  EXPECT_EQ(result_, kErrorInvalidHandle);
}

// The shape of a supervising worker: it sleeps in small steps until the
// session's end and then posts the exit semaphore the main thread waits on.
// Four minutes of session pass without real waiting.
TEST(EventSemTest, SleepingWorkerPostsAfterVirtualMinutes) {
  ManualClock clock(5000);
  ScopedClock use(clock);
  Sem exit_sem(false);
  Sem run_sem(true);
  const std::int64_t session_end = 5000 + 240;
  Tid tid = 0;
  ASSERT_EQ(DosCreateThread(
                &tid,
                [&] {
                  for (;;) {
                    if (DosWaitEventSem(run_sem.hev, kSemIndefiniteWait) != kNoError) return;
                    if (NowSeconds() > session_end) {
                      DosPostEventSem(exit_sem.hev);
                      return;
                    }
                    DosSleep(5);
                  }
                },
                4096),
            kNoError);
  EXPECT_EQ(DosWaitEventSem(exit_sem.hev, kSemIndefiniteWait), kNoError);
  ASSERT_EQ(DosWaitThread(tid), kNoError);
  EXPECT_EQ(NowSeconds(), session_end + 1);
}

TEST(ThreadTest, WaitingReturnsAfterTheBodyAndOnlyOnce) {
  std::atomic<int> runs{0};
  Tid tid = 0;
  ASSERT_EQ(DosCreateThread(&tid, [&] { ++runs; }, 4096), kNoError);
  EXPECT_NE(tid, 0u);
  ASSERT_EQ(DosWaitThread(tid), kNoError);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(DosWaitThread(tid), kErrorInvalidHandle);
  EXPECT_EQ(DosCreateThread(&tid, nullptr, 4096), kErrorInvalidParameter);
}

}  // namespace
}  // namespace os2
