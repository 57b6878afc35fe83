// Mail-network node addresses as callers and configuration files write them:
// "zone:net/node.point" with any leading part left out.
#pragma once

#include <cstdint>
#include <string_view>

namespace support {

// Stored as 16-bit words, as every record of the BBS keeps them.
struct FidoAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;
  friend bool operator==(const FidoAddress&, const FidoAddress&) = default;
};

// Parses an address; parts that are not given stay 0 ("2/3" is net 2, node 3;
// "7" is node 7). Leading blanks are skipped; each number takes up to five
// digits and the character after it decides its part. False (and all parts 0)
// when the first character after the blanks is not a digit.
bool ParseFidoAddress(std::string_view text, FidoAddress& address);

}  // namespace support
