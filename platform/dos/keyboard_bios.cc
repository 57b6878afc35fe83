#include "platform/dos/keyboard_bios.h"

#include "platform/dos/bios_data_area.h"
#include "platform/dos/machine.h"
#include "platform/dos/service_table.h"
#include "platform/term/terminal.h"

namespace dos {
namespace {

// How long a peek that finds nothing waits: programs poll in a loop, and
// this keeps the loop from spinning the processor.
constexpr int kPeekWaitMs = 10;

constexpr ServiceRow<KeyboardBios> kPlainServices[] = {
    {0x00, &KeyboardBios::Read},
    {0x01, &KeyboardBios::Peek},
    {0x02, &KeyboardBios::ShiftFlags},
};
constexpr ServiceRow<KeyboardBios> kExtendedServices[] = {
    {0x10, &KeyboardBios::ReadExtended},
    {0x11, &KeyboardBios::PeekExtended},
    {0x12, &KeyboardBios::ShiftFlagsExtended},
};

}  // namespace

std::uint16_t PlainKeyOf(std::uint16_t key) {
  std::uint8_t scan = static_cast<std::uint8_t>(key >> 8);
  std::uint8_t ch = static_cast<std::uint8_t>(key);
  // The grey Enter and slash of the keypad carry 0E0h as their scan code.
  if (scan == 0xE0) return static_cast<std::uint16_t>((ch == '/' ? 0x3500 : 0x1C00) | ch);
  // F11, F12 and their shifted forms came with the extended keyboard.
  if (scan >= 0x85 && scan <= 0x8C) return 0;
  if (ch == 0xE0 && scan != 0) return static_cast<std::uint16_t>(key & 0xFF00);
  return key;
}

KeyboardBios::KeyboardBios(Machine& machine) : machine_(machine) {}

void KeyboardBios::Service(Registers& regs, SegmentRegisters& sregs) {
  if (DispatchService(kPlainServices, regs.ah(), *this, regs, sregs)) return;
  if (machine_.settings().enhanced_keyboard) DispatchService(kExtendedServices, regs.ah(), *this, regs, sregs);
}

std::uint16_t KeyboardBios::NextKey(bool extended, int wait_ms, bool take) {
  for (;;) {
    if (!has_lookahead_) {
      machine_.Flush();
      term::KeyCode key = machine_.terminal().ReadKey(wait_ms);
      if (key == term::kNoKey) return 0;
      lookahead_ = key;
      has_lookahead_ = true;
    }
    std::uint16_t key = extended ? lookahead_ : PlainKeyOf(lookahead_);
    if (key == 0) {
      // The plain functions drop the keys they cannot report.
      has_lookahead_ = false;
      continue;
    }
    if (take) has_lookahead_ = false;
    return key;
  }
}

void KeyboardBios::Read(Registers& regs, SegmentRegisters&) { regs.ax = NextKey(false, -1, true); }

void KeyboardBios::ReadExtended(Registers& regs, SegmentRegisters&) { regs.ax = NextKey(true, -1, true); }

void KeyboardBios::Peek(Registers& regs, SegmentRegisters&) {
  std::uint16_t key = NextKey(false, kPeekWaitMs, false);
  regs.zero = !has_lookahead_;
  if (has_lookahead_) regs.ax = key;
}

void KeyboardBios::PeekExtended(Registers& regs, SegmentRegisters&) {
  std::uint16_t key = NextKey(true, kPeekWaitMs, false);
  regs.zero = !has_lookahead_;
  if (has_lookahead_) regs.ax = key;
}

void KeyboardBios::ShiftFlags(Registers& regs, SegmentRegisters&) {
  regs.set_al(machine_.Peek8({bda::kSegment, bda::kShiftFlags}));
}

void KeyboardBios::ShiftFlagsExtended(Registers& regs, SegmentRegisters&) {
  regs.set_al(machine_.Peek8({bda::kSegment, bda::kShiftFlags}));
  regs.set_ah(machine_.Peek8({bda::kSegment, bda::kShiftFlags2}));
}

}  // namespace dos
