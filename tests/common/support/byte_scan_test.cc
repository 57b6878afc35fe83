#include "common/support/byte_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using support::FindFirstOf;

// The first of the stops is found wherever it falls in spans of every length
// around the eight-byte steps, also behind bytes that differ from a stop by
// one (0x0C, 0x0E) or only in the high bit (0x8D), and behind a later stop.
TEST(ByteScan, FindsTheFirstOfTheStops) {
  for (std::size_t size = 0; size <= 40; ++size) {
    for (std::size_t at = 0; at <= size; ++at) {
      std::string span(size, '\x0C');
      for (std::size_t i = 1; i < size; i += 3) span[i] = '\x8D';
      for (std::size_t i = 2; i < size; i += 5) span[i] = '\x0E';
      if (at < size) span[at] = '\n';
      for (std::size_t i = at + 1; i < size; i += 2) span[i] = '\r';
      const char* begin = span.data();
      EXPECT_EQ((FindFirstOf<'\r', '\n'>(begin, begin + size) - begin), static_cast<std::ptrdiff_t>(at))
          << "size " << size << ", stop at " << at;
      EXPECT_EQ(FindFirstOf<'\n'>(begin, begin + size) - begin, static_cast<std::ptrdiff_t>(at));
    }
  }
}

TEST(ByteScan, NulAndHighBytesAreStopsLikeAnyOther) {
  const std::string text("Origin line (1:2/3)\x8D" "more\0", 26);
  const char* p = text.data();
  EXPECT_EQ(FindFirstOf<'\x8D'>(p, p + text.size()) - p, 19);
  EXPECT_EQ(FindFirstOf<'\0'>(p, p + text.size()) - p, 24);
  EXPECT_EQ((FindFirstOf<'\0', '\x8D'>(p, p + text.size()) - p), 19);
  EXPECT_EQ(FindFirstOf<'\x01'>(p, p + text.size()) - p, 26) << "none: the end";
  EXPECT_EQ(FindFirstOf<'\0'>(p + 3, p + 9) - p, 9) << "the span's end bounds the search";
}

}  // namespace
