// Zmodem framing: hex and binary headers (CRC-16 or CRC-32), data
// subpackets with their frame ends, and ZDLE escaping over whole buffers.
// Internal to the library.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/serial/greenleaf_port.h"

namespace serial::zmodem {

// Frame types.
enum FrameType : int {
  ZRQINIT = 0, ZRINIT = 1, ZSINIT = 2, ZACK = 3, ZFILE = 4, ZSKIP = 5, ZNAK = 6, ZABORT = 7,
  ZFIN = 8, ZRPOS = 9, ZDATA = 10, ZEOF = 11, ZFERR = 12, ZCRC = 13, ZCHALLENGE = 14,
  ZCOMPL = 15, ZCAN = 16, ZFREECNT = 17, ZCOMMAND = 18, ZSTDERR = 19,
};

// Reader results besides a frame type.
enum ReadResult : int {
  kReadTimeout = kLineTimeout,  // -1
  kReadLost = kLineLost,        // -2
  kReadCancelled = -3,          // five CANs in a row
  kReadGarbage = -4,            // a bad CRC, a bad escape, an overlong subpacket
};

// Frame ends of a data subpacket.
inline constexpr std::uint8_t ZCRCE = 'h';  // end of frame, header follows
inline constexpr std::uint8_t ZCRCG = 'i';  // frame goes on, no answer
inline constexpr std::uint8_t ZCRCQ = 'j';  // frame goes on, ZACK expected
inline constexpr std::uint8_t ZCRCW = 'k';  // end of frame, ZACK expected

// ZRINIT capability bits (ZF0).
inline constexpr std::uint8_t CANFDX = 0x01;
inline constexpr std::uint8_t CANOVIO = 0x02;
inline constexpr std::uint8_t CANFC32 = 0x20;
inline constexpr std::uint8_t ESCCTL = 0x40;
inline constexpr std::uint8_t ESC8 = 0x80;
// ZSINIT flags (ZF0).
inline constexpr std::uint8_t TESCCTL = 0x40;
// ZFILE conversion option (ZF0).
inline constexpr std::uint8_t ZCBIN = 1;

struct Header {
  int type = 0;
  // p[0..3] carry a position low byte first; flags run the other way
  // (ZF0 is p[3]).
  std::array<std::uint8_t, 4> p{};
  std::uint32_t Position() const {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  }
  std::uint8_t Flag(int n) const { return p[3 - n]; }
  static Header At(int type, std::uint32_t position) {
    return {type, {static_cast<std::uint8_t>(position), static_cast<std::uint8_t>(position >> 8),
                   static_cast<std::uint8_t>(position >> 16),
                   static_cast<std::uint8_t>(position >> 24)}};
  }
  static Header Flags(int type, std::uint8_t f0, std::uint8_t f1 = 0) {
    return {type, {0, 0, f1, f0}};
  }
};

class Wire {
 public:
  explicit Wire(GreenleafPort& port);

  // Escape every control character too (the peer asked for it).
  void SetEscapeControls(bool on);
  // Binary headers and data subpackets we send carry CRC-32.
  void SetSendCrc32(bool on) { send_crc32_ = on; }

  // Queue a header or subpacket on the port (not flushed).
  void SendHexHeader(const Header& h);
  void SendBinaryHeader(const Header& h);
  void SendData(const std::uint8_t* data, std::size_t size, std::uint8_t frame_end);

  // Hunts for the next header, up to `timeout_ms` in all. Returns its type
  // or a ReadResult.
  int ReadHeader(Header& h, int timeout_ms);
  // Reads one data subpacket (at most `max` bytes) after a binary header
  // into `out`, which has room for `max` + kDecodeSlack bytes (the decoder
  // copies sixteen bytes a step); `size` gets its length and `frame_end`
  // its ZCRCx. Returns 0 or a ReadResult.
  static constexpr std::size_t kDecodeSlack = 16;
  int ReadData(std::uint8_t* out, std::size_t max, std::size_t& size, std::uint8_t& frame_end, int timeout_ms);
  // The same into a vector, cut to the subpacket's length.
  int ReadData(std::vector<std::uint8_t>& out, std::size_t max, std::uint8_t& frame_end, int timeout_ms);
  // Whether the last binary header we read carried CRC-32.
  bool last_header_crc32() const { return rx_crc32_; }

 private:
  int ReadEscaped(int timeout_ms);
  int ReadHexByte(int timeout_ms);
  void AppendEscaped(const std::uint8_t* data, std::size_t size);

  GreenleafPort& port_;
  bool send_crc32_ = false;
  bool escape_controls_ = false;
  int last_fill_ = 0;  // bytes the last read in a subpacket gave
  bool rx_crc32_ = false;
  std::uint8_t last_sent_ = 0;
  std::array<std::uint8_t, 256> escape_{};
  std::vector<std::uint8_t> tx_;
};

}  // namespace serial::zmodem
