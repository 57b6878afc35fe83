// The table is built at compile time; the register runs eight tables at a
// time (eight bytes a step), or on x86-64 machines that have carry-less
// multiplication folds 64 bytes a step, so that a megabyte of file data
// costs a fraction of a millisecond.
#include "platform/bytes/crc32.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace bytes {
namespace {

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

constexpr Crc32Tables kCrc32;

std::uint32_t UpdateCrc32Tables(std::uint32_t crc, const std::uint8_t* p, std::size_t size) {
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

#if defined(__x86_64__)
// Carry-less multiplication folds the data 64 bytes a step: four 128-bit
// lanes are each multiplied forward by x^(512) (split as x^544 and x^480
// for their two halves) and added to the next 64 bytes, then the lanes are
// folded into one (x^160, x^96), that one down to 64 bits (x^64) and a
// Barrett reduction gives the 32-bit remainder. Constants are x^n mod P
// bit-reflected and shifted left once, P' the reflected polynomial and mu
// the reflected quotient x^64 / P, as the reflected CRC needs them.
constexpr std::uint64_t kFold512Low = 0x154442bd4, kFold512High = 0x1c6e41596;
constexpr std::uint64_t kFold128Low = 0x1751997d0, kFold128High = 0x0ccaa009e;
constexpr std::uint64_t kFold64 = 0x163cd6124;
constexpr std::uint64_t kPolynomial = 0x1db710641, kBarrettMu = 0x1f7011641;

// Bytes below which the tables are as quick.
constexpr std::size_t kFoldMinimum = 128;

__attribute__((target("pclmul,sse2"))) __m128i FoldLane(__m128i lane, __m128i constants, __m128i next) {
  __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
  __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// The register after `size` bytes (at least 64), as UpdateCrc32Tables.
__attribute__((target("pclmul,sse2"))) std::uint32_t UpdateCrc32Folded(std::uint32_t crc, const std::uint8_t* p,
                                                                        std::size_t size) {
  auto load = [](const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
  __m128i a = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i b = load(p + 16), c = load(p + 32), d = load(p + 48);
  p += 64;
  size -= 64;
  const __m128i by512 = _mm_set_epi64x(static_cast<long long>(kFold512High), static_cast<long long>(kFold512Low));
  while (size >= 64) {
    a = FoldLane(a, by512, load(p));
    b = FoldLane(b, by512, load(p + 16));
    c = FoldLane(c, by512, load(p + 32));
    d = FoldLane(d, by512, load(p + 48));
    p += 64;
    size -= 64;
  }
  const __m128i by128 = _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
  a = FoldLane(a, by128, b);
  a = FoldLane(a, by128, c);
  a = FoldLane(a, by128, d);
  while (size >= 16) {
    a = FoldLane(a, by128, load(p));
    p += 16;
    size -= 16;
  }
  // 128 bits to 96: the low half moves forward by x^96.
  const __m128i low32 = _mm_set_epi32(0, -1, 0, -1);
  __m128i t = _mm_clmulepi64_si128(a, by128, 0x10);
  a = _mm_xor_si128(_mm_srli_si128(a, 8), t);
  // 96 bits to 64: the low 32 bits move forward by x^64.
  t = _mm_srli_si128(a, 4);
  a = _mm_clmulepi64_si128(_mm_and_si128(a, low32), _mm_set_epi64x(0, static_cast<long long>(kFold64)), 0x00);
  a = _mm_xor_si128(a, t);
  // Barrett: the remainder of the 64 bits by P.
  const __m128i barrett = _mm_set_epi64x(static_cast<long long>(kBarrettMu), static_cast<long long>(kPolynomial));
  t = _mm_clmulepi64_si128(_mm_and_si128(a, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  a = _mm_xor_si128(a, t);
  std::uint32_t folded = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(a, 4)));
  return UpdateCrc32Tables(folded, p, size);
}

bool CanFold() {
  static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return can;
}
#endif

}  // namespace

std::uint32_t UpdateCrc32(std::uint32_t crc, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
#if defined(__x86_64__)
  if (size >= kFoldMinimum && CanFold()) return UpdateCrc32Folded(crc, p, size);
#endif
  return UpdateCrc32Tables(crc, p, size);
}

}  // namespace bytes
