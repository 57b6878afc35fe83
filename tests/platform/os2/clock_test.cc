// The manual clock: sleeps move virtual time, nothing waits for real.
#include "platform/os2/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace os2 {
namespace {

TEST(ManualClockTest, SleepsAdvanceVirtualTimeAtOnce) {
  ManualClock clock(1000);
  ScopedClock use(clock);
  EXPECT_EQ(NowSeconds(), 1000);
  EXPECT_EQ(TickMs(), 0u);
  DosSleep(999);
  EXPECT_EQ(NowSeconds(), 1000) << "seconds count whole seconds only";
  DosSleep(1);
  EXPECT_EQ(NowSeconds(), 1001);
  // An hour-long sleep would hang the test if it were real.
  DosSleep(3600u * 1000u);
  EXPECT_EQ(NowSeconds(), 1000 + 1 + 3600);
  EXPECT_EQ(TickMs(), 3601000u);
}

TEST(ManualClockTest, ScopedClockRestoresThePreviousClock) {
  ManualClock outer(50), inner(90);
  {
    ScopedClock a(outer);
    {
      ScopedClock b(inner);
      EXPECT_EQ(NowSeconds(), 90);
    }
    EXPECT_EQ(NowSeconds(), 50);
  }
  EXPECT_EQ(&ActiveClock(), &SystemClock());
}

TEST(ManualClockTest, WaitEndsAtTheDeadlineOrOnWake) {
  ManualClock clock;
  // A deadline already reached returns without anyone advancing time.
  clock.Advance(10);
  clock.WaitForWake(clock.Ticket(), 10);
  // A wake after the ticket was taken ends the wait, even one that came
  // before the wait began.
  std::uint64_t ticket = clock.Ticket();
  clock.Wake();
  clock.WaitForWake(ticket, kNoDeadline);
  EXPECT_EQ(clock.TickMs(), 10u);
}

TEST(RealClockTest, ReportsTheSystemTime) {
  std::int64_t before = std::time(nullptr);
  std::int64_t now = SystemClock().NowSeconds();
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 5);
  std::uint64_t tick = SystemClock().TickMs();
  EXPECT_GE(SystemClock().TickMs(), tick);
}

}  // namespace
}  // namespace os2
