// The mail download: scan, bundling commands, the packet, the archive, the
// transfer and the lastread moves.
#pragma once

namespace door {

// The main menu's D key and the automatic download mode.
void DownloadMail();

}  // namespace door
