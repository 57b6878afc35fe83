// The Version 6 nodelist: "NODELIST.IDX", 4-byte entries (node, then net)
// whose position k names record k of "NODELIST.DAT", 128 bytes each.
#pragma once

#include <cstddef>

#include "door/nodelist/node_lookup.h"

namespace door {

inline constexpr std::size_t kNodelistIdxEntrySize = 4;
inline constexpr std::size_t kNodelistDatRecordSize = 128;

namespace nodelist_idx {
inline constexpr std::size_t kNode = 0;
inline constexpr std::size_t kNet = 2;
}  // namespace nodelist_idx

namespace nodelist_dat {
inline constexpr std::size_t kCost = 4;
inline constexpr std::size_t kName = 6;  // NUL-terminated, to the end of the record
}  // namespace nodelist_dat

// Finds the first index entry with the lookup's net and node (zone and
// point play no part in this format) and fills name, cost and listed from
// its whole record. A missing file, an entry past the end of the data file
// or a record cut short leaves the lookup untouched.
void LookupNodelistIdx(NodeLookup& lookup);

}  // namespace door
