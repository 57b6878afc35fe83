// Memory, ports and the interrupt vectors; the devices do the rest.
#include "platform/dos/machine.h"

#include <algorithm>
#include <cstdlib>

#include "platform/dos/bios_data_area.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/fossil_driver.h"
#include "platform/dos/host_services.h"
#include "platform/dos/keyboard_bios.h"
#include "platform/dos/mouse_driver.h"
#include "platform/dos/timer_chip.h"
#include "platform/dos/video_card.h"
#include "platform/term/terminal.h"

namespace dos {
namespace {

// A megabyte and the high memory area above it.
constexpr std::size_t kMemorySize = 0x110000;
// The range is half-open, as is the tick range below: the start is inside it and the end is the
// first byte after it, which is what the overlap tests in Touching and Touched expect.
constexpr std::size_t kVideoStart = 0xA0000;
constexpr std::size_t kVideoEnd = 0xC0000;
constexpr std::size_t kTickStart = (bda::kSegment << 4) + bda::kTickCount;
constexpr std::size_t kTickEnd = (bda::kSegment << 4) + bda::kMidnightFlag + 1;

constexpr std::uint8_t kIret = 0xCF;
constexpr std::size_t kPortLogLimit = 4096;
// An IRET in the ROM that unused vectors point at.
constexpr FarPtr kIretStub{Machine::kRomSegment, 0xFF53};
// The first byte of a routine: anything but an IRET.
constexpr std::uint8_t kRoutineMark = 0xEA;
// Each native routine takes this many bytes of address space.
constexpr std::uint16_t kRoutineSpacing = 4;
// Where INT 67h points inside the manager's segment.
constexpr std::uint16_t kEmsEntryOffset = 0x0012;

}  // namespace

// The order of the steps matters. The IRET stub and the vectors that point at it come first, then
// the devices, and the hooks last, because each hook replaces a stub vector and needs its device
// to exist.
Machine::Machine(term::Terminal& terminal, MachineSettings settings, Clock* clock)
    : terminal_(terminal), settings_(std::move(settings)), memory_(kMemorySize, 0) {
  if (clock == nullptr) {
    own_clock_ = std::make_unique<TerminalClock>(terminal_);
    clock = own_clock_.get();
  }
  clock_ = clock;
  memory_[kIretStub.Linear()] = kIret;
  for (int n = 0; n < 256; ++n) SetVector(static_cast<std::uint8_t>(n), kIretStub);
  Poke16({bda::kSegment, bda::kMemorySize}, 640);

  // Once timer_ and video_ are set, reads of the tick count and writes to video memory reach those
  // devices, even while the rest are still being made. The null tests in Touching, Touched and
  // UpdateTimer cover the time before that.
  mouse_ = std::make_unique<MouseDriver>(*this);
  timer_ = std::make_unique<TimerChip>(*this);
  video_ = std::make_unique<VideoCard>(*this);
  keyboard_ = std::make_unique<KeyboardBios>(*this);
  kernel_ = std::make_unique<DosKernel>(*this);
  host_ = std::make_unique<HostServices>(*this);
  fossil_ = std::make_unique<FossilDriver>(*this, settings_.fossil_fd);

  // The routine keeps a bare device pointer. That holds because the machine owns both the devices
  // and the routines, so no call through CallFar outlives the device.
  auto hook = [this](std::uint8_t n, auto method, auto* device) {
    SetVector(n, InstallRoutine([device, method](Registers& r, SegmentRegisters& s) { (device->*method)(r, s); }));
  };
  hook(0x10, &VideoCard::Service, video_.get());
  hook(0x11, &HostServices::Equipment, host_.get());
  hook(0x12, &HostServices::MemorySize, host_.get());
  hook(0x14, &FossilDriver::Service, fossil_.get());
  hook(0x15, &HostServices::System, host_.get());
  hook(0x16, &KeyboardBios::Service, keyboard_.get());
  hook(0x1A, &TimerChip::Service, timer_.get());
  hook(0x21, &DosKernel::Service, kernel_.get());
  hook(0x24, &DosKernel::DefaultCriticalError, kernel_.get());
  hook(0x2F, &HostServices::Multiplex, host_.get());
  switch (settings_.mouse) {
    case MouseKind::kNoVector:
      SetVector(0x33, {});
      break;
    // The vector still points at the IRET stub from the loop above.
    case MouseKind::kIretVector:
      break;
    default:
      hook(0x33, &MouseDriver::Service, mouse_.get());
  }
  if (settings_.ems) {
    // The entry has a fixed address instead of a fresh ROM one, because the vector's segment has
    // to be that of the manager's device header.
    FarPtr entry{HostServices::kEmsSegment, kEmsEntryOffset};
    HostServices* host = host_.get();
    InstallRoutineAt(entry, [host](Registers& r, SegmentRegisters& s) { host->ExpandedMemory(r, s); });
    SetVector(0x67, entry);
  }
  UpdateTimer();
}

Machine::~Machine() = default;

// The result is at most kMemorySize, so the callers can subtract it from kMemorySize without
// wrapping below zero. A result equal to kMemorySize means that no byte is left to read or write.
std::size_t Machine::Linear(FarPtr at) const {
  return std::min<std::size_t>(at.Linear(), kMemorySize);
}

// Runs before a read, so that the count in memory is current when it is copied out.
void Machine::Touching(std::size_t linear, std::size_t size) {
  if (timer_ && linear < kTickEnd && linear + size > kTickStart) timer_->UpdateTicks();
}

// Runs after the bytes are stored, so the card finds the new contents in memory. Two bytes at
// 9FFFEh end at A0000h and miss the range; two at 9FFFFh reach one byte into it and count.
void Machine::Touched(std::size_t linear, std::size_t size) {
  if (video_ && linear < kVideoEnd && linear + size > kVideoStart) video_->MemoryWritten(linear, size);
}

// Bytes past the end of memory read as FFh and the address does not wrap. FFFF:FFFF is linear
// 10FFEFh, which leaves 17 bytes, so a read of 20 gives 17 from memory and three of FFh.
void Machine::ReadBlock(FarPtr at, void* out, std::size_t size) {
  std::size_t linear = Linear(at);
  std::size_t n = std::min(size, kMemorySize - linear);
  Touching(linear, n);
  std::copy_n(memory_.begin() + static_cast<std::ptrdiff_t>(linear), n, static_cast<std::uint8_t*>(out));
  std::fill_n(static_cast<std::uint8_t*>(out) + n, size - n, 0xFF);
}

// Bytes past the end of memory are dropped.
void Machine::WriteBlock(FarPtr at, const void* bytes, std::size_t size) {
  std::size_t linear = Linear(at);
  std::size_t n = std::min(size, kMemorySize - linear);
  std::copy_n(static_cast<const std::uint8_t*>(bytes), n, memory_.begin() + static_cast<std::ptrdiff_t>(linear));
  Touched(linear, n);
}

std::uint8_t Machine::Peek8(FarPtr at) {
  std::uint8_t v;
  ReadBlock(at, &v, 1);
  return v;
}

std::uint16_t Machine::Peek16(FarPtr at) {
  std::uint8_t v[2];
  ReadBlock(at, v, 2);
  return static_cast<std::uint16_t>(v[0] | v[1] << 8);
}

std::uint32_t Machine::Peek32(FarPtr at) {
  std::uint8_t v[4];
  ReadBlock(at, v, 4);
  // The top byte is widened before its shift, since a value of 80h or more would otherwise be
  // shifted into the sign bit of an int.
  return static_cast<std::uint32_t>(v[0] | v[1] << 8 | v[2] << 16) | static_cast<std::uint32_t>(v[3]) << 24;
}

void Machine::Poke8(FarPtr at, std::uint8_t value) { WriteBlock(at, &value, 1); }

// Both bytes go in one block, so the video card is told once about a complete cell and never sees
// a new character with the old attribute.
void Machine::Poke16(FarPtr at, std::uint16_t value) {
  std::uint8_t v[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
  WriteBlock(at, v, 2);
}

// Stops at the NUL, at max bytes or at the end of memory, whichever comes first. It reads memory_
// directly and so does not bring the tick count up to date.
std::string Machine::ReadText(FarPtr at, std::size_t max) {
  std::string text;
  std::size_t linear = Linear(at);
  for (std::size_t i = linear; i < kMemorySize && text.size() < max && memory_[i] != 0; ++i) {
    text.push_back(static_cast<char>(memory_[i]));
  }
  return text;
}

std::uint8_t Machine::In(std::uint16_t port) {
  // An I/O read takes about a microsecond on the bus.
  clock_->Pass(1);
  std::uint8_t value = 0xFF;
  // The timer is asked only about ports the video card does not claim; a port neither claims reads
  // FFh.
  if (video_->In(port, &value) || timer_->In(port, &value)) return value;
  return 0xFF;
}

void Machine::Out(std::uint16_t port, std::uint8_t value) {
  // The log keeps the newest writes: busy waits write ports all the time.
  if (log_.port_writes.size() >= kPortLogLimit) {
    // Dropping 2048 entries at once keeps the cost of moving the rest from falling on every write.
    log_.port_writes.erase(log_.port_writes.begin(), log_.port_writes.begin() + kPortLogLimit / 2);
  }
  log_.port_writes.emplace_back(port, value);
  if (!video_->Out(port, value)) timer_->Out(port, value);
}

void Machine::OutWord(std::uint16_t port, std::uint16_t value) {
  // The low byte must go first, since index and data pairs rely on it: 0A0Eh to port 3D4h selects
  // register 0Eh, then writes 0Ah to it through 3D5h.
  Out(port, static_cast<std::uint8_t>(value));
  Out(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

// A vector is four bytes at segment 0, offset word first and segment word second: INT 21h has its
// offset at 84h and its segment at 86h.
FarPtr Machine::GetVector(std::uint8_t number) {
  FarPtr at{0, static_cast<std::uint16_t>(number * 4)};
  return {Peek16({0, static_cast<std::uint16_t>(at.offset + 2)}), Peek16(at)};
}

void Machine::SetVector(std::uint8_t number, FarPtr handler) {
  std::uint16_t at = static_cast<std::uint16_t>(number * 4);
  Poke16({0, at}, handler.offset);
  Poke16({0, static_cast<std::uint16_t>(at + 2)}, handler.segment);
}

FarPtr Machine::InstallRoutine(Routine routine) {
  FarPtr at{kRomSegment, next_routine_};
  next_routine_ = static_cast<std::uint16_t>(next_routine_ + kRoutineSpacing);
  InstallRoutineAt(at, std::move(routine));
  return at;
}

// Routines are keyed by linear address, so F000:1000 and F100:0000 reach the same one. The mark
// replaces whatever byte was there, because CallFar takes an IRET to mean that there is nothing to
// call.
void Machine::InstallRoutineAt(FarPtr at, Routine routine) {
  memory_[Linear(at)] = kRoutineMark;
  routines_[at.Linear()] = std::move(routine);
}

// The memory byte is tested before the routine is looked up, so a program that writes an IRET over
// an entry disables it. An address without a routine returns with the registers unchanged.
void Machine::CallFar(FarPtr entry, Registers& regs, SegmentRegisters& sregs) {
  if (entry.IsNull()) return;
  std::size_t linear = Linear(entry);
  if (linear >= kMemorySize || memory_[linear] == kIret) return;
  auto it = routines_.find(static_cast<std::uint32_t>(linear));
  if (it == routines_.end()) return;
  // A copy: the routine may install or replace routines while it runs.
  Routine routine = it->second;
  routine(regs, sregs);
}

void Machine::Int86(std::uint8_t number, Registers& regs, SegmentRegisters& sregs) {
  // Ticks are brought up to date before the handler runs. The vector is read anew on each call, so
  // a replaced handler takes effect at once.
  UpdateTimer();
  CallFar(GetVector(number), regs, sregs);
}

void Machine::Int86(std::uint8_t number, Registers& regs) {
  SegmentRegisters sregs;
  Int86(number, regs, sregs);
}

void Machine::Terminate(int code) {
  // A hook may return, and then so does Terminate; callers cannot count on it ending the program.
  if (terminate_) {
    terminate_(code);
    return;
  }
  std::exit(code);
}

void Machine::SetInterrupts(bool on) {
  // The order differs by direction: going off, the ticks are counted while the flag still says on;
  // coming on, the flag is set before the update.
  if (!on) UpdateTimer();
  interrupts_on_ = on;
  if (on) UpdateTimer();
}

void Machine::UpdateTimer() {
  if (timer_) timer_->UpdateTicks();
}

void Machine::Flush() { terminal_.LockedFlush(); }

}  // namespace dos
