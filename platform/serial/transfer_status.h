// The record a transfer keeps about its current file, handed to the
// caller's callbacks and to the file-open hook, and the option tags and
// callback types of the transfer entries.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/fs/dos_fs.h"

namespace serial {

// Options of the transfer entries; a list of them ends with 0.
enum TransferOptionTag : int {
  kOptionEnd = 0,
  kOption1kBlocks = 1001,     // Xmodem/Ymodem blocks of 1024 bytes
  kOptionCarrierAbort = 1006, // abort when the carrier drops
  kOptionAbortKey = 1007,     // followed by the key that aborts (27: ESC)
  kOptionChecksum = 1008,     // Xmodem with the 8-bit checksum, not CRC-16
  kOptionStreaming = 1011,    // Ymodem-G: blocks without acknowledgement
  kOptionResume = 1013,       // the receiver may resume a file by appending
};

// Results of the transfer entries (a result of 0 or more is the number of
// files done) and the hook's skip code.
enum TransferResult : int {
  kTransferFailed = -1,        // errors past the retry limit, protocol failure
  kTransferAborted = -2,       // the abort key was pressed
  kTransferCancelled = -3,     // the peer cancelled
  kTransferLostCarrier = -4,   // the line dropped
  kTransferFileError = -5,     // a file could not be opened, read or written
  kTransferTimeout = -6,       // the peer stopped answering
  kTransferIncomplete = -7,    // a file of a send was skipped by the peer
  kTransferSkipFile = -650,    // set by the hook: skip this file as a duplicate
};

// Bits of TransferStatus::crc_flags.
inline constexpr unsigned kCrcFlag16 = 0x01;
inline constexpr unsigned kCrcFlag32 = 0x20;

enum class TransferProtocol { kXmodem, kXmodem1k, kYmodem, kYmodem1k, kYmodemG, kZmodem };

struct TransferStatus {
  std::string file_name = "<none>";  // current file; "<none>" between files
  std::int64_t block_number = 0;
  std::int64_t bytes_done = 0;       // a hook that resumes sets the offset here
  std::int64_t file_size = -1;       // offered or sent size; -1 unknown
  dosfs::File file;                  // the open file, if any
  int status_code = 0;               // the hook sets kTransferSkipFile to skip
  int zmodem_block_length = 0;       // current Zmodem subpacket length
  bool sending = false;
  unsigned crc_flags = 0;            // kCrcFlag16 / kCrcFlag32; 0 for checksum
  char receive_crc = 0;              // receiving Zmodem: 'C' with CRC-32
  TransferProtocol protocol = TransferProtocol::kZmodem;

  // Engine state: set when a file starts, cleared by the caller's display.
  bool new_file = false;
  // The largest Zmodem subpacket to send (1024, or up to 8192 for ZedZap).
  int largest_zmodem_block = 1024;

  // While a Zmodem receive calls the hook: asks the sender for the CRC-32
  // of the first `length` bytes of the offered file (the file-CRC exchange).
  // Empty for the other protocols; gives nothing when the peer does not
  // answer.
  std::function<std::optional<std::uint32_t>(std::int64_t length)> peer_file_crc;
  // Message output for the hook ("Resuming at offset %ld").
  std::function<void(const std::string&)> message;
  // Linux paths of the files this run has created or written; a hook never
  // resumes or skips onto one of them.
  std::set<std::string> written_this_run;
};

using MessageCallback = std::function<void(const std::string& text)>;
using StatusCallback = std::function<void(TransferStatus& status)>;
using EndOfFileCallback = std::function<void(TransferStatus& status)>;
// Opens a file to send ("RB") or to receive ("WB", or "AB" when the
// receiver may resume). May rename, resume (set bytes_done and return the
// file positioned there) or skip (set status_code to kTransferSkipFile).
// A closed File means the file is not transferred.
using FileOpenHook =
    std::function<dosfs::File(TransferStatus& status, std::string& name, std::string_view mode)>;
// The local keyboard: the next key pressed, or -1 when none is waiting.
using KeyboardPoll = std::function<int()>;

// Time-outs and limits; tests shorten them.
struct TransferTiming {
  int response_ms = 10000;     // wait for an answer before a retry
  int start_ms = 60000;        // wait for the peer to start
  int retries = 10;            // errors in a row before giving up
  int quiet_ms = 300;          // line silence that ends a purge after an error
  int write_ms = 10000;        // a line that takes nothing this long is lost
  int poll_ms = 250;           // keyboard and carrier are checked this often
};

// The CRC-32 (finished, as the file-CRC exchange carries it) of the first
// `length` bytes of an open file, 0 or less meaning the whole file; the
// position of the file is kept. Nothing when it cannot be read.
std::optional<std::uint32_t> FileCrc32(dosfs::File& file, std::int64_t length);

}  // namespace serial
