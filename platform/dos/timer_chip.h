// The timer: channel 0 of the timer chip (ports 40h-43h) counting at
// 1,193,182 Hz, the interrupt controller's ports (20h, 21h), the BIOS tick
// count of the data area with its midnight wrap, and INT 1Ah.
#pragma once

#include <cstdint>

#include "platform/dos/registers.h"

namespace dos {

class Machine;

inline constexpr std::uint32_t kTimerHz = 1193182;

class TimerChip {
 public:
  explicit TimerChip(Machine& machine);

  // INT 1Ah.
  void Service(Registers& regs, SegmentRegisters& sregs);
  bool In(std::uint16_t port, std::uint8_t* value);
  bool Out(std::uint16_t port, std::uint8_t value);
  // Writes the tick count and the midnight flag for the clock's time now.
  void UpdateTicks();

  // Channel 0's mode as last programmed (3 at power-on).
  int channel0_mode() const { return mode_; }
  std::uint8_t interrupt_mask() const { return mask_; }

  // The functions of the service, as its table calls them.
  void ReadTime(Registers& regs, SegmentRegisters& sregs);
  void SetTime(Registers& regs, SegmentRegisters& sregs);
  std::uint64_t ElapsedCounts();
  std::uint64_t CountedTicks();
  bool TickPending();
  std::uint16_t LiveCount();

 private:
  Machine& machine_;
  std::int64_t day_base_ = 0;  // the tick count at start, days included
  std::uint64_t last_day_ = 0;
  std::uint64_t counted_total_ = 0;  // ticks the interrupt has counted
  int mode_ = 3;
  std::uint16_t latch_ = 0;
  bool latched_ = false;
  bool high_next_ = false;
  std::uint8_t pic_read_ = 0x0A;
  std::uint8_t mask_ = 0;
};

}  // namespace dos
