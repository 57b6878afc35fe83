// The door on an injected clock, for tests of inactivity and the time limit:
// once the line is open, virtual time runs a hundred times as fast as real
// time, so four minutes pass in 2.4 seconds, and it runs at that pace only:
// every sleep of the door and its workers waits for virtual time to reach
// its end instead of moving time on itself. (A clock that each sleep moved
// on would race ahead as fast as the carrier thread loops, and any pause
// of the main thread on a busy machine would count as the caller's
// inactivity.) Before the line is open sleeps pass at once, so a slow
// start-up costs the caller nothing. The clock itself sees the line open
// at its first use after the exit semaphore exists: a thread that only
// polled for it would, on a busy machine, leave the workers' sleeps passing
// at once for a while, and their spinning could run the caller's whole
// time away before the carrier thread's first round.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <thread>

#include "door/comm/os2_comm.h"
#include "door/session/door_main.h"
#include "platform/msgapi/msgapi.h"
#include "platform/os2/clock.h"

namespace {

class PacedClock final : public os2::Clock {
 public:
  std::int64_t NowSeconds() override { return kStartSeconds + static_cast<std::int64_t>(TickMs() / 1000); }
  std::uint64_t TickMs() override {
    std::lock_guard<std::mutex> lock(mutex_);
    PaceOnceLineOpen();
    return tick_ms_;
  }
  void SleepMs(std::uint32_t ms) override {
    std::unique_lock<std::mutex> lock(mutex_);
    PaceOnceLineOpen();
    if (!paced_) {
      tick_ms_ += ms;
      lock.unlock();
      changed_.notify_all();
      return;
    }
    const std::uint64_t end = tick_ms_ + std::max<std::uint32_t>(ms, 1);
    changed_.wait(lock, [&] { return tick_ms_ >= end; });
  }
  void WaitForWake(std::uint64_t ticket, std::uint64_t deadline_tick) override {
    std::unique_lock<std::mutex> lock(mutex_);
    PaceOnceLineOpen();
    changed_.wait(lock, [&] { return wakes_ != ticket || tick_ms_ >= deadline_tick; });
  }

  // Moves virtual time on at kPace times real time from the moment the
  // line opened, for ever.
  [[noreturn]] void Run() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      paced_changed_.wait(lock, [&] { return paced_; });
    }
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto real = std::chrono::steady_clock::now() - paced_at_;
        const auto due = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(real).count() * kPace / 1000);
        tick_ms_ = std::max(tick_ms_, paced_from_ + due);
      }
      changed_.notify_all();
    }
  }

 private:
  // The exit semaphore exists from the moment the line is open. Called
  // with mutex_ held.
  void PaceOnceLineOpen() {
    if (paced_) return;
    std::atomic_ref<os2::Hev> exit_semaphore(door::Semaphores().exit);
    if (exit_semaphore.load() == 0) return;
    paced_ = true;
    paced_from_ = tick_ms_;
    paced_at_ = std::chrono::steady_clock::now();
    paced_changed_.notify_all();
  }

  static constexpr std::int64_t kStartSeconds = 1700000000;
  static constexpr std::int64_t kPace = 100;
  std::uint64_t tick_ms_ = 0;     // guarded by mutex_
  std::uint64_t paced_from_ = 0;  // guarded by mutex_
  bool paced_ = false;            // guarded by mutex_
  std::chrono::steady_clock::time_point paced_at_;  // guarded by mutex_
  std::condition_variable paced_changed_;
};

}  // namespace

int main(int argc, char** argv) {
  static PacedClock clock;
  static os2::ScopedClock scoped(clock);
  std::thread([] { clock.Run(); }).detach();
  // A base's lock wait runs on the same clock.
  msgapi::MsgSetLockPause([](std::uint32_t ms) { os2::DosSleep(ms); });
  door::DoorMain(argc, argv);
}
