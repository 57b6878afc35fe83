// The BIOS keyboard service (INT 16h) over the terminal's decoded keys, and
// the shift flags of the BIOS data area.
#pragma once

#include <cstdint>

#include "platform/dos/registers.h"

namespace dos {

class Machine;

class KeyboardBios {
 public:
  explicit KeyboardBios(Machine& machine);

  // INT 16h.
  void Service(Registers& regs, SegmentRegisters& sregs);

  // The functions of the service, as its table calls them.
  void Read(Registers& regs, SegmentRegisters& sregs);
  void Peek(Registers& regs, SegmentRegisters& sregs);
  void ShiftFlags(Registers& regs, SegmentRegisters& sregs);
  void ReadExtended(Registers& regs, SegmentRegisters& sregs);
  void PeekExtended(Registers& regs, SegmentRegisters& sregs);
  void ShiftFlagsExtended(Registers& regs, SegmentRegisters& sregs);

 private:
  // The next key for the plain or the extended functions; 0 when none
  // (wait_ms as the terminal's ReadKey).
  std::uint16_t NextKey(bool extended, int wait_ms, bool take);

  Machine& machine_;
  bool has_lookahead_ = false;
  std::uint16_t lookahead_ = 0;
};

// The key as the plain functions 00h/01h give it: grey keys without their
// 0E0h mark; 0 for the keys those functions do not know.
std::uint16_t PlainKeyOf(std::uint16_t extended_key);

}  // namespace dos
