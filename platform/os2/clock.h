// The one source of "now" and of sleeps and timed waits.
//
// Production runs on the real clock. A test installs a ManualClock: its
// sleeps advance virtual time at once instead of waiting, and every waiter
// whose deadline has passed wakes, so inactivity, time limits and warnings
// can be tested without waiting in real time. Virtual time moves only by
// sleeps and Advance(): a timed wait on a manual clock lasts until some
// thread moves it.
//
// Timed waits use a ticket: a waiter takes Ticket(), tests its condition,
// then calls WaitForWake(ticket, deadline). Any Wake() after the ticket was
// taken ends the wait at once, so a wake between the test and the wait is
// never lost.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace os2 {

// A deadline that never comes.
inline constexpr std::uint64_t kNoDeadline = UINT64_MAX;

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970.
  virtual std::int64_t NowSeconds() = 0;
  // Milliseconds on a monotonic scale (for intervals and deadlines).
  virtual std::uint64_t TickMs() = 0;
  // Sleeps `ms` milliseconds (0 gives up the rest of the time slice).
  virtual void SleepMs(std::uint32_t ms) = 0;

  // A ticket for WaitForWake.
  std::uint64_t Ticket();
  // Returns once Wake() was called after `ticket` was taken, or once
  // TickMs() has reached `deadline_tick`, whichever is first.
  virtual void WaitForWake(std::uint64_t ticket, std::uint64_t deadline_tick) = 0;
  // Ends every wait whose ticket was taken before this call.
  void Wake();
  // Sleeps until TickMs() reaches `deadline_tick`, less on a clock that can
  // cut a sleep short: the real clock ends it as WaitForWake does. The
  // others sleep it out as SleepMs does, so virtual time still moves.
  virtual void NapUntil(std::uint64_t ticket, std::uint64_t deadline_tick);

 protected:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t wakes_ = 0;  // guarded by mutex_
};

class RealClock final : public Clock {
 public:
  std::int64_t NowSeconds() override;
  std::uint64_t TickMs() override;
  void SleepMs(std::uint32_t ms) override;
  void WaitForWake(std::uint64_t ticket, std::uint64_t deadline_tick) override;
  void NapUntil(std::uint64_t ticket, std::uint64_t deadline_tick) override;
};

class ManualClock final : public Clock {
 public:
  // Starts at `start_seconds` since 1970 with the tick at 0.
  explicit ManualClock(std::int64_t start_seconds = 1700000000);
  std::int64_t NowSeconds() override;
  std::uint64_t TickMs() override;
  // Advances virtual time by `ms` and returns at once.
  void SleepMs(std::uint32_t ms) override;
  void WaitForWake(std::uint64_t ticket, std::uint64_t deadline_tick) override;

  // Advances virtual time (as a sleep of `ms` would) and wakes due waiters.
  void Advance(std::uint64_t ms);
  // Blocks until at least `count` threads are inside WaitForWake; lets a
  // test know that its worker has started to wait before time moves on.
  void AwaitWaiters(int count);

 private:
  std::int64_t start_seconds_;
  std::uint64_t tick_ms_ = 0;  // guarded by mutex_
  int waiters_ = 0;            // guarded by mutex_
};

// The process-wide real clock.
Clock& SystemClock();
// The clock in use: SystemClock() unless a ScopedClock has replaced it.
Clock& ActiveClock();

// Makes `clock` the active clock for the lifetime of the object (tests).
// Install it before starting threads that use the clock.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

// Sleeps `ms` milliseconds on the active clock.
void DosSleep(std::uint32_t ms);
// Seconds since 1970 on the active clock.
std::int64_t NowSeconds();
// The active clock's millisecond tick.
std::uint64_t TickMs();

}  // namespace os2
