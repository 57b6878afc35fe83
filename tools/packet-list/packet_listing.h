// What a mail packet holds, as text: the packet's id, caller and system,
// then each area of the list with its message counts, and the headers of
// the messages bundled for it.
#pragma once

#include <string>

namespace qvtool {

inline constexpr char kNoPacketText[] = "no packet\n";

struct PacketListing {
  bool ok = true;     // false: a packet is there but cannot be read
  std::string text;   // the listing, kNoPacketText, or what is wrong
};

// Lists the packet in a Linux directory (the first "<id>.INF" found there
// names it); kNoPacketText when the directory holds none.
PacketListing ListPacket(const std::string& directory);

}  // namespace qvtool
