// What the machine runs on and under: the equipment and memory-size BIOS
// calls (INT 11h, 12h), the multitasker services (INT 15h, INT 2Fh), the
// DPMI host, the expanded-memory manager (INT 67h) and the extended-memory
// driver with its far entry.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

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
  // INT 67h: the status calls, allocate (43h), free (45h) and move
  // (5700h) of page blocks.
  void ExpandedMemory(Registers& regs, SegmentRegisters& sregs);
  // The extended-memory driver's entry, with allocate (09h), free (0Ah) and
  // move (0Bh) of blocks.
  void ExtendedMemory(Registers& regs, SegmentRegisters& sregs);

  // The segment of the expanded-memory manager's device header; INT 67h
  // points into it.
  static constexpr std::uint16_t kEmsSegment = 0xE800;

 private:
  // Allocated blocks by handle: EMS in 16 KB pages, XMS in 1 KB units.
  using Blocks = std::map<std::uint16_t, std::vector<std::uint8_t>>;
  // Bytes at `address` of a block, or of conventional memory when `block`
  // is null (the address then linear); false when the range leaves it.
  bool CopyIn(const std::vector<std::uint8_t>* block, std::uint32_t address, std::vector<std::uint8_t>& out,
              std::uint32_t size);
  bool CopyOut(std::vector<std::uint8_t>* block, std::uint32_t address, const std::vector<std::uint8_t>& bytes);
  bool MoveBlocks(Blocks& blocks, std::uint32_t size, bool source_held, std::uint16_t source_handle,
                  std::uint32_t source, bool dest_held, std::uint16_t dest_handle, std::uint32_t dest);

  Machine& machine_;
  Blocks ems_blocks_;
  Blocks xms_blocks_;
  std::uint16_t next_ems_handle_ = 1;
  std::uint16_t next_xms_handle_ = 1;
  FarPtr xms_entry_;
  FarPtr dpmi_entry_;
  bool hma_taken_ = false;
};

}  // namespace dos
