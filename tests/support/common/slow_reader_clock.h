// A test clock on which the caller's end of a TCP line reads a little at
// fixed moments of virtual time, so that a wait of the door's side that
// measures progress on the clock sees a slow but steady reader the same
// way whatever the machine's load.
#pragma once

#include <cstdint>

#include "platform/os2/clock.h"

namespace qvtest {

// Bytes the door's end of a socket holds that the caller has not taken.
int UnsentBytes(int fd);

class SlowReaderClock final : public os2::Clock {
 public:
  static constexpr std::uint64_t kReadEveryMs = 4000;

  // `caller` reads once every kReadEveryMs (-1: nobody reads); `door` is
  // the end whose queue the read must shrink. Sleeps move virtual time; with `look_ms` above 0
  // every look at the clock moves it that far too (for a waiter that polls
  // the line in real time and never sleeps).
  SlowReaderClock(int caller, int door, std::uint64_t look_ms = 0);

  std::int64_t NowSeconds() override { return inner_.NowSeconds(); }
  // Makes the read that is due (once the clock has passed its moment) and
  // waits, in bounded real time, until the door's end has seen it.
  std::uint64_t TickMs() override;
  void SleepMs(std::uint32_t ms) override { inner_.SleepMs(ms); }
  void WaitForWake(std::uint64_t ticket, std::uint64_t deadline_tick) override {
    inner_.WaitForWake(ticket, deadline_tick);
  }
  // Reads that took bytes.
  int reads() const { return reads_; }

 private:
  os2::ManualClock inner_;
  int caller_;
  int door_;
  std::uint64_t look_ms_;
  std::uint64_t next_read_ = kReadEveryMs;
  int reads_ = 0;
};

}  // namespace qvtest
