/*
 * Encodes and decodes stored packet text by moving bytes a fixed distance in opposite directions,
 * and tests whether a password may be stored.
 */
#include "door/packet/packet_password.h"

#include <cstdint>

namespace door {

namespace {

std::string ShiftEachByte(std::string_view text, int delta) {
  std::string out(text);
  // The unsigned casts make the result wrap modulo 256: 0x05 lowered by 10 becomes 0xFB, and
  // raising it gives 0x05 again.
  for (char& c : out) c = static_cast<char>(static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) + delta));
  return out;
}

}  // namespace

std::string ShiftPacketText(std::string_view text) { return ShiftEachByte(text, -PacketPasswordShift); }

std::string UnshiftPacketText(std::string_view stored) { return ShiftEachByte(stored, PacketPasswordShift); }

bool IsStorablePacketPassword(std::string_view password) {
  for (char c : password) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x20 || byte >= 0x7F) return false;
  }
  return true;
}

}  // namespace door
