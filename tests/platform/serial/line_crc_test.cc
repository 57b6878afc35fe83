#include "platform/serial/line_crc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace serial;

TEST(LineCrc, CheckValuesOfThePublishedAlgorithms) {
  const std::string check = "123456789";
  EXPECT_EQ(UpdateCrc16(0, check.data(), check.size()), 0x31C3);
  EXPECT_EQ(Crc32Of(check.data(), check.size()), 0xCBF43926u);
  EXPECT_EQ(Checksum8(check.data(), check.size()), static_cast<std::uint8_t>(0x1DD));
}

TEST(LineCrc, PiecewiseEqualsWholeAtEveryAlignment) {
  std::string data;
  for (int i = 0; i < 1000; ++i) data.push_back(static_cast<char>(i * 131 + 7));
  std::uint32_t whole32 = Crc32Of(data.data(), data.size());
  std::uint16_t whole16 = UpdateCrc16(0, data.data(), data.size());
  for (std::size_t cut : {0u, 1u, 3u, 4u, 5u, 513u, 999u}) {
    std::uint32_t c32 = ~UpdateCrc32(UpdateCrc32(0xFFFFFFFFu, data.data(), cut), data.data() + cut,
                                     data.size() - cut);
    std::uint16_t c16 = UpdateCrc16(UpdateCrc16(0, data.data(), cut), data.data() + cut, data.size() - cut);
    EXPECT_EQ(c32, whole32) << cut;
    EXPECT_EQ(c16, whole16) << cut;
  }
}

// The CRC-32 of one bit at a time, as the definition reads.
std::uint32_t BitwiseCrc32(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

// Long buffers take a faster path than short ones: every length around its
// steps, and large ones, at several alignments.
TEST(LineCrc, EveryLengthAndAlignmentMatchesTheDefinition) {
  std::string pool;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 70000; ++i) {
    seed = seed * 1103515245u + 12345u;
    pool.push_back(static_cast<char>(seed >> 24));
  }
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 600; ++n) lengths.push_back(n);
  for (std::size_t n : {1023u, 1024u, 1025u, 8191u, 8192u, 65536u}) lengths.push_back(n);
  for (std::size_t offset : {0u, 1u, 7u, 13u}) {
    for (std::size_t n : lengths) {
      std::string piece = pool.substr(offset, n);
      ASSERT_EQ(Crc32Of(piece.data(), piece.size()), BitwiseCrc32(piece)) << "length " << n << " at " << offset;
    }
  }
}

// A CRC-16 over data followed by its own CRC (high byte first) is zero:
// the receivers rely on it.
TEST(LineCrc, Crc16OverItsOwnTrailerIsZero) {
  std::string data = "\x18\x18Zmodem header";
  std::uint16_t crc = UpdateCrc16(0, data.data(), data.size());
  data.push_back(static_cast<char>(crc >> 8));
  data.push_back(static_cast<char>(crc));
  EXPECT_EQ(UpdateCrc16(0, data.data(), data.size()), 0);
}

}  // namespace
