/*
 * Turns each port operation into an INT 14h call on the emulated PC, with the function in AH and
 * the port in DX, and translates the answer in AX into the port result codes. Most operations go
 * through FossilCall(); a block write needs segment registers as well and makes its own call. The
 * object keeps the open status, the size of the last block write and the two flow-control choices,
 * while buffers and line state stay with the driver.
 */
#include "dos/door/fossil_port.h"

#include <algorithm>

#include "dos/door/dos_pc.h"
#include "platform/dos/fossil_driver.h"

namespace door {

namespace {

constexpr int kFossilInterrupt = 0x14;
constexpr std::uint8_t kReceive = 0x02;
constexpr std::uint8_t kStatus = 0x03;
constexpr std::uint8_t kInitialise = 0x04;
constexpr std::uint8_t kDeinitialise = 0x05;
constexpr std::uint8_t kSetDtr = 0x06;
constexpr std::uint8_t kPurgeOutput = 0x09;
constexpr std::uint8_t kPurgeInput = 0x0A;
constexpr std::uint8_t kTransmitNoWait = 0x0B;
constexpr std::uint8_t kPeek = 0x0C;
constexpr std::uint8_t kFlowControl = 0x0F;
constexpr std::uint8_t kWriteBlock = 0x19;

constexpr std::uint16_t kStatusCarrier = 0x0080;
constexpr std::uint16_t kPeekNothing = 0xFFFF;
constexpr std::uint16_t kReceiveTimedOut = 0x8000;

// Flow-control bits of function 0Fh.
constexpr std::uint8_t kFlowXonTransmit = 0x01;
constexpr std::uint8_t kFlowRtsCts = 0x02;
constexpr std::uint8_t kFlowXonReceive = 0x08;

// Where block writes are staged in the machine's memory.
constexpr dos::FarPtr kTransferBuffer{0x7000, 0x0000};
// 32768 fits both in one segment and in the 16-bit CX that carries the length.
constexpr std::size_t kTransferSize = 0x8000;

dos::Registers PortRegisters(std::uint8_t function, int port, std::uint8_t al) {
  dos::Registers regs;
  regs.set_ah(function);
  regs.set_al(al);
  regs.dx = static_cast<std::uint16_t>(port);
  return regs;
}

}  // namespace

std::uint16_t FossilCall(std::uint8_t function, int port, std::uint8_t al) {
  dos::Registers regs = PortRegisters(function, port, al);
  CallPc(kFossilInterrupt, regs);
  return regs.ax;
}

std::unique_ptr<FossilPort> FossilPort::Open(int port, long rate, char, int, int) {
  std::unique_ptr<FossilPort> object(new FossilPort(port));
  object->rate_ = rate;
  // Failure shows only in the status: the object itself is returned either way, so callers must
  // test status() before using the port.
  object->status_ = FossilCall(kInitialise, port) == dos::kFossilSignature ? 0 : kPortNoDriver;
  return object;
}

int FossilPort::ReadByte() {
  // The receive call waits for a byte, so it is made only once a peek has shown one.
  if (Peek() < 0) return kPortNothingWaiting;
  const std::uint16_t ax = FossilCall(kReceive, port_);
  if (ax & kReceiveTimedOut) return kPortNothingWaiting;
  return ax & 0xFF;
}

int FossilPort::Peek() {
  const std::uint16_t ax = FossilCall(kPeek, port_);
  // A waiting byte comes with AH zero, so a received FFh reads as 00FFh and is not mistaken for
  // the empty answer FFFFh.
  return ax == kPeekNothing ? kPortNothingWaiting : (ax & 0xFF);
}

int FossilPort::WriteByte(int byte) {
  return FossilCall(kTransmitNoWait, port_, static_cast<std::uint8_t>(byte)) == 1 ? 0 : kPortRefused;
}

int FossilPort::WriteBlock(std::string_view bytes) {
  // A block larger than the staging buffer goes as its first part; the
  // caller sends the rest as after any short write.
  const std::size_t size = std::min(bytes.size(), kTransferSize);
  // The driver reads from ES:DI inside the emulated machine, so the bytes have to be copied there
  // first.
  Pc().WriteBlock(kTransferBuffer, bytes.data(), size);
  dos::Registers regs = PortRegisters(kWriteBlock, port_, 0);
  regs.cx = static_cast<std::uint16_t>(size);
  regs.di = kTransferBuffer.offset;
  dos::SegmentRegisters sregs;
  sregs.es = kTransferBuffer.segment;
  CallPc(kFossilInterrupt, regs, sregs);
  count_ = std::min<int>(regs.ax, static_cast<int>(size));
  // Compared with the whole block, not the part offered: of 40000 bytes, 32768 taken is a short
  // write even though the driver took all it was given. An empty block counts as written.
  if (static_cast<std::size_t>(count_) == bytes.size()) return 0;
  return count_ > 0 ? kPortShortWrite : kPortRefused;
}

// Destroying the object does not do this, so an open port must be closed before it is dropped.
void FossilPort::Close() { FossilCall(kDeinitialise, port_); }

void FossilPort::ApplyFlow() {
  // One call sets the whole mask, so both choices are sent each time: XON/XOFF alone gives 09h,
  // RTS/CTS alone 02h, both 0Bh.
  std::uint8_t bits = 0;
  if (xon_xoff_) bits |= kFlowXonTransmit | kFlowXonReceive;
  if (rts_cts_) bits |= kFlowRtsCts;
  FossilCall(kFlowControl, port_, bits);
}

void FossilPort::SetXonXoff(bool on) {
  xon_xoff_ = on;
  ApplyFlow();
}

void FossilPort::SetRtsCts(bool on) {
  rts_cts_ = on;
  ApplyFlow();
}

void FossilPort::SetDtr(bool on) { FossilCall(kSetDtr, port_, on ? 1 : 0); }

void FossilPort::PurgeOutput() { FossilCall(kPurgeOutput, port_); }

void FossilPort::DrainInput() { FossilCall(kPurgeInput, port_); }

int FossilPort::Carrier() { return (FossilCall(kStatus, port_) & kStatusCarrier) ? 1 : 0; }

}  // namespace door
