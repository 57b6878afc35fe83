#include "common/support/crc32.h"

#include <array>

namespace support {

namespace {

constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kTable = MakeTable();

}  // namespace

std::uint32_t Crc32Update(std::uint8_t byte, std::uint32_t crc) { return (crc >> 8) ^ kTable[(crc ^ byte) & 0xFFu]; }

std::uint32_t Crc32String(std::string_view text) {
  std::uint32_t crc = kCrc32Start;
  for (const char c : text) {
    if (c == '\0') break;
    crc = Crc32Update(static_cast<std::uint8_t>(c), crc);
  }
  return crc;
}

std::uint32_t Crc32Buffer(const void* data, std::int64_t length) {
  std::uint32_t crc = kCrc32Start;
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::int64_t i = 0; i < length; ++i) crc = Crc32Update(p[i], crc);
  return crc;
}

}  // namespace support
