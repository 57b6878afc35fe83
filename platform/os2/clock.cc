// Real and manual clocks, and the active-clock switch.
#include "platform/os2/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace os2 {

std::uint64_t Clock::Ticket() {
  std::lock_guard<std::mutex> lock(mutex_);
  return wakes_;
}

// The count changes under the mutex, so a waiter that has just tested it cannot miss the
// notification before it blocks.
void Clock::Wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++wakes_;
  }
  changed_.notify_all();
}

void Clock::NapUntil(std::uint64_t, std::uint64_t deadline_tick) {
  const std::uint64_t now = TickMs();
  if (deadline_tick <= now) return;
  // The cap makes this one sleep of at most 4294967295 ms, about 49.7 days, even for kNoDeadline.
  SleepMs(static_cast<std::uint32_t>(std::min<std::uint64_t>(deadline_tick - now, UINT32_MAX)));
}

std::int64_t RealClock::NowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::uint64_t RealClock::TickMs() {
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void RealClock::SleepMs(std::uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void RealClock::WaitForWake(std::uint64_t ticket, std::uint64_t deadline_tick) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto woken = [&] { return wakes_ != ticket; };
  // kNoDeadline must not reach wait_for: as a signed count, UINT64_MAX - 1000 is -1001 ms, and the
  // wait would end at once.
  if (deadline_tick == kNoDeadline) {
    changed_.wait(lock, woken);
    return;
  }
  std::uint64_t now = TickMs();
  if (deadline_tick <= now) return;
  changed_.wait_for(lock, std::chrono::milliseconds(deadline_tick - now), woken);
}

void RealClock::NapUntil(std::uint64_t ticket, std::uint64_t deadline_tick) { WaitForWake(ticket, deadline_tick); }

ManualClock::ManualClock(std::int64_t start_seconds) : start_seconds_(start_seconds) {}

std::int64_t ManualClock::NowSeconds() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Whole seconds only: a start of 1700000000 with the tick at 2500 gives 1700000002.
  return start_seconds_ + static_cast<std::int64_t>(tick_ms_ / 1000);
}

std::uint64_t ManualClock::TickMs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return tick_ms_;
}

void ManualClock::SleepMs(std::uint32_t ms) { Advance(ms); }

void ManualClock::Advance(std::uint64_t ms) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tick_ms_ += ms;
  }
  // Waiters test their own deadlines against the new time.
  changed_.notify_all();
}

void ManualClock::WaitForWake(std::uint64_t ticket, std::uint64_t deadline_tick) {
  std::unique_lock<std::mutex> lock(mutex_);
  ++waiters_;
  // The mutex is held until the wait below releases it, so a thread in AwaitWaiters sees the new
  // count only once this one is blocked or has left.
  changed_.notify_all();  // AwaitWaiters may be watching
  // Reads tick_ms_ directly, since TickMs() would lock the mutex already held here. kNoDeadline
  // needs no case of its own.
  changed_.wait(lock, [&] { return wakes_ != ticket || tick_ms_ >= deadline_tick; });
  --waiters_;
}

void ManualClock::AwaitWaiters(int count) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return waiters_ >= count; });
}

namespace {

std::atomic<Clock*> active_clock{nullptr};

}  // namespace

Clock& SystemClock() {
  static RealClock clock;
  return clock;
}

Clock& ActiveClock() {
  // Acquire pairs with the release in ScopedClock, so a thread that sees the pointer also sees the
  // clock it points to fully built.
  Clock* clock = active_clock.load(std::memory_order_acquire);
  return clock != nullptr ? *clock : SystemClock();
}

// Keeping the previous pointer lets scopes nest, provided they end in reverse order. The clock is
// not owned and must outlive the scope.
ScopedClock::ScopedClock(Clock& clock) : previous_(active_clock.exchange(&clock, std::memory_order_acq_rel)) {}

ScopedClock::~ScopedClock() { active_clock.store(previous_, std::memory_order_release); }

void DosSleep(std::uint32_t ms) { ActiveClock().SleepMs(ms); }

std::int64_t NowSeconds() { return ActiveClock().NowSeconds(); }

// Ticks of different clocks do not compare, so a deadline holds only for the clock it was computed
// on.
std::uint64_t TickMs() { return ActiveClock().TickMs(); }

}  // namespace os2
