// A port object over the FOSSIL driver (INT 14h): the operations the comm
// binding needs, with the port library's result conventions (a negative
// status after a failed open, -8 for nothing waiting, -9 for a block the
// driver took only part of).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace door {

inline constexpr int kPortNothingWaiting = -8;
inline constexpr int kPortShortWrite = -9;
inline constexpr int kPortNoDriver = -1;
inline constexpr int kPortRefused = -2;

class FossilPort {
 public:
  // Asks the driver to take the port; the line settings the BBS made are
  // left alone (the rate, parity and sizes are only kept). status() is
  // negative when no driver answers with its signature.
  static std::unique_ptr<FossilPort> Open(int port, long rate, char parity, int data_bits, int stop_bits);

  int status() const { return status_; }
  // The bytes the driver took in the last block write.
  int count() const { return count_; }
  long rate() const { return rate_; }
  bool rts_cts() const { return rts_cts_; }
  bool xon_xoff() const { return xon_xoff_; }

  // One received byte, or kPortNothingWaiting.
  int ReadByte();
  // The next received byte without taking it (0 or more), or
  // kPortNothingWaiting.
  int Peek();
  // 0 when the driver took the byte, kPortRefused when it did not.
  int WriteByte(int byte);
  // 0 when the driver took the whole block; kPortShortWrite with count()
  // when it took part of it; kPortRefused when it took nothing.
  int WriteBlock(std::string_view bytes);
  // The driver gives the port up.
  void Close();
  void SetXonXoff(bool on);
  void SetRtsCts(bool on);
  void SetDtr(bool on);
  void PurgeOutput();
  // Empties the receive buffer.
  void DrainInput();
  // Above 0 while the carrier is there.
  int Carrier();

 private:
  explicit FossilPort(int port) : port_(port) {}
  void ApplyFlow();

  int port_;
  int status_ = 0;
  int count_ = 0;
  long rate_ = 0;
  bool rts_cts_ = false;
  bool xon_xoff_ = false;
};

// The driver's INT 14h call with AH = function for a port; AX comes back.
std::uint16_t FossilCall(std::uint8_t function, int port, std::uint8_t al = 0);

}  // namespace door
