/*
 * Pins the CRC-32 helpers to known results, all without the usual final inversion, and checks that
 * the string, buffer and bytewise forms agree.
 */
#include "common/support/crc32.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

using support::Crc32Buffer;
using support::Crc32String;

TEST(Crc32, KnownValuesWithoutFinalInversion) {
  EXPECT_EQ(Crc32String("abc"), 0xCADBBE3Du);
  EXPECT_EQ(Crc32String(""), 0xFFFFFFFFu);
  // The usual check value of "123456789" is 0xCBF43926; this one is its complement.
  EXPECT_EQ(Crc32String("123456789"), ~0xCBF43926u);
  EXPECT_EQ(Crc32Buffer("abc", 3), 0xCADBBE3Du);
}

TEST(Crc32, StringStopsAtNulAndBufferDoesNot) {
  const char bytes[] = {'a', 'b', 'c', '\0', 'x'};
  // Five bytes go in, but the NUL ends the string after "abc", hence the same value as above.
  EXPECT_EQ(Crc32String(std::string_view(bytes, sizeof bytes)), 0xCADBBE3Du);
  EXPECT_NE(Crc32Buffer(bytes, sizeof bytes), 0xCADBBE3Du);
  EXPECT_EQ(Crc32Buffer(bytes, 0), 0xFFFFFFFFu);
  // A negative length counts as empty and leaves the start value.
  EXPECT_EQ(Crc32Buffer(bytes, -5), 0xFFFFFFFFu);
}

TEST(Crc32, UpdateChainsLikeTheBuffer) {
  std::uint32_t crc = support::kCrc32Start;
  for (const char c : std::string("QVMAIL")) crc = support::Crc32Update(static_cast<std::uint8_t>(c), crc);
  EXPECT_EQ(crc, Crc32String("QVMAIL"));
}

}  // namespace
