/*
 * Reads index entries whole, by position or in sequence, and keeps only the data offset and the
 * place where the entry was found; the sequential form hands the current position to the
 * positioned one.
 */
#include "common/maximus/area_index.h"

#include "common/maximus/record_io.h"
#include "platform/bytes/byte_field.h"

namespace maximus {

bool ReadAreaIndexEntry(dosfs::File& index, std::int64_t index_offset, AreaIndexEntry& out) {
  std::uint8_t entry[kAreaIndexEntrySize];
  if (!ReadExactAt(index, index_offset, entry, sizeof entry)) return false;
  out.index_offset = index_offset;
  out.data_offset = bytes::GetS32(entry + kAreaIndexDataOffset);
  return true;
}

bool ReadNextAreaIndexEntry(dosfs::File& index, AreaIndexEntry& out) {
  return ReadAreaIndexEntry(index, index.Tell(), out);
}

}  // namespace maximus
