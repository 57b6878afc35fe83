/*
 * Answers the calls with which a program finds out what machine and host it runs on and gets
 * memory beyond the conventional 640 KB. The machine's settings decide which services exist and
 * hold the free EMS pages and XMS kilobytes, which shrink and grow as blocks come and go.
 * Multiplex gives out the address of the XMS entry that the constructor installed, and calls to it
 * land in ExtendedMemory. Blocks are host vectors found by handle, and the EMS and XMS moves share
 * MoveBlocks, which reads with CopyIn and writes with CopyOut.
 */
#include "platform/dos/host_services.h"

#include <algorithm>

#include "platform/bytes/byte_field.h"
#include "platform/dos/bios_data_area.h"
#include "platform/dos/machine.h"

namespace dos {
namespace {

constexpr std::uint16_t kEmsPageFrame = 0xE000;
constexpr std::uint8_t kEmsVersion = 0x40;
constexpr std::uint16_t kVcpiVersion = 0x0100;
constexpr std::uint16_t kXmsVersion = 0x0300;
constexpr std::uint16_t kXmsRevision = 0x0308;
// The low byte 5Ah is 90 and the high byte 0, which makes DPMI 0.90.
constexpr std::uint16_t kDpmiVersion = 0x005A;
constexpr std::uint32_t kEmsPageBytes = 16384;
constexpr std::uint32_t kConventionalTop = 0xA0000;
// EMS status codes.
constexpr std::uint8_t kEmsBadHandle = 0x83;
constexpr std::uint8_t kEmsTooFewPages = 0x88;
constexpr std::uint8_t kEmsZeroPages = 0x89;
constexpr std::uint8_t kEmsBadRange = 0x93;
// XMS error codes.
constexpr std::uint8_t kXmsFull = 0xA0;
constexpr std::uint8_t kXmsBadHandle = 0xA2;
constexpr std::uint8_t kXmsBadMove = 0xA7;

}  // namespace

HostServices::HostServices(Machine& machine) : machine_(machine) {
  // The routine keeps this object's address, so the object must stay where it is as long as a
  // program can call the entry.
  xms_entry_ = machine_.InstallRoutine(
      [this](Registers& regs, SegmentRegisters& sregs) { ExtendedMemory(regs, sregs); });
  // Switching to protected mode is beyond this machine: the entry returns.
  dpmi_entry_ = machine_.InstallRoutine([](Registers&, SegmentRegisters&) {});
  if (machine_.settings().ems) {
    // The manager's device name sits at offset 10 of the segment that
    // INT 67h points into, where programs look for it.
    machine_.WriteBlock({kEmsSegment, 10}, "EMMXXXX0", 8);
  }
}

void HostServices::Equipment(Registers& regs, SegmentRegisters&) {
  regs.ax = machine_.Peek16({bda::kSegment, bda::kEquipment});
}

void HostServices::MemorySize(Registers& regs, SegmentRegisters&) { regs.ax = 640; }

void HostServices::System(Registers& regs, SegmentRegisters&) {
  // AX 1000h: DESQview's give-up-the-time-slice call.
  if (regs.ax == 0x1000 && machine_.settings().desqview) ++machine_.log().time_slices;
}

// Selects on the whole of AX. A service that the settings leave out mostly returns the registers
// unchanged, which a program reads as not installed.
void HostServices::Multiplex(Registers& regs, SegmentRegisters& sregs) {
  const MachineSettings& s = machine_.settings();
  switch (regs.ax) {
    case 0x1600:
      // Windows in enhanced mode answers with its version; 0 means none.
      if (s.windows_version != 0) {
        // The major number goes to AL and the minor to AH: 030Ah becomes AL 3 and AH 10, Windows
        // 3.10.
        regs.set_al(static_cast<std::uint8_t>(s.windows_version >> 8));
        regs.set_ah(static_cast<std::uint8_t>(s.windows_version));
      } else {
        regs.set_al(0);
      }
      break;
    case 0x1680:
      if (s.windows_version >= 0x0300 || s.os2_vdm) {
        ++machine_.log().time_slices;
        regs.set_al(0);
      }
      break;
    case 0x1687:
      if (s.dpmi) {
        regs.ax = 0;
        regs.bx = 0x0001;
        regs.cx = 0x0004;  // a 486
        regs.dx = kDpmiVersion;
        sregs.es = dpmi_entry_.segment;
        regs.di = dpmi_entry_.offset;
      }
      break;
    case 0x4300:
      if (s.xms) regs.set_al(0x80);
      break;
    case 0x4310:
      if (s.xms) {
        sregs.es = xms_entry_.segment;
        regs.bx = xms_entry_.offset;
      }
      break;
    default:
      break;
  }
}

// The status comes back in AH, 0 for success. Page mapping, function 44h, has no case and gets
// 84h, so data reaches the blocks through the move of function 57h.
void HostServices::ExpandedMemory(Registers& regs, SegmentRegisters& sregs) {
  MachineSettings& s = machine_.settings();
  if (!s.ems) return;
  switch (regs.ah()) {
    case 0x41:
      regs.set_ah(0);
      regs.bx = kEmsPageFrame;
      return;
    case 0x42:
      regs.set_ah(0);
      regs.bx = s.ems_pages_free;
      regs.dx = s.ems_pages_total;
      return;
    case 0x43: {
      if (regs.bx == 0) {
        regs.set_ah(kEmsZeroPages);
        return;
      }
      if (regs.bx > s.ems_pages_free) {
        regs.set_ah(kEmsTooFewPages);
        return;
      }
      // The settings hold the live count, which function 42h reports and function 45h raises again
      // from the size of the freed block. Four pages out of 100 leave 96 and make a zeroed block
      // of 65536 bytes.
      s.ems_pages_free = static_cast<std::uint16_t>(s.ems_pages_free - regs.bx);
      const std::uint16_t handle = next_ems_handle_++;
      ems_blocks_[handle].assign(static_cast<std::size_t>(regs.bx) * kEmsPageBytes, 0);
      regs.set_ah(0);
      regs.dx = handle;
      return;
    }
    case 0x45: {
      const auto block = ems_blocks_.find(regs.dx);
      if (block == ems_blocks_.end()) {
        regs.set_ah(kEmsBadHandle);
        return;
      }
      s.ems_pages_free = static_cast<std::uint16_t>(s.ems_pages_free + block->second.size() / kEmsPageBytes);
      ems_blocks_.erase(block);
      regs.set_ah(0);
      return;
    }
    case 0x46:
      regs.ax = kEmsVersion;
      return;
    case 0x57: {
      if (regs.al() != 0x00) {
        regs.set_ah(0x84);
        return;
      }
      // The move descriptor: length, then source and destination as type
      // (0 conventional, 1 expanded), handle, offset and segment or page.
      std::uint8_t d[18];
      machine_.ReadBlock({sregs.ds, regs.si}, d, sizeof d);
      // Decodes the seven bytes of one end of the move. In expanded memory the result is a
      // position in the block: page 2, offset 100h gives 2 * 16384 + 256 = 33024. In conventional
      // memory it is the linear address: 2000h:0010h gives 20010h.
      const auto end = [&](const std::uint8_t* p, bool& held, std::uint16_t& handle) {
        held = p[0] == 1;
        handle = bytes::GetU16(p + 1);
        const std::uint16_t offset = bytes::GetU16(p + 3);
        const std::uint16_t base = bytes::GetU16(p + 5);
        return held ? static_cast<std::uint32_t>(base) * kEmsPageBytes + offset
                    : FarPtr{base, offset}.Linear();
      };
      bool source_held = false, dest_held = false;
      std::uint16_t source_handle = 0, dest_handle = 0;
      const std::uint32_t source = end(d + 4, source_held, source_handle);
      const std::uint32_t dest = end(d + 11, dest_held, dest_handle);
      const bool ok = MoveBlocks(ems_blocks_, bytes::GetU32(d), source_held, source_handle, source, dest_held,
                                 dest_handle, dest);
      regs.set_ah(ok ? 0 : kEmsBadRange);
      return;
    }
    case 0xDE:
      if (regs.al() == 0x00 && s.vcpi) {
        regs.set_ah(0);
        regs.bx = kVcpiVersion;
      } else {
        regs.set_ah(0x84);
      }
      return;
    default:
      regs.set_ah(0x84);  // function not supported
  }
}

// Reached by a far call to the address Multiplex hands out, not by an interrupt. Functions that
// can fail return AX 1 for success, or AX 0 with an error code in BL.
void HostServices::ExtendedMemory(Registers& regs, SegmentRegisters& sregs) {
  MachineSettings& s = machine_.settings();
  switch (regs.ah()) {
    case 0x00:
      regs.ax = kXmsVersion;
      regs.bx = kXmsRevision;
      regs.dx = s.hma ? 1 : 0;
      return;
    case 0x01:
      if (s.hma && !hma_taken_) {
        hma_taken_ = true;
        regs.ax = 1;
      } else {
        regs.ax = 0;
        regs.set_bl(0x91);
      }
      return;
    case 0x02:
      // The answer must be taken before the flag is cleared, or a valid release would report
      // failure.
      regs.ax = hma_taken_ ? 1 : 0;
      hma_taken_ = false;
      return;
    case 0x08:
      // The largest free block and the total are the same number, as each block has its own
      // storage and the free memory does not fragment.
      regs.ax = s.xms_free_kb;
      regs.dx = s.xms_free_kb;
      regs.set_bl(0);
      return;
    case 0x09: {
      // A request for 0 KB is accepted and gives a handle to an empty block, unlike EMS function
      // 43h.
      if (regs.dx > s.xms_free_kb) {
        regs.ax = 0;
        regs.set_bl(kXmsFull);
        return;
      }
      s.xms_free_kb = static_cast<std::uint16_t>(s.xms_free_kb - regs.dx);
      const std::uint16_t handle = next_xms_handle_++;
      xms_blocks_[handle].assign(static_cast<std::size_t>(regs.dx) * 1024, 0);
      regs.ax = 1;
      regs.dx = handle;
      return;
    }
    case 0x0A: {
      const auto block = xms_blocks_.find(regs.dx);
      if (block == xms_blocks_.end()) {
        regs.ax = 0;
        regs.set_bl(kXmsBadHandle);
        return;
      }
      s.xms_free_kb = static_cast<std::uint16_t>(s.xms_free_kb + block->second.size() / 1024);
      xms_blocks_.erase(block);
      regs.ax = 1;
      return;
    }
    case 0x0B: {
      // Length, source handle and offset, destination handle and offset;
      // handle 0 is conventional memory with a segment:offset address.
      std::uint8_t d[16];
      machine_.ReadBlock({sregs.ds, regs.si}, d, sizeof d);
      // For handle 0 the high word is the segment and the low word the offset: 12345678h means
      // 1234h:5678h, linear 179B8h. For other handles the value is already the position in the
      // block.
      const auto address = [](std::uint16_t handle, std::uint32_t value) {
        return handle != 0 ? value
                           : FarPtr{static_cast<std::uint16_t>(value >> 16), static_cast<std::uint16_t>(value)}
                                 .Linear();
      };
      const std::uint16_t source_handle = bytes::GetU16(d + 4);
      const std::uint16_t dest_handle = bytes::GetU16(d + 10);
      const bool ok = MoveBlocks(xms_blocks_, bytes::GetU32(d), source_handle != 0, source_handle,
                                 address(source_handle, bytes::GetU32(d + 6)), dest_handle != 0, dest_handle,
                                 address(dest_handle, bytes::GetU32(d + 12)));
      regs.ax = ok ? 1 : 0;
      if (!ok) regs.set_bl(kXmsBadMove);
      return;
    }
    case 0x10:
      // No block is that large: the answer says how large the largest is.
      regs.ax = 0;
      regs.set_bl(s.umb_largest ? 0xB0 : 0xB1);
      regs.dx = s.umb_largest;
      return;
    default:
      regs.ax = 0;
      regs.set_bl(0x80);
  }
}

// A null block stands for conventional memory. The range test subtracts because address + size
// could wrap: FFFFFFF0h plus 20h would come out as 10h and pass.
bool HostServices::CopyIn(const std::vector<std::uint8_t>* block, std::uint32_t address, std::vector<std::uint8_t>& out,
                          std::uint32_t size) {
  out.resize(size);
  if (block == nullptr) {
    if (address > kConventionalTop || size > kConventionalTop - address) return false;
    for (std::uint32_t done = 0; done < size;) {
      const std::uint32_t at = address + done;
      // An offset cannot go past FFFFh, so a long copy moves in pieces, each with a new segment.
      // Address 12345h becomes 1234h:0005h; the offset starts at 15 or less, so a piece of 8000h
      // bytes stays within its segment.
      const std::uint32_t piece = std::min<std::uint32_t>(size - done, 0x8000);
      machine_.ReadBlock({static_cast<std::uint16_t>(at >> 4), static_cast<std::uint16_t>(at & 0xF)},
                         out.data() + done, piece);
      done += piece;
    }
    return true;
  }
  const std::vector<std::uint8_t>& held = *block;
  if (address > held.size() || size > held.size() - address) return false;
  std::copy_n(held.begin() + address, size, out.begin());
  return true;
}

// The range is tested before the first byte is written, so a refused move leaves the destination
// as it was.
bool HostServices::CopyOut(std::vector<std::uint8_t>* block, std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
  const auto size = static_cast<std::uint32_t>(bytes.size());
  if (block == nullptr) {
    if (address > kConventionalTop || size > kConventionalTop - address) return false;
    for (std::uint32_t done = 0; done < size;) {
      const std::uint32_t at = address + done;
      const std::uint32_t piece = std::min<std::uint32_t>(size - done, 0x8000);
      machine_.WriteBlock({static_cast<std::uint16_t>(at >> 4), static_cast<std::uint16_t>(at & 0xF)},
                          bytes.data() + done, piece);
      done += piece;
    }
    return true;
  }
  std::vector<std::uint8_t>& held = *block;
  if (address > held.size() || size > held.size() - address) return false;
  std::copy(bytes.begin(), bytes.end(), held.begin() + address);
  return true;
}

// Both handles are looked up before a byte moves. The source is read completely into a buffer of
// its own before the destination is written, so the two ranges may overlap in the same block or in
// conventional memory.
bool HostServices::MoveBlocks(Blocks& blocks, std::uint32_t size, bool source_held, std::uint16_t source_handle,
                              std::uint32_t source, bool dest_held, std::uint16_t dest_handle, std::uint32_t dest) {
  // Two results need telling apart: true with a null block means conventional memory, while false
  // means a handle that is not in the map.
  const auto held = [&](bool is_held, std::uint16_t handle, std::vector<std::uint8_t>*& block) {
    block = nullptr;
    if (!is_held) return true;
    const auto found = blocks.find(handle);
    if (found == blocks.end()) return false;
    block = &found->second;
    return true;
  };
  std::vector<std::uint8_t>* from = nullptr;
  std::vector<std::uint8_t>* to = nullptr;
  if (!held(source_held, source_handle, from) || !held(dest_held, dest_handle, to)) return false;
  std::vector<std::uint8_t> bytes;
  return CopyIn(from, source, bytes, size) && CopyOut(to, dest, bytes);
}

}  // namespace dos
