#include "door/nodelist/nodelist_idx.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/bytes/byte_field.h"
#include "platform/fs/dos_fs.h"

namespace door {

namespace {

// Entries are read a block at a time: the index is scanned from its start
// on every lookup, and a large nodelist holds tens of thousands of them.
constexpr std::size_t kEntriesPerRead = 1024;

// The position of the first entry for net/node; none when the index is
// missing, unreadable or lacks it. A partial entry at the end is ignored.
std::optional<std::int64_t> FindIdxEntry(const std::string& path, std::uint16_t net,
                                         std::uint16_t node) {
  dosfs::File file = dosfs::File::Open(path, dosfs::kRead);
  if (!file.IsOpen()) return std::nullopt;
  std::vector<std::uint8_t> block(kEntriesPerRead * kNodelistIdxEntrySize);
  std::int64_t position = 0;
  for (;;) {
    const std::int64_t got = file.Read(block.data(), block.size());
    if (got <= 0) return std::nullopt;
    const std::size_t entries = static_cast<std::size_t>(got) / kNodelistIdxEntrySize;
    for (std::size_t i = 0; i < entries; ++i) {
      const std::uint8_t* entry = block.data() + i * kNodelistIdxEntrySize;
      if (bytes::GetU16(entry + nodelist_idx::kNode) == node &&
          bytes::GetU16(entry + nodelist_idx::kNet) == net) {
        return position + static_cast<std::int64_t>(i);
      }
    }
    if (static_cast<std::size_t>(got) < block.size()) return std::nullopt;
    position += static_cast<std::int64_t>(entries);
  }
}

}  // namespace

void LookupNodelistIdx(NodeLookup& lookup) {
  const std::optional<std::int64_t> record =
      FindIdxEntry(lookup.directory + "NODELIST.IDX", lookup.net, lookup.node);
  if (!record) return;
  dosfs::File data = dosfs::File::Open(lookup.directory + "NODELIST.DAT", dosfs::kRead);
  if (!data.IsOpen()) return;
  std::array<std::uint8_t, kNodelistDatRecordSize> image{};
  const std::int64_t got = data.ReadAt(image.data(), image.size(),
                                       *record * static_cast<std::int64_t>(kNodelistDatRecordSize));
  if (got != static_cast<std::int64_t>(image.size())) return;
  lookup.listed = 1;
  lookup.cost = bytes::GetU16(image.data() + nodelist_dat::kCost);
  lookup.system_name = bytes::GetText(image.data() + nodelist_dat::kName,
                                      kNodelistDatRecordSize - nodelist_dat::kName)
                           .substr(0, kNodeSystemNameMax);
}

}  // namespace door
