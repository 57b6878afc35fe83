// Finding the first of a few given bytes in a short span: the end of a
// control line, of an origin line, of a record's text field. Such spans are
// a few dozen bytes, searched for every message of a download, where a
// library call per span costs more than the search; eight bytes are looked
// at a time, in line.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace support {

namespace byte_scan_detail {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// The high bit of each byte of `word` equal to `c`. A borrow can mark a
// byte above a real match as well, never one below it: the lowest mark is
// always the first match, also when the marks of several bytes are joined.
constexpr std::uint64_t Marks(std::uint64_t word, char c) {
  const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
  return (x - kOnes) & ~x & kHighs;
}

}  // namespace byte_scan_detail

// The first byte of [p, end) that equals one of Stops; end when none does.
template <char... Stops>
const char* FindFirstOf(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const std::uint64_t marks = (byte_scan_detail::Marks(word, Stops) | ...);
      if (marks != 0) return p + std::countr_zero(marks) / 8;
      p += 8;
    }
  }
  while (p < end && ((*p != Stops) && ...)) ++p;
  return p;
}

}  // namespace support
