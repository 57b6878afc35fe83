// The emulated PC of the DOS editions: a megabyte of memory with the
// interrupt vectors, the BIOS data area and the video memory, the I/O ports
// the programs touch, and the interrupt services of the BIOS, DOS, the mouse
// driver, the multitaskers, the memory managers and the FOSSIL driver.
//
// Video memory is drawn through the terminal as it is written; the BIOS
// keyboard reads the terminal's keys, the mouse driver its mouse reports,
// and the timer runs on an injectable clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/clock.h"
#include "platform/dos/machine_settings.h"
#include "platform/dos/registers.h"

namespace term {
class Terminal;
}

namespace dos {

class VideoCard;
class KeyboardBios;
class MouseDriver;
class TimerChip;
class DosKernel;
class HostServices;
class FossilDriver;

// What happened, for tests and diagnostics.
struct MachineLog {
  std::vector<std::pair<std::uint16_t, std::uint8_t>> port_writes;  // the newest few thousand
  int shadow_updates = 0;        // DESQview update calls
  int bios_cell_calls = 0;       // INT 10h 08h/09h calls
  int dos_critical_prompts = 0;  // critical errors that reached DOS's own handler
  int critical_errors = 0;       // critical errors raised
  int time_slices = 0;           // time slices given away
  std::vector<std::string> opened;  // names INT 21h 3Dh was asked to open
};

class Machine {
 public:
  // A native routine at a far address (a handler a program installs).
  using Routine = std::function<void(Registers&, SegmentRegisters&)>;
  // Ends the program (DOS's abort); the default calls std::exit.
  using TerminateHook = std::function<void(int code)>;

  // The clock defaults to one that follows the terminal.
  Machine(term::Terminal& terminal, MachineSettings settings, Clock* clock = nullptr);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  MachineSettings& settings() { return settings_; }
  term::Terminal& terminal() { return terminal_; }
  Clock& clock() { return *clock_; }
  MachineLog& log() { return log_; }

  // ---- memory ----
  std::uint8_t Peek8(FarPtr at);
  std::uint16_t Peek16(FarPtr at);
  std::uint32_t Peek32(FarPtr at);
  void Poke8(FarPtr at, std::uint8_t value);
  void Poke16(FarPtr at, std::uint16_t value);
  void ReadBlock(FarPtr at, void* out, std::size_t size);
  void WriteBlock(FarPtr at, const void* bytes, std::size_t size);
  // A NUL-terminated text of at most max bytes.
  std::string ReadText(FarPtr at, std::size_t max = 128);

  // ---- ports ----
  std::uint8_t In(std::uint16_t port);
  void Out(std::uint16_t port, std::uint8_t value);
  // A word to a port pair: the low byte to port, the high byte to port + 1.
  void OutWord(std::uint16_t port, std::uint16_t value);
  // Interrupts on or off: while off, the timer interrupt does not count
  // ticks (it is counted up to the moment they go off).
  void SetInterrupts(bool on);
  bool interrupts_on() const { return interrupts_on_; }

  // ---- interrupts ----
  // Calls the handler that the vector points at; a null vector or one at an
  // IRET leaves the registers as they were.
  void Int86(std::uint8_t number, Registers& regs, SegmentRegisters& sregs);
  void Int86(std::uint8_t number, Registers& regs);
  FarPtr GetVector(std::uint8_t number);
  void SetVector(std::uint8_t number, FarPtr handler);
  // Places a routine at a fresh address, as if loaded there.
  FarPtr InstallRoutine(Routine routine);
  // Places a routine at a given address.
  void InstallRoutineAt(FarPtr at, Routine routine);
  // Calls the routine at an address (a driver entry or a saved vector).
  void CallFar(FarPtr entry, Registers& regs, SegmentRegisters& sregs);
  void SetTerminateHook(TerminateHook hook) { terminate_ = std::move(hook); }
  void Terminate(int code);

  // Brings the BIOS tick count up to the clock.
  void UpdateTimer();
  // The terminal shows what video memory holds now.
  void Flush();

  // The devices, for the services and for tests.
  VideoCard& video() { return *video_; }
  KeyboardBios& keyboard() { return *keyboard_; }
  MouseDriver& mouse() { return *mouse_; }
  TimerChip& timer() { return *timer_; }
  DosKernel& kernel() { return *kernel_; }
  FossilDriver& fossil() { return *fossil_; }

  // The segment that holds the emulated ROM's handlers and routines.
  static constexpr std::uint16_t kRomSegment = 0xF000;

 private:
  std::size_t Linear(FarPtr at) const;
  void Touched(std::size_t linear, std::size_t size);
  void Touching(std::size_t linear, std::size_t size);

  term::Terminal& terminal_;
  MachineSettings settings_;
  std::unique_ptr<Clock> own_clock_;
  Clock* clock_;
  MachineLog log_;
  std::vector<std::uint8_t> memory_;
  std::map<std::uint32_t, Routine> routines_;  // by linear address
  std::uint16_t next_routine_ = 0x1000;
  bool interrupts_on_ = true;
  TerminateHook terminate_;
  std::unique_ptr<VideoCard> video_;
  std::unique_ptr<KeyboardBios> keyboard_;
  std::unique_ptr<MouseDriver> mouse_;
  std::unique_ptr<TimerChip> timer_;
  std::unique_ptr<DosKernel> kernel_;
  std::unique_ptr<HostServices> host_;
  std::unique_ptr<FossilDriver> fossil_;
};

}  // namespace dos
