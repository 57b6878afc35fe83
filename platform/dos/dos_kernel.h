// The DOS services (INT 21h) the programs call: version, vectors, the
// DESQview probe through set-date, country information, files and devices,
// and the critical errors that a drive raises through INT 24h.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/dos/registers.h"
#include "platform/fs/dos_fs.h"

namespace dos {

class Machine;

// Sizes of the country records DOS hands out.
inline constexpr int kCountryInfoSize = 34;
inline constexpr int kExtendedCountryInfoSize = 41;

class DosKernel {
 public:
  explicit DosKernel(Machine& machine);

  // INT 21h.
  void Service(Registers& regs, SegmentRegisters& sregs);
  // DOS's own critical-error handler (the INT 24h vector at start).
  void DefaultCriticalError(Registers& regs, SegmentRegisters& sregs);
  // Raises a critical error through INT 24h; returns the answer in AL
  // (0 ignore, 1 retry, 2 abort, 3 fail).
  std::uint8_t RaiseCriticalError(std::uint8_t flags, std::uint8_t drive, std::uint8_t code);

  int open_handles() const { return static_cast<int>(handles_.size()); }

  // The functions of the service, as its table calls them.
  void SetVector(Registers& regs, SegmentRegisters& sregs);
  void SetDate(Registers& regs, SegmentRegisters& sregs);
  void Version(Registers& regs, SegmentRegisters& sregs);
  void GetVector(Registers& regs, SegmentRegisters& sregs);
  void Country(Registers& regs, SegmentRegisters& sregs);
  void Open(Registers& regs, SegmentRegisters& sregs);
  void Close(Registers& regs, SegmentRegisters& sregs);
  void Read(Registers& regs, SegmentRegisters& sregs);
  void DeviceControl(Registers& regs, SegmentRegisters& sregs);
  void ExtendedCountry(Registers& regs, SegmentRegisters& sregs);

 private:
  // Waits for a drive that is not ready the way DOS does: through INT 24h
  // until it is ready or the answer gives up. False when the call fails
  // (the registers then hold the error).
  bool WaitForDrive(char drive, Registers& regs);
  void Fail(Registers& regs, std::uint16_t error);

  struct Handle {
    bool device = false;
    dosfs::File file;
  };
  Machine& machine_;
  std::map<std::uint16_t, Handle> handles_;
  FarPtr disk_header_;
  FarPtr upper_case_table_;
};

}  // namespace dos
