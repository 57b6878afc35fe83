// The area index files of the message areas and of the file areas: a run of
// 24-byte entries, one per area in the BBS's order, each pointing at the
// area's record in the matching data file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fs/dos_fs.h"

namespace maximus {

inline constexpr std::size_t kAreaIndexEntrySize = 24;
inline constexpr std::size_t kAreaIndexDataOffset = 20;  // i32

struct AreaIndexEntry {
  std::int64_t index_offset = 0;  // where the entry itself lies in the index
  std::int32_t data_offset = 0;   // the area's record in the data file
};

// Reads the whole entry at `index_offset`; false at a failed seek or a short
// read.
bool ReadAreaIndexEntry(dosfs::File& index, std::int64_t index_offset, AreaIndexEntry& out);

// Reads the whole entry at the file's current position; false at the end.
bool ReadNextAreaIndexEntry(dosfs::File& index, AreaIndexEntry& out);

}  // namespace maximus
