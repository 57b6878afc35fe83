// The CRC-32 that keys area tags and marks tossed replies: reflected,
// polynomial 0xEDB88320, register started at all ones and, unlike the usual
// form, never inverted at the end (stored keys depend on that).
#pragma once

#include <cstdint>
#include <string_view>

namespace support {

constexpr std::uint32_t kCrc32Start = 0xFFFFFFFFu;

// One byte into the register: (register >> 8) ^ table[(register ^ byte) & 0xFF].
std::uint32_t Crc32Update(std::uint8_t byte, std::uint32_t crc);
// Over the text up to its first NUL; "" gives 0xFFFFFFFF, "abc" 0xCADBBE3D.
std::uint32_t Crc32String(std::string_view text);
// Over `length` bytes; a length of 0 or less gives 0xFFFFFFFF.
std::uint32_t Crc32Buffer(const void* data, std::int64_t length);

}  // namespace support
