#include "platform/dos/host_services.h"

#include "platform/dos/bios_data_area.h"
#include "platform/dos/machine.h"

namespace dos {
namespace {

constexpr std::uint16_t kEmsPageFrame = 0xE000;
constexpr std::uint8_t kEmsVersion = 0x40;
constexpr std::uint16_t kVcpiVersion = 0x0100;
constexpr std::uint16_t kXmsVersion = 0x0300;
constexpr std::uint16_t kXmsRevision = 0x0308;
constexpr std::uint16_t kDpmiVersion = 0x005A;

}  // namespace

HostServices::HostServices(Machine& machine) : machine_(machine) {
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

void HostServices::Multiplex(Registers& regs, SegmentRegisters& sregs) {
  const MachineSettings& s = machine_.settings();
  switch (regs.ax) {
    case 0x1600:
      // Windows in enhanced mode answers with its version; 0 means none.
      if (s.windows_version != 0) {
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

void HostServices::ExpandedMemory(Registers& regs, SegmentRegisters&) {
  const MachineSettings& s = machine_.settings();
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
    case 0x46:
      regs.ax = kEmsVersion;
      return;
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

void HostServices::ExtendedMemory(Registers& regs, SegmentRegisters&) {
  const MachineSettings& s = machine_.settings();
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
      regs.ax = hma_taken_ ? 1 : 0;
      hma_taken_ = false;
      return;
    case 0x08:
      regs.ax = s.xms_free_kb;
      regs.dx = s.xms_free_kb;
      regs.set_bl(0);
      return;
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

}  // namespace dos
