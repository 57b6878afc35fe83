// The clock under the emulated timer chip and the BIOS tick count.
//
// Programs on a PC wait by polling the timer; each poll costs the emulated
// processor a little time (Pass), so a busy wait ends on a virtual clock too.
#pragma once

#include <cstdint>

namespace term {
class Terminal;
}

namespace dos {

class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds since the machine started; never goes back.
  virtual std::uint64_t NowMicros() = 0;
  // The program spent about micros polling hardware.
  virtual void Pass(std::uint32_t micros) = 0;
};

// Follows the terminal's clock (real or scripted) and lets polling time
// reach it a tick at a time, so a delay shows on the terminal as one.
class TerminalClock : public Clock {
 public:
  explicit TerminalClock(term::Terminal& terminal) : terminal_(terminal) {}
  std::uint64_t NowMicros() override;
  void Pass(std::uint32_t micros) override;

 private:
  term::Terminal& terminal_;
  std::uint64_t passed_ = 0;  // polling time not yet handed to the terminal
};

// A clock that moves only when told: for tests of the timer itself.
class ManualClock : public Clock {
 public:
  std::uint64_t NowMicros() override { return now_; }
  void Pass(std::uint32_t micros) override { now_ += micros; }
  void Advance(std::uint64_t micros) { now_ += micros; }

 private:
  std::uint64_t now_ = 0;
};

}  // namespace dos
