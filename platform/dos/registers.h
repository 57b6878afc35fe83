// The processor registers that an interrupt service takes and gives back.
#pragma once

#include <cstdint>

namespace dos {

// The general registers and the two flags the services report through.
struct Registers {
  // The byte halves have no storage of their own: a write to ax changes what al() and ah() return,
  // and a byte setter changes the word.
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0;
  bool carry = false;
  bool zero = false;

  std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t bl() const { return static_cast<std::uint8_t>(bx); }
  std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
  std::uint8_t cl() const { return static_cast<std::uint8_t>(cx); }
  std::uint8_t ch() const { return static_cast<std::uint8_t>(cx >> 8); }
  std::uint8_t dl() const { return static_cast<std::uint8_t>(dx); }
  std::uint8_t dh() const { return static_cast<std::uint8_t>(dx >> 8); }
  void set_al(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
  // The old low byte is masked in before the new high byte is shifted up, so AX 1234h given ABh
  // becomes AB34h.
  void set_ah(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | v << 8); }
  void set_bl(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0xFF00) | v); }
  void set_bh(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0x00FF) | v << 8); }
  void set_cl(std::uint8_t v) { cx = static_cast<std::uint16_t>((cx & 0xFF00) | v); }
  void set_ch(std::uint8_t v) { cx = static_cast<std::uint16_t>((cx & 0x00FF) | v << 8); }
  void set_dl(std::uint8_t v) { dx = static_cast<std::uint16_t>((dx & 0xFF00) | v); }
  void set_dh(std::uint8_t v) { dx = static_cast<std::uint16_t>((dx & 0x00FF) | v << 8); }
};

// The segment registers a service reads buffers through.
struct SegmentRegisters {
  std::uint16_t es = 0, ds = 0;
};

// A real-mode address.
struct FarPtr {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  // Both parts must be zero; 0000:0010 is not null.
  bool IsNull() const { return segment == 0 && offset == 0; }
  // B800:00A0 gives B80A0h. The sum is not wrapped at 20 bits, so FFFF:FFFF gives 10FFEFh.
  std::uint32_t Linear() const { return (static_cast<std::uint32_t>(segment) << 4) + offset; }
  // Compares the parts, not the place they name: B800:0010 and B801:0000 differ here although
  // Linear() gives B8010h for both.
  bool operator==(const FarPtr&) const = default;
};

}  // namespace dos
