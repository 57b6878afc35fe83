// One message area of the caller's area list: its name in the list, where
// its index entry lies, whether it is selected and why, and the privilege
// level its access strings are tested with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace door {

// Node flags.
inline constexpr std::uint8_t kNodeForced = 0x02;          // an override forces it on
inline constexpr std::uint8_t kNodeStoredForced = 0x08;    // a stored selection forces it on
inline constexpr std::uint8_t kNodeDefault = 0x20;         // default area for new callers
inline constexpr std::uint8_t kNodePersonal = 0x40;        // personal mail only
inline constexpr std::uint8_t kNodePersonalAndAll = 0x80;  // personal mail and mail to "All"

// The node keeps this much of the area's name.
inline constexpr std::size_t kNodeNameMax = 9;
// Packet area ids have at most this many characters.
inline constexpr std::size_t kPacketAreaIdMax = 5;

struct AreaNode {
  std::string name{};  // upper-cased, at most 9 characters; or the sequence number
  std::int64_t index_offset = 0;  // of the area's entry in the area index
  bool selected = false;
  std::uint8_t flags = 0;
  // The level of the area's access file, -1 when it grants nothing, else the
  // caller's own level; every access test for the area uses it.
  int level = 0;
  std::string short_id{};  // empty: none made
};

}  // namespace door
