// The mail download: scan, bundling commands, the packet, the archive, the
// transfer and the lastread moves.
#pragma once

#include <cstdint>
#include <string>

namespace door {

// The step between a sent packet and the countdown or instant logoff that
// follows it: the session's processing of a reply packet that the caller
// sent along with the download. The session passes it in, so the download
// knows nothing of the reply side.
using PendingReplyStep = void (*)();

// The main menu's D key and the automatic download mode. Returns after the
// scan list is freed, except after an instant logoff, which ends the
// program.
void DownloadMail(PendingReplyStep process_pending_reply);

// Names and builds the archive in the download directory from the work
// directory's files with the caller's archiver; 1, or 0 on failure.
int PackMailPacket();

// The choices of the download menu.
enum DownloadChoice : int {
  kDownloadStop = 0,       // no packet, or not enough time
  kDownloadNormal = 1,
  kDownloadCountdown = 2,  // then the countdown logoff
  kDownloadInstant = 3,    // then the instant logoff
  kDownloadAbortRead = 4,  // abort, marking the scanned messages read
  kDownloadAbortKeep = 5,  // abort, the lastreads unchanged
};
int DownloadMenu();

// The ready block of a packet.
void ShowPacketReady(const std::string& name, std::int64_t size);

// The estimate of a transfer at the session's connect rate (9600 when 0):
// seconds of bytes / (rate / 10), plus 7 per cent.
unsigned EstimateTransferTime(std::int64_t bytes, long connect_rate, unsigned& minutes, unsigned& seconds);

// The local screen while a packet goes out: 1 normal, 2 countdown, 3
// instant.
void ShowSendingScreen(int kind);

// Sends the packet (batch false) or only the file queue (batch true),
// offering retry, abort and a protocol change after a failure. 0 on
// success (a local caller always succeeds), else non-zero.
int SendPacket(int kind, bool batch);

// Offers one file; 1 when it was sent, 0 when the caller skipped it.
int OfferFileDownload(const std::string& full_path, const std::string& name, bool requested);

// Sends the file queue when no packet carries it, and frees it.
void SendAttachedFiles();

// Writes the new lastread pointers of the current scan (all: every
// scanned area's highest).
void UpdateLastreads(bool all);

// The packet as PackMailPacket named it (no directory) and its size.
const std::string& PacketName();
std::int64_t PacketSize();

}  // namespace door
