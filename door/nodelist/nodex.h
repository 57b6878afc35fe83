// The Version 7 nodelist: "NODEX.NDX", an index of the Index library keyed
// by the address as 16-bit words (zone, net, node, point; a node's own
// entry without the point), whose values are byte offsets of records in
// "NODEX.DAT". A record is a 22-byte head, two variable fields and the
// system name packed three characters to a word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "door/nodelist/node_lookup.h"

namespace door {

inline constexpr std::size_t kNodexHeadSize = 22;
inline constexpr std::size_t kNodexNodeKeyLength = 6;
inline constexpr std::size_t kNodexPointKeyLength = 8;

namespace nodex_head {
inline constexpr std::size_t kZone = 0;
inline constexpr std::size_t kNet = 2;
inline constexpr std::size_t kNode = 4;
inline constexpr std::size_t kCost = 10;
inline constexpr std::size_t kFirstFieldLength = 15;
inline constexpr std::size_t kSecondFieldLength = 16;
inline constexpr std::size_t kNameLength = 17;
inline constexpr std::size_t kPackedLength = 20;
}  // namespace nodex_head

// The packed text's alphabet: base-40 digit d stands for character d.
inline constexpr std::string_view kNodexAlphabet = " EANROSTILCHBDMUGPKYWFVJXZQ-'0123456789";

// The index's key order, -1, 0 or 1: keys compared as unsigned 16-bit
// words over the shorter length; equal words put the shorter key first.
int CompareNodexKey(const std::uint8_t* a, std::int16_t length_a, const std::uint8_t* b,
                    std::int16_t length_b);

// Unpacks `packed_length` bytes of packed text: three characters for every
// whole word, most significant digit first. A digit past the alphabet (the
// top of a word holds up to 40) comes out as a blank.
std::string UnpackNodexName(const std::uint8_t* packed, std::size_t packed_length);

// Finds the address in the index (a point not listed as such falls back to
// its boss node's entry), checks the record's head against the address and
// fills name, cost and listed. An all-capital name is put into words with
// capitals. Starts and stops the Index library only when it is not running
// already. A missing or damaged file leaves the lookup untouched.
void LookupNodex(NodeLookup& lookup);

}  // namespace door
