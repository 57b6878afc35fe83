// The netmail attributes the setup screens force on replies: their text
// form and the " Forced Net Status " check list.
#pragma once

#include <cstdint>
#include <string>

namespace setup {

inline constexpr std::uint16_t kNetPrivate = 0x0001;
inline constexpr std::uint16_t kNetCrash = 0x0002;
inline constexpr std::uint16_t kNetKillSent = 0x0080;
inline constexpr std::uint16_t kNetHold = 0x0200;
inline constexpr std::uint16_t kNetDirect = 0x1000;

// "Private  Crash  Kill/Sent  Hold  Direct" for the bits set, or "* None *".
std::string NetmailAttributeText(std::uint16_t attributes);

// The check list: C, D, H, K and P flip Crash, Direct, Hold, Kill/Sent and
// Private; Esc, Enter or F10 close it. The word changes in place.
void PickNetmailAttributes(std::uint16_t& attributes);

// The bit a key of the check list flips (letters in either case, or with
// Alt), 0 for any other key.
std::uint16_t NetmailAttributeForKey(std::uint16_t key);

}  // namespace setup
