// Finding the first of a few given bytes in a span: the end of a control
// line, of an origin line, of a record's text field (a few dozen bytes,
// searched for every message of a download, where a library call per span
// costs more than the search; eight bytes are looked at a time, in line),
// and the bytes a whole message text is shaped at (sixteen at a time).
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

// Sixteen bytes as one value of the compiler's vector type: the machine's
// vector compares where it has them, plain code where not.
typedef signed char Block __attribute__((vector_size(16)));
inline constexpr std::size_t kBlockSize = sizeof(Block);

// All bits set in each byte of the block at `p` that equals one of Stops.
template <char... Stops>
Block BlockHits(const char* p) {
  Block block;
  std::memcpy(&block, p, sizeof block);
  return ((block == static_cast<signed char>(Stops)) | ...);
}

// Where the first hit of `hits` lies; kBlockSize when there is none.
inline std::size_t FirstHit(Block hits) {
  std::uint64_t low, high;
  std::memcpy(&low, &hits, sizeof low);
  std::memcpy(&high, reinterpret_cast<const char*>(&hits) + sizeof low, sizeof high);
  if (low != 0) return static_cast<std::size_t>(std::countr_zero(low)) / 8;
  if (high != 0) return sizeof low + static_cast<std::size_t>(std::countr_zero(high)) / 8;
  return kBlockSize;
}

inline bool AnyHit(Block hits) {
  std::uint64_t low, high;
  std::memcpy(&low, &hits, sizeof low);
  std::memcpy(&high, reinterpret_cast<const char*>(&hits) + sizeof low, sizeof high);
  return (low | high) != 0;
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

// The same for spans of hundreds of bytes, where stops are rare: four
// blocks of sixteen bytes are looked at for any stop at once, then the
// block that holds one, and what is left past the last whole block as
// above. Only bytes of [p, end) are read.
template <char... Stops>
const char* FindFirstOfWide(const char* p, const char* end) {
  using namespace byte_scan_detail;
  while (end - p >= static_cast<std::ptrdiff_t>(4 * kBlockSize)) {
    const Block any = BlockHits<Stops...>(p) | BlockHits<Stops...>(p + kBlockSize) |
                      BlockHits<Stops...>(p + 2 * kBlockSize) | BlockHits<Stops...>(p + 3 * kBlockSize);
    if (AnyHit(any)) break;
    p += 4 * kBlockSize;
  }
  while (end - p >= static_cast<std::ptrdiff_t>(kBlockSize)) {
    const std::size_t hit = FirstHit(BlockHits<Stops...>(p));
    if (hit < kBlockSize) return p + hit;
    p += kBlockSize;
  }
  return FindFirstOf<Stops...>(p, end);
}

}  // namespace support
