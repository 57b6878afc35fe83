// The reflected CRC-32 (polynomial 0xEDB88320) that the whole system uses:
// the frames of the transfer protocols, the keys of area tags, the marks of
// tossed replies. One register step serves them all; each user decides its
// start value and whether it inverts the result.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bytes {

// Continues the register over `size` bytes: for each byte
// (register >> 8) ^ table[(register ^ byte) & 0xFF], without any inversion.
std::uint32_t UpdateCrc32(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace bytes
