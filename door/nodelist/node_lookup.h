// Looking a mail-network address up in the BBS's compiled nodelist: the
// destination's system name, the cost of a message to it and whether it is
// listed at all. A reply's netmail cost and listed state are exactly this
// record's, so each reply gets a fresh one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/support/fido_address.h"

namespace door {

// Which nodelist files the BBS keeps, from its nodelist version byte.
enum class NodelistKind : std::uint8_t {
  kNone = 0,
  kVersion6 = 1,     // NODELIST.IDX / NODELIST.DAT
  kVersion7 = 2,     // NODEX.NDX / NODEX.DAT
  kUnsupported = 3,  // a version the door does not read
};

inline constexpr std::string_view kUnlistedNodeName = "Unlisted Node";
// The name field holds 50 bytes with its NUL.
inline constexpr std::size_t kNodeSystemNameMax = 49;

struct NodeLookup {
  std::string directory;  // the nodelist directory, with its trailing backslash
  NodelistKind kind = NodelistKind::kNone;
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;
  std::string system_name{kUnlistedNodeName};  // at most kNodeSystemNameMax
  std::uint16_t cost = 0;                      // set only when listed
  std::int16_t listed = 0;                     // 1 when found
};

// The kind for a nodelist version byte: 6, 7 and 32 name one, anything
// else none.
NodelistKind NodelistKindFromVersion(std::uint8_t version);

// Looks `address` up in the nodelist files of `directory` (a DOS path, with
// or without its trailing backslash) for the nodelist version byte
// `version`. Returns a fresh record: listed 1 with the name and cost when
// found; listed 0, "Unlisted Node" and cost 0 when not, when a file is
// missing or damaged, or when the version is not one the door reads.
NodeLookup LookupNode(const support::FidoAddress& address, std::string_view directory,
                      std::uint8_t version);

}  // namespace door
