// The netmail attributes a caller may give a reply: those the configuration
// forces on every netmail, and those the caller asked for where the
// configured access string for the attribute lets them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace door {

// A forced-attribute bit that makes every netmail private.
inline constexpr std::uint16_t kForcedPrivate = 0x0001;

// Whether the caller may use the attribute of an access string (an index
// of the configuration's access strings).
using AttributeGrant = std::function<bool(std::size_t acs_index)>;

// The attributes, from nothing: each bit of the table when it is forced
// (for the bits that can be forced) or asked for and granted.
std::uint16_t AllowedNetmailAttributes(std::uint16_t asked, std::uint16_t forced, const AttributeGrant& granted);

}  // namespace door
