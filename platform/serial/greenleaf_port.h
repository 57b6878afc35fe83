// The port object: a communications line over a descriptor that is already
// open (a serial tty, a pty or a socket), with the rate, flow control,
// carrier and purge operations of a serial port, and buffered, non-blocking
// reads and writes for the transfer engines.
//
// Carrier: on a tty with modem lines it is DCD (TIOCMGET); on a pty or a
// socket it means the peer is still there (no hang-up, no end of data).
// The descriptor stays the caller's: closing the port restores the line
// settings and file status flags it found, and leaves the descriptor open.
//
// A port may frame the line as telnet (SetTelnet): the engines then read
// the caller's data only and every byte they write goes out with 0xFF
// doubled, so no engine knows the framing is there.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/serial/transfer_status.h"
#include "platform/telnet/telnet_codec.h"

namespace serial {

// Port status codes; below 0 means the port did not open.
enum PortStatus : int {
  kPortOk = 0,
  kPortInvalid = -2,      // not an open descriptor, or line settings it cannot take
  kPortInUse = -3,        // another process holds the line
  kPortNoMemory = -5,     // buffers could not be had
  kPortIllegalRate = -25, // a tty that has no such rate
};

// What a read of the line gives besides data.
enum LineResult : int {
  kLineTimeout = -1,
  kLineLost = -2,  // the carrier is gone
};

class GreenleafPort {
 public:
  // Opens the port over `handle` with `rate` (-1: the line's current rate),
  // parity 'N', 'E' or 'O', 7 or 8 data bits and 1 or 2 stop bits. The
  // result is in status(); the rate the port reports is in rate().
  GreenleafPort(int handle, long rate, char parity = 'N', int data_bits = 8, int stop_bits = 1);
  ~GreenleafPort();
  GreenleafPort(const GreenleafPort&) = delete;
  GreenleafPort& operator=(const GreenleafPort&) = delete;

  int status() const { return status_; }
  long rate() const { return rate_; }
  int handle() const { return fd_; }

  // Flushes what is buffered (briefly), restores the line and the
  // descriptor's flags. Safe to call twice.
  void Close();

  // Software (XON/XOFF) flow control on or off; on a tty it is the driver's.
  void SetXonXoff(bool on);
  // CTS/RTS hardware handshaking on or off (a tty's driver; else recorded).
  void SetCtsHandshake(bool on);
  bool xon_xoff() const { return xon_xoff_; }
  bool cts_handshake() const { return cts_handshake_; }

  // Frames the line as telnet from now on: a line whose negotiation the
  // door did, so both sides are taken to be in binary mode already.
  void SetTelnet();
  bool telnet() const { return telnet_ != nullptr; }

  // True while the carrier is present (see above).
  bool Carrier();

  // Discards input not yet read (the driver's queue and ours).
  void PurgeInput();
  // Discards output not yet sent.
  void PurgeOutput();

  // Next byte of input, waiting up to `timeout_ms`; or a LineResult.
  int ReadByte(int timeout_ms) {
    if (in_pos_ < in_end_) return in_[in_pos_++];
    return ReadByteSlow(timeout_ms);
  }
  // Buffered input that has arrived, for decoding whole runs at a time.
  const std::uint8_t* InputData() const { return in_.data() + in_pos_; }
  std::size_t InputSize() const { return in_end_ - in_pos_; }
  void Consume(std::size_t n) { in_pos_ += n; }
  // Waits up to `timeout_ms` for more input (0: only what is there now);
  // returns the bytes added, 0 on time-out, kLineLost when the peer is gone.
  int FillInput(int timeout_ms);

  // Queues bytes for the line; they go out when the buffer fills or on Flush.
  // False when the line is lost. A line that takes none of the output for
  // the write time-out counts as lost from then on (the carrier is gone).
  bool Write(const void* data, std::size_t size);
  bool WriteByte(std::uint8_t byte) { return Write(&byte, 1); }
  // Sends everything queued; false when the line is lost or blocked.
  bool Flush();
  // Bytes queued and not yet handed to the descriptor.
  std::size_t OutputPending() const { return out_.size(); }
  // Bytes handed to the descriptor since the port opened.
  std::uint64_t BytesHandedOut() const { return handed_out_; }

  // Engine state the module sets and reads around a transfer.
  TransferStatus transfer;
  // The file-open hook; none installed: the engines open nothing.
  FileOpenHook open_hook;
  // The local keyboard, polled for the abort key.
  KeyboardPoll keyboard;
  // Time-outs and retry limits of the engines.
  TransferTiming timing;

 private:
  int ReadByteSlow(int timeout_ms);
  bool WriteOut(const std::uint8_t* data, std::size_t size);
  bool ApplyLine(long rate, char parity, int data_bits, int stop_bits);
  void NoteLost() { lost_ = true; }
  // Takes `n` bytes just read in at in_end_: decoded in place on a telnet
  // line. Returns the data bytes added.
  std::size_t TakeRead(std::size_t n);

  int fd_ = -1;
  int status_ = kPortInvalid;
  long rate_ = 0;
  bool is_tty_ = false;
  bool is_socket_ = false;
  bool has_modem_lines_ = false;
  bool saved_line_ = false;
  bool lost_ = false;
  bool stalled_ = false;  // the line took no output for the write time-out
  bool closed_ = false;
  bool drained_ = false;
  bool xon_xoff_ = false;
  bool cts_handshake_ = false;
  int saved_flags_ = 0;
  struct termios saved_termios_ {};
  std::vector<std::uint8_t> in_;
  std::size_t in_pos_ = 0;
  std::size_t in_end_ = 0;
  std::vector<std::uint8_t> out_;
  std::uint64_t handed_out_ = 0;
  std::unique_ptr<telnet::TelnetCodec> telnet_;
  std::vector<std::uint8_t> telnet_replies_;  // sent with the next flush
};

}  // namespace serial
