// One transfer with the current protocol, in the order every caller uses:
// the control file, the command, the program on the caller's line, the
// control file removed again; the exit code 0 is the only success.
#pragma once

#include <string>

#include "door/transfer/file_queue.h"

namespace door {

enum class TransferResult {
  kDone,    // the program ended with exit code 0
  kFailed,  // it did not, or could not be started
  kLocal,   // a local caller: nothing is sent over a line
};

// Sends `path` (or none) and the live entries of `queue` (or none). Queue
// entries whose file is gone are cancelled first, so they are neither sent
// nor charged. "%U" of an external template is `upload_directory`. A
// `failure_line` is logged as an error when the transfer fails, before the
// line is taken back (so even when the caller has left).
TransferResult SendFiles(const std::string* path, FileQueue* queue, const std::string& upload_directory,
                         const std::string& failure_line = "");

// Receives "<upload directory><packet id>.NEW"; an external program runs
// with the upload directory as its working directory.
TransferResult ReceivePacket(const std::string& upload_directory, const std::string& packet_id);

}  // namespace door
