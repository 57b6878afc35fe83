// The two check values of the transfer protocols: the CRC-16 of Xmodem,
// Ymodem and Zmodem headers (polynomial 0x1021, no reflection, start 0) and
// the CRC-32 of Zmodem frames (the system's one CRC-32, from platform/bytes).
// Both take whole buffers, so a frame costs one call, not one per byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/bytes/crc32.h"

namespace serial {

// Continues a CRC-16 over `size` bytes; start with 0. The wire carries the
// result high byte first.
std::uint16_t UpdateCrc16(std::uint16_t crc, const void* data, std::size_t size);

// Continues a CRC-32 register over `size` bytes without the final inversion;
// start with 0xFFFFFFFF and invert the result once at the end. The wire
// carries the inverted value low byte first.
using bytes::UpdateCrc32;

// The finished CRC-32 (start 0xFFFFFFFF, inverted) of a whole buffer.
inline std::uint32_t Crc32Of(const void* data, std::size_t size) {
  return ~UpdateCrc32(0xFFFFFFFFu, data, size);
}

// The sum of the bytes modulo 256: the check of checksum Xmodem.
std::uint8_t Checksum8(const void* data, std::size_t size);

}  // namespace serial
