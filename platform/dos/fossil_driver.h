// The FOSSIL serial driver (INT 14h) over an inherited descriptor: a serial
// tty, a pty or a socket. DX is the port; the driver serves any port number
// on the one descriptor it was given.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/dos/registers.h"

namespace dos {

class Machine;

// The driver's answer to the initialise call.
inline constexpr std::uint16_t kFossilSignature = 0x1954;

class FossilDriver {
 public:
  FossilDriver(Machine& machine, int fd);

  // INT 14h.
  void Service(Registers& regs, SegmentRegisters& sregs);
  bool active() const { return active_; }
  bool dtr() const { return dtr_; }

  // The functions of the service, as its table calls them.
  void SetRate(Registers& regs, SegmentRegisters& sregs);
  void Transmit(Registers& regs, SegmentRegisters& sregs);
  void Receive(Registers& regs, SegmentRegisters& sregs);
  void Status(Registers& regs, SegmentRegisters& sregs);
  void Initialise(Registers& regs, SegmentRegisters& sregs);
  void Deinitialise(Registers& regs, SegmentRegisters& sregs);
  void SetDtr(Registers& regs, SegmentRegisters& sregs);
  void DrainOutput(Registers& regs, SegmentRegisters& sregs);
  void PurgeOutput(Registers& regs, SegmentRegisters& sregs);
  void PurgeInput(Registers& regs, SegmentRegisters& sregs);
  void TransmitNoWait(Registers& regs, SegmentRegisters& sregs);
  void PeekInput(Registers& regs, SegmentRegisters& sregs);
  void FlowControl(Registers& regs, SegmentRegisters& sregs);
  void ReadBlock(Registers& regs, SegmentRegisters& sregs);
  void WriteBlock(Registers& regs, SegmentRegisters& sregs);

 private:
  // Moves what the line has sent into the input queue; waits up to
  // timeout_ms (negative: without limit) for the first byte.
  void Fill(int timeout_ms);
  bool Carrier();
  std::uint16_t StatusWord();
  bool WriteBytes(const std::uint8_t* data, std::size_t size);

  Machine& machine_;
  int fd_;
  bool active_ = false;
  bool dtr_ = true;
  bool hung_up_ = false;
  bool is_tty_ = false;
  std::deque<std::uint8_t> input_;
};

}  // namespace dos
