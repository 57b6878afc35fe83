// What the machine runs on and under: the equipment and memory-size BIOS
// calls (INT 11h, 12h), the multitasker services (INT 15h, INT 2Fh), the
// DPMI host, the expanded-memory manager (INT 67h) and the extended-memory
// driver with its far entry.
#pragma once

#include <cstdint>

#include "platform/dos/registers.h"

namespace dos {

class Machine;

class HostServices {
 public:
  explicit HostServices(Machine& machine);

  void Equipment(Registers& regs, SegmentRegisters& sregs);   // INT 11h
  void MemorySize(Registers& regs, SegmentRegisters& sregs);  // INT 12h
  void System(Registers& regs, SegmentRegisters& sregs);      // INT 15h
  void Multiplex(Registers& regs, SegmentRegisters& sregs);   // INT 2Fh
  void ExpandedMemory(Registers& regs, SegmentRegisters& sregs);  // INT 67h
  // The extended-memory driver's entry.
  void ExtendedMemory(Registers& regs, SegmentRegisters& sregs);

  // The segment of the expanded-memory manager's device header; INT 67h
  // points into it.
  static constexpr std::uint16_t kEmsSegment = 0xE800;

 private:
  Machine& machine_;
  FarPtr xms_entry_;
  FarPtr dpmi_entry_;
  bool hma_taken_ = false;
};

}  // namespace dos
