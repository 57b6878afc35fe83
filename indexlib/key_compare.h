// Key order of an index: the comparison callback every index is opened with,
// and the library's own case-blind one.
#pragma once

#include <algorithm>
#include <cstdint>

namespace indexlib {

// (key A, length A, key B, length B) -> negative, zero or positive.
using KeyCompareFn = int (*)(const std::uint8_t* a, std::int16_t length_a,
                             const std::uint8_t* b, std::int16_t length_b);

// The default order, -1, 0 or 1: bytes compared unsigned after mapping the
// ASCII lower-case letters to capitals, the byte 0xFF below every other
// byte (area tags are text; that is where the OS/2 edition puts it), and
// a key that is a prefix of the other first. An empty key sorts first.
int CompareIndexKeys(const std::uint8_t* a, std::int16_t length_a, const std::uint8_t* b,
                     std::int16_t length_b);

namespace key_order {

// The rank of each byte in the default order, as a table: the compare runs
// inside every step of every search.
struct RankTable {
  std::int16_t rank[256];
  constexpr RankTable() : rank{} {
    for (int b = 0; b < 256; ++b) rank[b] = static_cast<std::int16_t>(b >= 'a' && b <= 'z' ? b - ('a' - 'A') : b);
    rank[0xFF] = -1;
  }
};
inline constexpr RankTable kRanks;

// CompareIndexKeys itself, here so that a block search can take it inline
// rather than through a call per step.
inline int CompareDefault(const std::uint8_t* a, int length_a, const std::uint8_t* b, int length_b) {
  const int la = std::max(length_a, 0);
  const int lb = std::max(length_b, 0);
  const int n = std::min(la, lb);
  for (int i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    const int ra = kRanks.rank[a[i]];
    const int rb = kRanks.rank[b[i]];
    if (ra != rb) return ra < rb ? -1 : 1;
  }
  if (la == lb) return 0;
  return la < lb ? -1 : 1;
}

}  // namespace key_order
}  // namespace indexlib
