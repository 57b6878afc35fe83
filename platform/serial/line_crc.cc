// The CRC-16 table is built at compile time.
#include "platform/serial/line_crc.h"

#include <array>

namespace serial {
namespace {

// entry[b] is the register after byte b alone has passed through it from 0. For b = 1, seven
// shifts turn 0x0100 into 0x8000; the eighth drops the top bit and leaves 0x1021.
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

constexpr Crc16Table kCrc16;

}  // namespace

std::uint16_t UpdateCrc16(std::uint16_t crc, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  // The register's top byte and the data byte together pick the entry, which replaces eight
  // single-bit steps.
  for (std::size_t i = 0; i < size; ++i)
    crc = static_cast<std::uint16_t>((crc << 8) ^ kCrc16.entry[((crc >> 8) ^ p[i]) & 0xFF]);
  return crc;
}

std::uint8_t Checksum8(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += p[i];
  return static_cast<std::uint8_t>(sum);
}

}  // namespace serial
