// The fixed per-byte shift under which the packet password (<id>.INF,
// <id>.PDQ) and the reader's version text (<id>.UPL, <id>.UPI) are stored:
// the offline readers apply the same shift, so the writer and every reader
// here must agree on it byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace door {

// Each stored byte is the text's byte minus this value, modulo 256.
inline constexpr int PacketPasswordShift = 10;

// The stored form of `text`: every byte lowered by the shift.
std::string ShiftPacketText(std::string_view text);
// The text back from its stored form: every byte raised by the shift.
std::string UnshiftPacketText(std::string_view stored);

// A password may be stored only when every character is printable 7-bit
// text: a control character would end up as a NUL-like or shifted control
// byte in the packet, and high-bit bytes are not portable between readers.
bool IsStorablePacketPassword(std::string_view password);

}  // namespace door
