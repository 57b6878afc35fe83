// Little-endian integers and fixed text fields inside byte images of the
// BBS's binary records. Every record of the system is read and written
// through these, field by field at its offset, never by casting a struct.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace bytes {

inline std::uint8_t GetU8(const std::uint8_t* p) { return p[0]; }
inline std::uint16_t GetU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int16_t GetS16(const std::uint8_t* p) { return static_cast<std::int16_t>(GetU16(p)); }
inline std::int32_t GetS32(const std::uint8_t* p) { return static_cast<std::int32_t>(GetU32(p)); }

inline void PutU8(std::uint8_t* p, std::uint8_t v) { p[0] = v; }
inline void PutU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void PutS16(std::uint8_t* p, std::int16_t v) { PutU16(p, static_cast<std::uint16_t>(v)); }
inline void PutS32(std::uint8_t* p, std::int32_t v) { PutU32(p, static_cast<std::uint32_t>(v)); }

// The text of a fixed field of `size` bytes: up to its first NUL, or all
// `size` bytes when the field lacks one.
inline std::string GetText(const std::uint8_t* p, std::size_t size) {
  const void* nul = std::memchr(p, 0, size);
  const std::size_t len = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p) : size;
  return std::string(reinterpret_cast<const char*>(p), len);
}

// Stores a text into a fixed field of `size` bytes: cut to size - 1 bytes,
// NUL-padded to the end of the field.
inline void PutText(std::uint8_t* p, std::size_t size, std::string_view text) {
  if (size == 0) return;
  const std::size_t len = std::min(text.size(), size - 1);
  std::memcpy(p, text.data(), len);
  std::memset(p + len, 0, size - len);
}

}  // namespace bytes
