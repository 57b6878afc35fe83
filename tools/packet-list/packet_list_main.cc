// qv_packet_list: lists the mail packet in a directory.
#include <cstdio>

#include "tools/packet-list/packet_listing.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qv_packet_list DIRECTORY\n");
    return 2;
  }
  const qvtool::PacketListing listing = qvtool::ListPacket(argv[1]);
  std::fputs(listing.text.c_str(), listing.ok ? stdout : stderr);
  return listing.ok ? 0 : 1;
}
