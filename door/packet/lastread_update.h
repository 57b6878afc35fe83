// The end of a download: the new lastread pointers written through each
// area's base kind, for the areas the packet carried (or, when the caller
// marks everything read, for every scanned area).
#pragma once

#include <cstdint>
#include <optional>

#include "door/packet/scan_list.h"

namespace door {

// The lastread an area moves to, or none when it keeps its own: with `all`
// the scan's highest (none for an area whose highest is 0: its scan failed
// or it is empty); otherwise none for the "none" choice, the no-update mark
// or an area of which nothing went in, the last message put in for the
// first-n choice, else the highest (lowered when the size limit cut it).
std::optional<std::int32_t> LastreadTarget(const PacketScanNode& node, bool all);

// Writes the targets of every selected area with its scan node (each
// target also becomes the node's highest), with the progress marks, and
// logs it.
void UpdateLastreads(const ScanSource& source, DownloadScanState& state, bool all);

}  // namespace door
