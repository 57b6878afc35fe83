/*
 * Feeds single bytes, text and buffers to bytes::UpdateCrc32, with the register value itself as
 * the result.
 */
#include "common/support/crc32.h"

#include <algorithm>

#include "platform/bytes/crc32.h"

namespace support {

std::uint32_t Crc32Update(std::uint8_t byte, std::uint32_t crc) { return bytes::UpdateCrc32(crc, &byte, 1); }

std::uint32_t Crc32String(std::string_view text) {
  // Without a NUL, find returns npos and min picks the full size.
  const std::size_t length = std::min(text.size(), text.find('\0'));
  return bytes::UpdateCrc32(kCrc32Start, text.data(), length);
}

std::uint32_t Crc32Buffer(const void* data, std::int64_t length) {
  // A negative length would become huge in the cast.
  if (length <= 0) return kCrc32Start;
  return bytes::UpdateCrc32(kCrc32Start, data, static_cast<std::size_t>(length));
}

}  // namespace support
