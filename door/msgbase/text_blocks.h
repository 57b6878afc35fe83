// The search of a message text for a few given bytes, a block of bytes at
// a time: one class for each block width, each giving the bits of a block
// whose bytes are among the stops. The classes wider than sixteen bytes
// use vector instructions that only some x86-64 machines have: they exist
// on x86-64 only and are used only where Available() says so.
//
// Their functions carry their instruction sets, so whatever calls them must
// be compiled for those sets too: the shaping's entry for each width is
// flattened into one function that is.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace door::text_blocks {

// Stops are rare in a text: the bytes between them are passed over this
// many at a time.
inline constexpr std::ptrdiff_t kSpan = 64;

// The high bit of each byte of a little-endian word, as the low eight bits
// in byte order: each shifted copy of a high bit lands on a place of its
// own, so nothing carries into the top byte.
constexpr std::uint64_t HighBitsOfBytes(std::uint64_t bytes) {
  return ((bytes & 0x8080808080808080ULL) * 0x0002040810204081ULL) >> 56;
}

// Sixteen bytes as the compiler's generic vector type, which every target's
// vector unit takes whole.
struct PortableBlocks {
  static constexpr std::ptrdiff_t kWidth = 16;
  static bool Available() { return true; }

  // Bit i set where p[i] is one of Stops, for the kWidth bytes at `p`.
  template <char... Stops>
  [[gnu::always_inline]] static inline std::uint64_t Hits(const char* p) {
    const Block hits = Compare<Stops...>(p);
#if defined(__x86_64__)
    __m128i bytes;  // every x86-64 machine gathers the bytes' high bits in one step
    std::memcpy(&bytes, &hits, sizeof bytes);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(bytes));
#else
    std::uint64_t lanes[2];
    std::memcpy(lanes, &hits, sizeof lanes);
    if constexpr (std::endian::native == std::endian::big) {
      lanes[0] = __builtin_bswap64(lanes[0]);
      lanes[1] = __builtin_bswap64(lanes[1]);
    }
    return HighBitsOfBytes(lanes[0]) | HighBitsOfBytes(lanes[1]) << 8;
#endif
  }

  // Whether any of the kSpan bytes at `p` is one of Stops.
  template <char... Stops>
  [[gnu::always_inline]] static inline bool AnyIn(const char* p) {
    Block any = Compare<Stops...>(p);
    for (std::ptrdiff_t at = kWidth; at < kSpan; at += kWidth) any |= Compare<Stops...>(p + at);
    std::uint64_t lanes[2];
    std::memcpy(lanes, &any, sizeof lanes);
    return (lanes[0] | lanes[1]) != 0;
  }

 private:
  typedef signed char Block __attribute__((vector_size(16)));

  // Each byte all ones where it is one of Stops, else zero.
  template <char... Stops>
  [[gnu::always_inline]] static inline Block Compare(const char* p) {
    Block block;
    std::memcpy(&block, p, sizeof block);
    return ((block == static_cast<signed char>(Stops)) | ...);
  }
};

#if defined(__x86_64__)

// Thirty-two bytes in one compare for each stop.
struct Avx2Blocks {
  static constexpr std::ptrdiff_t kWidth = 32;
  static bool Available() { return __builtin_cpu_supports("avx2"); }

  template <char... Stops>
  [[gnu::target("avx2")]] static inline std::uint64_t Hits(const char* p) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hits = (_mm256_cmpeq_epi8(block, _mm256_set1_epi8(Stops)) | ...);
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
  }

  template <char... Stops>
  [[gnu::target("avx2")]] static inline bool AnyIn(const char* p) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + kWidth));
    const __m256i hits =
        ((_mm256_cmpeq_epi8(low, _mm256_set1_epi8(Stops)) | _mm256_cmpeq_epi8(high, _mm256_set1_epi8(Stops))) | ...);
    return !_mm256_testz_si256(hits, hits);
  }
};

// Sixty-four bytes, each compare giving its bits straight away.
struct Avx512Blocks {
  static constexpr std::ptrdiff_t kWidth = 64;
  static bool Available() { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"); }

  template <char... Stops>
  [[gnu::target("avx512f,avx512bw")]] static inline std::uint64_t Hits(const char* p) {
    const __m512i block = _mm512_loadu_si512(p);
    return (_mm512_cmpeq_epi8_mask(block, _mm512_set1_epi8(Stops)) | ...);
  }
};

#endif

// The first byte of [p, end) that is one of Stops, or end. Bytes from
// `floor` on may be read: a span's last part shorter than a block is
// looked at in the block that ends with it when the text before reaches
// back that far, else one byte at a time.
template <class Blocks, char... Stops>
[[gnu::always_inline]] inline const char* FindStop(const char* floor, const char* p, const char* end) {
  constexpr std::ptrdiff_t kWidth = Blocks::kWidth;
  if constexpr (kWidth < kSpan) {
    for (; end - p >= kSpan; p += kSpan) {
      if (Blocks::template AnyIn<Stops...>(p)) break;
    }
  }
  for (; end - p >= kWidth; p += kWidth) {
    const std::uint64_t hits = Blocks::template Hits<Stops...>(p);
    if (hits != 0) return p + std::countr_zero(hits);
  }
  if (p == end) return end;
  if (end - floor >= kWidth) {
    const char* last = end - kWidth;
    const std::uint64_t hits = Blocks::template Hits<Stops...>(last) >> (p - last);
    return hits != 0 ? p + std::countr_zero(hits) : end;
  }
  while (p < end && ((*p != Stops) && ...)) ++p;
  return p;
}

}  // namespace door::text_blocks
