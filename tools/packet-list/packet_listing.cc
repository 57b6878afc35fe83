/*
 * Turns a mail packet on disk into a plain text listing. The directory is searched for a packet
 * id, the packet reader loads the files for that id, and the areas are then printed in the order
 * of the packet's list. Each area is matched by id to its message counts, which in turn point to
 * its run of message headers.
 */
#include "tools/packet-list/packet_listing.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "door/msgbase/fti_record.h"
#include "tests/support/packet/packet_reader.h"

namespace qvtool {

namespace {

// The packet's id: the stem of the first "<id>.INF" in name order.
std::string FindPacketId(const std::string& directory) {
  // With the error code, a directory that cannot be opened gives an empty iteration instead of an
  // exception, and so ends up as "no packet".
  std::error_code error;
  std::vector<std::string> ids;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::filesystem::path& p = entry.path();
    if (entry.is_regular_file(error) && p.extension() == ".INF") ids.push_back(p.stem().string());
  }
  if (ids.empty()) return {};
  // Directory iteration has no fixed order, so taking the smallest name keeps the choice the same
  // from run to run.
  return *std::min_element(ids.begin(), ids.end());
}

void Append(std::string& out, const std::string& label, const std::string& value) {
  out += label + value + "\n";
}

std::string Headers(const qvtest::ReadPacket& packet, const qvtest::ReadMix& mix) {
  std::string out;
  // A negative offset means there are no headers to list for the area.
  if (mix.fti_offset < 0) return out;
  // The offset counts bytes, so dividing by the record size gives an index: an offset of three
  // records starts at packet.fti[3]. The end is cut to the records actually read, in case the
  // count reaches past them.
  const std::size_t first = static_cast<std::size_t>(mix.fti_offset) / door::kFtiRecordSize;
  const std::size_t end = std::min(packet.fti.size(), first + mix.count);
  for (std::size_t i = first; i < end; ++i) {
    const qvtest::ReadFti& h = packet.fti[i];
    out += "    #" + std::to_string(h.number) + "  " + h.date + "  From: " + h.from + "  To: " + h.to +
           "  Subj: " + h.subject + "\n";
  }
  return out;
}

}  // namespace

PacketListing ListPacket(const std::string& directory) {
  const std::string id = FindPacketId(directory);
  // An empty directory is a normal result, so ok stays true here and is false only when a packet
  // was found but could not be read.
  if (id.empty()) return {true, kNoPacketText};
  const qvtest::ReadPacket packet = qvtest::ReadPacketFiles(directory, id);
  if (!packet.ok) return {false, "packet " + id + ": " + packet.error + "\n"};

  std::string out;
  Append(out, "Packet: ", id);
  Append(out, "System: ", packet.header.bbs_name + " (" + packet.header.sysop + ")");
  Append(out, "Caller: ", packet.header.name);
  Append(out, "Areas:  ", std::to_string(packet.areas.size()) + " in the list, " +
                              std::to_string(packet.mix.size()) + " with messages, " +
                              std::to_string(packet.fti.size()) + " messages");
  for (const qvtest::ReadInfArea& area : packet.areas) {
    const auto mix = std::find_if(packet.mix.begin(), packet.mix.end(),
                                  [&](const qvtest::ReadMix& m) { return m.id == area.id; });
    out += "  " + area.id + "  " + area.tag + "  " + area.description;
    if (mix == packet.mix.end()) {
      out += "  (no messages)\n";
      continue;
    }
    out += "  " + std::to_string(mix->count) + " messages, " + std::to_string(mix->personal) + " personal\n";
    out += Headers(packet, *mix);
  }
  return {true, out};
}

}  // namespace qvtool
