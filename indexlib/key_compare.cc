#include "indexlib/key_compare.h"

#include <algorithm>

namespace indexlib {
namespace {

// The rank of each byte in the default order, as a table: the compare runs
// inside every step of every search.
struct RankTable {
  std::int16_t rank[256];
  constexpr RankTable() : rank{} {
    for (int b = 0; b < 256; ++b) rank[b] = static_cast<std::int16_t>(b >= 'a' && b <= 'z' ? b - ('a' - 'A') : b);
    rank[0xFF] = -1;
  }
};
constexpr RankTable kRanks;

}  // namespace

int CompareIndexKeys(const std::uint8_t* a, std::int16_t length_a, const std::uint8_t* b,
                     std::int16_t length_b) {
  const int la = std::max<int>(length_a, 0);
  const int lb = std::max<int>(length_b, 0);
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

}  // namespace indexlib
