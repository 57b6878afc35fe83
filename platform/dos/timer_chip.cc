#include "platform/dos/timer_chip.h"

#include "platform/dos/bios_data_area.h"
#include "platform/dos/machine.h"
#include "platform/dos/service_table.h"

namespace dos {
namespace {

constexpr std::uint64_t kCountsPerTick = 65536;

constexpr ServiceRow<TimerChip> kTimeServices[] = {
    {0x00, &TimerChip::ReadTime},
    {0x01, &TimerChip::SetTime},
};

}  // namespace

TimerChip::TimerChip(Machine& machine) : machine_(machine) {
  day_base_ = machine_.settings().start_ticks % bda::kTicksPerDay;
}

std::uint64_t TimerChip::ElapsedCounts() {
  return machine_.clock().NowMicros() * kTimerHz / 1000000;
}

std::uint64_t TimerChip::CountedTicks() {
  // The timer interrupt is serviced a count after the channel wraps, so
  // the count that reads as the wrap still belongs to the old tick.
  std::uint64_t counts = ElapsedCounts();
  return counts == 0 ? 0 : (counts - 1) / kCountsPerTick;
}

void TimerChip::UpdateTicks() {
  // With interrupts off or the timer line masked, the interrupt that counts
  // ticks cannot run: the count stays and the request waits.
  if (!machine_.interrupts_on() || (mask_ & 0x01)) return;
  std::uint64_t total = static_cast<std::uint64_t>(day_base_ + static_cast<std::int64_t>(CountedTicks()));
  counted_total_ = total;
  std::uint64_t day = total / bda::kTicksPerDay;
  std::uint32_t ticks = static_cast<std::uint32_t>(total % bda::kTicksPerDay);
  std::uint8_t raw[4] = {static_cast<std::uint8_t>(ticks), static_cast<std::uint8_t>(ticks >> 8),
                         static_cast<std::uint8_t>(ticks >> 16), static_cast<std::uint8_t>(ticks >> 24)};
  machine_.WriteBlock({bda::kSegment, bda::kTickCount}, raw, 4);
  if (day > last_day_) {
    machine_.Poke8({bda::kSegment, bda::kMidnightFlag}, 1);
    last_day_ = day;
  }
}

bool TimerChip::TickPending() {
  return static_cast<std::uint64_t>(day_base_ + static_cast<std::int64_t>(CountedTicks())) > counted_total_;
}

void TimerChip::Service(Registers& regs, SegmentRegisters& sregs) {
  DispatchService(kTimeServices, regs.ah(), *this, regs, sregs);
}

void TimerChip::ReadTime(Registers& regs, SegmentRegisters&) {
  std::uint32_t ticks = machine_.Peek32({bda::kSegment, bda::kTickCount});
  regs.cx = static_cast<std::uint16_t>(ticks >> 16);
  regs.dx = static_cast<std::uint16_t>(ticks);
  regs.set_al(machine_.Peek8({bda::kSegment, bda::kMidnightFlag}));
  machine_.Poke8({bda::kSegment, bda::kMidnightFlag}, 0);
}

void TimerChip::SetTime(Registers& regs, SegmentRegisters&) {
  auto wanted = static_cast<std::int64_t>((static_cast<std::uint32_t>(regs.cx) << 16 | regs.dx) % bda::kTicksPerDay);
  auto elapsed = static_cast<std::int64_t>(CountedTicks());
  // Keep the day count, so that setting the time is not taken for midnight.
  day_base_ = static_cast<std::int64_t>(last_day_ * bda::kTicksPerDay) + wanted - elapsed;
  machine_.Poke8({bda::kSegment, bda::kMidnightFlag}, 0);
  UpdateTicks();
}

std::uint16_t TimerChip::LiveCount() {
  std::uint64_t counts = ElapsedCounts();
  // In the square-wave mode the count falls by two per clock, twice a tick.
  if (mode_ == 3) return static_cast<std::uint16_t>(0x10000 - 2 * (counts % (kCountsPerTick / 2)));
  return static_cast<std::uint16_t>(0x10000 - counts % kCountsPerTick);
}

bool TimerChip::In(std::uint16_t port, std::uint8_t* value) {
  switch (port) {
    case 0x40: {
      std::uint16_t count = latched_ ? latch_ : LiveCount();
      *value = static_cast<std::uint8_t>(high_next_ ? count >> 8 : count);
      if (high_next_) latched_ = false;
      high_next_ = !high_next_;
      return true;
    }
    case 0x20:
      *value = pic_read_ == 0x0A && TickPending() ? 0x01 : 0x00;
      return true;
    case 0x21:
      *value = mask_;
      return true;
    default:
      return false;
  }
}

bool TimerChip::Out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x43:
      if ((value & 0xC0) != 0) return true;  // another channel
      if ((value & 0x30) == 0) {
        latch_ = LiveCount();
        latched_ = true;
      } else {
        mode_ = (value >> 1) & 0x07;
        latched_ = false;
      }
      high_next_ = false;
      return true;
    case 0x40:
      return true;
    case 0x20:
      pic_read_ = value;
      return true;
    case 0x21:
      // Ticks up to the moment the line is masked have been counted.
      UpdateTicks();
      mask_ = value;
      UpdateTicks();
      return true;
    default:
      return false;
  }
}

}  // namespace dos
