// The file offer of Ymodem block 0 and Zmodem ZFILE, which comes from the
// peer and may be malformed.
#include <gtest/gtest.h>

#include <string>

#include "platform/serial/transfer_engine.h"

namespace {

TEST(FileOffer, NameAndSizeFromWellFormedAndHostileOffers) {
  using namespace std::string_literals;
  struct Row {
    std::string bytes;
    std::string name;
    std::int64_t size;
  } rows[] = {
      {"a.bin\0" "1234 14000 0 0 1 1234\0"s, "a.bin", 1234},
      {"a.bin\0"s, "a.bin", -1},
      {"a.bin\0-5"s, "a.bin", -1},
      {"a.bin\0junk"s, "a.bin", -1},
      {std::string(16, 'x'), std::string(16, 'x'), -1},  // no NUL at all
      {"n\0"s + std::string(126, '7'), "n", -1},          // digits to the end: no NUL, overflow
      {""s, "", -1},
  };
  for (const Row& row : rows) {
    serial::OfferedFile offer =
        serial::ParseFileOffer(reinterpret_cast<const std::uint8_t*>(row.bytes.data()), row.bytes.size());
    EXPECT_EQ(offer.name, row.name);
    EXPECT_EQ(offer.size, row.size) << offer.name;
  }
}

}  // namespace
