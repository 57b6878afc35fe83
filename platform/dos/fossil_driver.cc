// A pty or a socket has no modem lines: the carrier is the peer still
// being there, and dropping DTR hangs the line up.
#include "platform/dos/fossil_driver.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/dos/machine.h"
#include "platform/dos/service_table.h"

namespace dos {
namespace {

// Fill stops reading at this length and the rest waits in the descriptor. A read brings up to 512
// bytes, so the queue can reach 8191 + 512 = 8703.
constexpr std::size_t kInputLimit = 8192;
constexpr std::uint16_t kHighestFunction = 0x1B;

// Status word: line status high, modem status low.
constexpr std::uint16_t kStatusInputReady = 0x0100;
constexpr std::uint16_t kStatusOutputRoom = 0x2000;
constexpr std::uint16_t kStatusOutputEmpty = 0x4000;
constexpr std::uint16_t kStatusAlwaysSet = 0x0008;
constexpr std::uint16_t kStatusCarrier = 0x0080;

constexpr ServiceRow<FossilDriver> kFossilServices[] = {
    {0x00, &FossilDriver::SetRate},       {0x01, &FossilDriver::Transmit},
    {0x02, &FossilDriver::Receive},       {0x03, &FossilDriver::Status},
    {0x04, &FossilDriver::Initialise},    {0x05, &FossilDriver::Deinitialise},
    {0x06, &FossilDriver::SetDtr},        {0x08, &FossilDriver::DrainOutput},
    {0x09, &FossilDriver::PurgeOutput},   {0x0A, &FossilDriver::PurgeInput},
    {0x0B, &FossilDriver::TransmitNoWait}, {0x0C, &FossilDriver::PeekInput},
    {0x0F, &FossilDriver::FlowControl},   {0x18, &FossilDriver::ReadBlock},
    {0x19, &FossilDriver::WriteBlock},
};

}  // namespace

FossilDriver::FossilDriver(Machine& machine, int fd) : machine_(machine), fd_(fd) {
  if (fd_ >= 0) is_tty_ = isatty(fd_) != 0;
}

void FossilDriver::Service(Registers& regs, SegmentRegisters& sregs) {
  // Returning with the registers untouched tells a program that no driver is there: the signature
  // 1954h does not appear in AX.
  if (fd_ < 0) return;
  // Before the initialise call only that call is answered.
  if (!active_ && regs.ah() != 0x04) return;
  DispatchService(kFossilServices, regs.ah(), *this, regs, sregs);
}

// Waits only while the queue is empty; after the first bytes the loop takes what is already there.
// End of file or a read error sets hung_up_, which nothing clears, but bytes queued before that
// can still be received.
void FossilDriver::Fill(int timeout_ms) {
  if (hung_up_) return;
  pollfd p{fd_, POLLIN, 0};
  int wait = input_.empty() ? timeout_ms : 0;
  while (input_.size() < kInputLimit) {
    int r = ::poll(&p, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    std::uint8_t buffer[512];
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      hung_up_ = true;
      return;
    }
    input_.insert(input_.end(), buffer, buffer + n);
    wait = 0;
  }
}

// A tty that reports its modem lines answers with its carrier bit. Otherwise Fill(0) finds out by
// reading, so asking for the carrier can also add to the input queue.
bool FossilDriver::Carrier() {
  if (hung_up_ || !dtr_) return false;
  if (is_tty_) {
    int lines = 0;
    if (::ioctl(fd_, TIOCMGET, &lines) == 0) return (lines & TIOCM_CAR) != 0;
  }
  Fill(0);
  return !hung_up_;
}

std::uint16_t FossilDriver::StatusWord() {
  // WriteBytes keeps no queue of its own, so output is reported as empty with room. Carrier and
  // waiting input make the word 6008h + 80h + 100h = 6188h. Carrier goes before the queue test
  // because it may just have queued bytes.
  std::uint16_t status = kStatusAlwaysSet | kStatusOutputRoom | kStatusOutputEmpty;
  if (Carrier()) status |= kStatusCarrier;
  if (!input_.empty()) status |= kStatusInputReady;
  return status;
}

bool FossilDriver::WriteBytes(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // A socket whose peer has gone must not end the program with SIGPIPE.
    ssize_t n = is_tty_ ? ::write(fd_, data, size) : ::send(fd_, data, size, MSG_NOSIGNAL);
    // The descriptor is neither a tty nor a socket, a pipe for example: send refuses it and a
    // plain write takes over.
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void FossilDriver::Initialise(Registers& regs, SegmentRegisters&) {
  active_ = true;
  dtr_ = true;
  regs.ax = kFossilSignature;
  regs.bx = kHighestFunction;
}

void FossilDriver::Deinitialise(Registers&, SegmentRegisters&) { active_ = false; }

// The line settings are the BBS's; the driver leaves them as they are.
void FossilDriver::SetRate(Registers& regs, SegmentRegisters&) { regs.ax = StatusWord(); }

void FossilDriver::Status(Registers& regs, SegmentRegisters&) { regs.ax = StatusWord(); }

void FossilDriver::Transmit(Registers& regs, SegmentRegisters&) {
  std::uint8_t byte = regs.al();
  WriteBytes(&byte, 1);
  regs.ax = StatusWord();
}

void FossilDriver::TransmitNoWait(Registers& regs, SegmentRegisters&) {
  std::uint8_t byte = regs.al();
  regs.ax = WriteBytes(&byte, 1) ? 1 : 0;
}

// Blocks until a byte arrives or the line ends. A byte comes back with AH 0, such as 0041h, so bit
// 15 is free to mark the time-out.
void FossilDriver::Receive(Registers& regs, SegmentRegisters&) {
  Fill(-1);
  if (input_.empty()) {
    regs.ax = 0x8000;  // time-out: the line is gone
    return;
  }
  regs.ax = input_.front();
  input_.pop_front();
}

void FossilDriver::PeekInput(Registers& regs, SegmentRegisters&) {
  Fill(0);
  // FFFFh cannot be mistaken for data, as a byte gives at most 00FFh.
  regs.ax = input_.empty() ? 0xFFFF : input_.front();
}

// Without a modem line, the change from on to off shuts the socket down in both directions. That
// is final: raising DTR later does not bring the peer back.
void FossilDriver::SetDtr(Registers& regs, SegmentRegisters&) {
  bool on = regs.al() != 0;
  if (is_tty_) {
    int bit = TIOCM_DTR;
    ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit);
  } else if (!on && dtr_) {
    ::shutdown(fd_, SHUT_RDWR);
  }
  dtr_ = on;
}

void FossilDriver::DrainOutput(Registers&, SegmentRegisters&) {
  if (is_tty_) ::tcdrain(fd_);
}

void FossilDriver::PurgeOutput(Registers&, SegmentRegisters&) {
  if (is_tty_) ::tcflush(fd_, TCOFLUSH);
}

void FossilDriver::PurgeInput(Registers&, SegmentRegisters&) {
  if (is_tty_) ::tcflush(fd_, TCIFLUSH);
  // The flush drops what the tty has queued in the kernel; Fill then fetches what is still
  // readable, so that a socket's input is discarded too.
  Fill(0);
  input_.clear();
}

void FossilDriver::FlowControl(Registers&, SegmentRegisters&) {
  // Flow control stays as the line was set up.
}

// Does not wait: with CX 100 and 30 bytes queued AX returns 30, and with nothing queued it returns
// 0.
void FossilDriver::ReadBlock(Registers& regs, SegmentRegisters& sregs) {
  Fill(0);
  std::size_t n = std::min<std::size_t>(regs.cx, input_.size());
  std::vector<std::uint8_t> bytes(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(n));
  input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(n));
  machine_.WriteBlock({sregs.es, regs.di}, bytes.data(), n);
  regs.ax = static_cast<std::uint16_t>(n);
}

// AX is all or nothing: CX when the whole block went out, 0 when sending failed, even if the first
// part had already left.
void FossilDriver::WriteBlock(Registers& regs, SegmentRegisters& sregs) {
  std::vector<std::uint8_t> bytes(regs.cx);
  machine_.ReadBlock({sregs.es, regs.di}, bytes.data(), bytes.size());
  regs.ax = WriteBytes(bytes.data(), bytes.size()) ? regs.cx : 0;
}

}  // namespace dos
