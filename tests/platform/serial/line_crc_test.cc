#include "platform/serial/line_crc.h"

#include <gtest/gtest.h>

#include <string>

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
