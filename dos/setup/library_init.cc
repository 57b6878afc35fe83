// Start and end of the library in the DOS edition: the DOS version and
// 40-column checks, the equipment word, the memory environment on request,
// the options, and the critical-error hook.
#include <cstdio>
#include <cstdlib>

#include "dos/setup/dos_backend.h"
#include "video/backend.h"
#include "video/keys.h"

namespace video {
namespace {

using ::dos::FarPtr;
using ::dos::Registers;
using ::dos::SegmentRegisters;

constexpr std::uint16_t kOptMemoryEnvironment = 0x0008;
constexpr std::uint16_t kFeatUltraVision = 0x0004;
constexpr std::uint16_t kFeatMemoryEnvironment = 0x0008;
constexpr std::uint16_t kDos3 = 0x0300;
// The major version is in the high byte and the minor in the low: 1Eh is 30, so this is 3.30, and
// versions compare as plain numbers.
constexpr std::uint16_t kDos330 = 0x031E;
constexpr std::uint8_t kIret = 0xCF;

bool initialised = false;
bool exit_registered = false;
std::uint16_t start_position = 0;
std::uint16_t start_shape = 0;
std::uint16_t dos_version = 0;
std::uint8_t equipment_flags = 0;
dos_backend::MemoryInfo memory;

void ExitAtProgramEnd() { VideoLibraryExit(); }

[[noreturn]] void Refuse(const char* message, int code) {
  // A real terminal is given back first, or the message would vanish with
  // the screen.
  dos_backend::CloseMachine();
  std::fputs(message, stderr);
  std::exit(code);
}

using dos_backend::Call;

// Function 35h returns the handler in ES:BX; for vector 2Fh, AX is 352Fh.
FarPtr VectorOf(std::uint8_t number) {
  Registers regs;
  SegmentRegisters sregs;
  regs.ax = static_cast<std::uint16_t>(0x3500 | number);
  dos_backend::Interrupt(0x21, regs, sregs);
  return {sregs.es, regs.bx};
}

// The expanded-memory manager is a character device that is ready for
// output; a plain file of that name is not it.
bool EmsDeviceReady() {
  ::dos::Machine& pc = dos_backend::LinkedMachine();
  constexpr FarPtr kName{0x2000, 0x0000};
  // The nine bytes include the terminating zero that the open call needs.
  pc.WriteBlock(kName, "EMMXXXX0", 9);
  Registers open;
  SegmentRegisters sregs;
  open.ax = 0x3D00;
  open.dx = kName.offset;
  sregs.ds = kName.segment;
  dos_backend::Interrupt(0x21, open, sregs);
  if (open.carry) return false;
  std::uint16_t handle = open.ax;
  bool ready = false;
  Registers info = Call(0x21, 0x4400, handle);
  // Bit 7 of the device word is set for a character device and clear for a disk file.
  if (!info.carry && (info.dx & 0x80)) {
    Registers status = Call(0x21, 0x4407, handle);
    ready = !status.carry && status.al() == 0xFF;
  }
  // The handle is closed whatever the two checks said, so a failed probe does not use one up.
  Call(0x21, 0x3E00, handle);
  return ready;
}

// The XMS driver is entered by a far call, not an interrupt, so memory.xms_entry must be filled in
// before this runs.
void CallXms(Registers& regs) {
  SegmentRegisters sregs;
  dos_backend::LinkedMachine().CallFar(memory.xms_entry, regs, sregs);
}

Registers Xms(std::uint16_t ax, std::uint16_t dx = 0) {
  Registers regs;
  regs.ax = ax;
  regs.dx = dx;
  CallXms(regs);
  return regs;
}

}  // namespace

// The order matters. The equipment flags must exist before SetupVideoBuffer picks an adapter, and
// ScreenColumns is known only after it, which is why the 40-column check comes so late.
void VideoLibraryInit() {
  if (initialised) Refuse("\nVideo library has already been initialized!\a\n", 255);
  initialised = true;
  dos_version = dos_backend::DosVersion();
  if (dos_version < kDos3) Refuse("\nVideo library requires DOS 3.0 or higher!\a\n", 255);
  dos_backend::DecodeEquipmentList();
  if (VideoOptions & kOptMemoryEnvironment) {
    dos_backend::DetectMemoryEnvironment();
    VideoFeatures |= kFeatMemoryEnvironment;
  }
  SetupVideoBuffer();
  if (ScreenColumns == 40) Refuse("\nVideo library does not support 40-column mode!\a\n", 255);
  start_position = GetCursorPos();
  // Shape 0 only asks for the current shape. It is kept before SetCursorType changes the cursor,
  // so that VideoLibraryExit can put it back.
  start_shape = SetCursorShape(0);
  SetCursorType(0);
  if (dos_backend::UltraVisionFlags() & 0x80) VideoFeatures |= kFeatUltraVision;
  if ((VideoOptions & kOptMouse) && MouseDriverInit() != 0) VideoFeatures |= kFeatMouse;
  if ((VideoOptions & kOptEnhancedKeyboard) && DetectEnhancedKeyboard() == 1) VideoFeatures |= kFeatEnhancedKeyboard;
  if (VideoOptions & kOptNls) {
    // The extended country calls that NlsInit relies on came with DOS 3.30, so an older DOS gets
    // the defaults and a cleared feature bit.
    if (dos_version < kDos330) {
      VideoFeatures &= static_cast<std::uint16_t>(~kFeatNls);
      dos_backend::ResetNls();
    } else {
      dos_backend::NlsInit();
      VideoFeatures |= kFeatNls;
    }
  }
  dos_backend::PushCritErrHandler(dos_backend::CriticalErrorWindow);
  // Registered once even if the library is started again after an exit. An explicit exit clears
  // initialised, so the call at program end then returns at once.
  if (!exit_registered) {
    exit_registered = true;
    std::atexit(ExitAtProgramEnd);
  }
}

// The steps that talk to the BIOS or the mouse come before CloseMachine, since a later call
// through LinkedMachine could open a new machine.
void VideoLibraryExit() {
  if (!initialised) return;
  if (VideoFeatures & kFeatMouse) dos_backend::MouseDriverReset();
  SetCursorShape(start_shape);
  if (VideoOptions & kOptRestoreCursor) SetCursorPos(start_position);
  VideoCleanup();
  // Empties the whole handler stack, including handlers pushed since the start, before the vector
  // itself is restored.
  while (dos_backend::PopCritErrHandler() != -1) {
  }
  dos_backend::RestoreCritErrVector();
  dos_backend::CloseMachine();
  initialised = false;
}

namespace dos_backend {

std::uint16_t DosVersion() {
  Registers r = Call(0x21, 0x3000);
  return static_cast<std::uint16_t>(r.al() << 8 | r.ah());
}

std::uint16_t DosVersionWord() { return dos_version; }

void DecodeEquipmentList() {
  std::uint16_t word = Call(0x11, 0).ax;
  // Some BIOSes hand the word back with its bytes exchanged, marked by bit 13.
  if (word & 0x2000) word = static_cast<std::uint16_t>(word << 8 | word >> 8);
  // Bits 4 and 5 give the initial video mode: 3 is monochrome, 2 is 80-column colour, and the rest
  // are treated as 40-column colour. GetAdapterType falls back on the result when the video BIOS
  // cannot name the adapter.
  switch ((word >> 4) & 0x03) {
    case 3: equipment_flags = 0x40; break;
    case 2: equipment_flags = 0x20; break;
    default: equipment_flags = 0x10; break;
  }
}

std::uint8_t EquipmentFlags() { return equipment_flags; }

// Starts from an empty record, so a repeated call keeps nothing old. With no usable handler on
// interrupt 2Fh it stops at once, and the expanded-memory probe is skipped too.
void DetectMemoryEnvironment() {
  memory = MemoryInfo{};
  FarPtr multiplex = VectorOf(0x2F);
  if (multiplex.IsNull() || LinkedMachine().Peek8(multiplex) == kIret) return;
  {
    Registers regs;
    SegmentRegisters sregs;
    regs.ax = 0x1687;
    Interrupt(0x2F, regs, sregs);
    if (regs.ax == 0) {
      memory.flags |= kMemDpmi;
      memory.dpmi_processor = regs.cl();
      memory.dpmi_flags = regs.bx;
      memory.dpmi_version = regs.dx;
      memory.dpmi_entry = {sregs.es, regs.di};
    }
  }
  if (EmsDeviceReady()) {
    memory.flags |= kMemEms;
    memory.ems_frame = Call(0x67, 0x4100).bx;
    memory.ems_version = Call(0x67, 0x4600).ax;
    // VCPI is reached through the expanded-memory interrupt, so it is asked about only with EMS
    // present, and only when no DPMI host has answered.
    if (!(memory.flags & kMemDpmi)) {
      Registers vcpi = Call(0x67, 0xDE00);
      if (vcpi.ah() == 0) {
        memory.flags |= kMemVcpi;
        memory.vcpi_version = vcpi.bx;
      }
    }
  }
  if (Call(0x2F, 0x4300).al() == 0x80) {
    memory.flags |= kMemXms;
    Registers regs;
    SegmentRegisters sregs;
    regs.ax = 0x4310;
    Interrupt(0x2F, regs, sregs);
    memory.xms_entry = {sregs.es, regs.bx};
    Registers version = Xms(0x0000);
    memory.xms_version = version.ax;
    memory.xms_revision = version.bx;
    if (version.dx != 0) memory.flags |= kMemHma;
  }
  if (memory.flags & kMemHma) {
    // The high memory area is claimed and given straight back: a successful claim shows that it is
    // free.
    if (Xms(0x0100, 0xFFFF).ax != 0) {
      Xms(0x0200);
      memory.hma_size = 0x0FFF;
    }
  }
  if (memory.flags & kMemXms) {
    Registers free = Xms(0x0800);
    memory.xms_free_kb = free.dx;
    memory.xms_largest_kb = free.ax;
    // A request for FFFFh paragraphs is too big to be met; the failing call reports the largest
    // free upper block in DX.
    memory.umb_largest = Xms(0x1000, 0xFFFF).dx;
  }
  if (memory.flags & kMemEms) {
    Registers pages = Call(0x67, 0x4200);
    // AH is the manager's status; on an error the page counts stay 0.
    if (pages.ah() == 0) {
      memory.ems_free_pages = pages.bx;
      memory.ems_total_pages = pages.dx;
    }
  }
}

const MemoryInfo& Memory() { return memory; }

}  // namespace dos_backend
}  // namespace video
