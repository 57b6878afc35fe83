// Tables are built at compile time; the CRC-32 runs eight tables at a time
// (eight bytes a step) so that a megabyte of file data costs well under a
// millisecond.
#include "platform/serial/line_crc.h"

#include <array>
#include <cstring>

namespace serial {
namespace {

struct Crc16Table {
  std::array<std::uint16_t, 256> entry{};
  constexpr Crc16Table() {
    for (unsigned i = 0; i < 256; ++i) {
      std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
      for (int bit = 0; bit < 8; ++bit)
        crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
      entry[i] = crc;
    }
  }
};

struct Crc32Tables {
  std::array<std::array<std::uint32_t, 256>, 8> entry{};
  constexpr Crc32Tables() {
    for (unsigned i = 0; i < 256; ++i) {
      std::uint32_t crc = i;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
      entry[0][i] = crc;
    }
    for (unsigned i = 0; i < 256; ++i)
      for (int t = 1; t < 8; ++t)
        entry[t][i] = (entry[t - 1][i] >> 8) ^ entry[0][entry[t - 1][i] & 0xFF];
  }
};

constexpr Crc16Table kCrc16;
constexpr Crc32Tables kCrc32;

}  // namespace

std::uint16_t UpdateCrc16(std::uint16_t crc, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i)
    crc = static_cast<std::uint16_t>((crc << 8) ^ kCrc16.entry[((crc >> 8) ^ p[i]) & 0xFF]);
  return crc;
}

std::uint32_t UpdateCrc32(std::uint32_t crc, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  const auto& t = kCrc32.entry;
  while (size >= 8) {
    std::uint32_t low = crc ^ (static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                               (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
    std::uint32_t high = static_cast<std::uint32_t>(p[4]) | (static_cast<std::uint32_t>(p[5]) << 8) |
                         (static_cast<std::uint32_t>(p[6]) << 16) | (static_cast<std::uint32_t>(p[7]) << 24);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    p += 8;
    size -= 8;
  }
  while (size--) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
  return crc;
}

std::uint8_t Checksum8(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += p[i];
  return static_cast<std::uint8_t>(sum);
}

}  // namespace serial
