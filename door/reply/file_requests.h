// The file requests of a reply packet: each name of <id>.REQ is looked up
// in the BBS's file index, checked against the caller's access, time and
// download limits, and granted files join the file queue, which the caller
// then downloads at once, edits, drops, or leaves for the next mail packet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/maximus/access_dat.h"
#include "door/packet/inf_header.h"  // AcsTest
#include "door/transfer/file_queue.h"
#include "platform/fs/dos_fs.h"

namespace door {

// Result codes of one request.
enum FileRequestResult : int {
  kRequestAdded = 0,
  kRequestNotFound = 1,
  kRequestOverLimit = 3,
  kRequestNoTime = 4,
  kRequestRatio = 5,
  kRequestDailyLimit = 8,
  kRequestOffline = 9,
};

// The words of a result; the over-limit text names `max_requests`.
std::string FileRequestResultText(int result, unsigned max_requests);

// <id>.REQ: 13-byte records, each a name of at most 12 characters ended by
// a NUL.
inline constexpr std::size_t kRequestRecordSize = 13;
inline constexpr std::size_t kRequestNameMax = 12;

// Names read from one request file at most: far more than any caller may
// have granted, few enough that a huge file cannot hold the line.
inline constexpr std::size_t kRequestNamesMax = 256;

// The names of an open request file, upper-cased and trimmed, up to the
// first record that is not complete, at most kRequestNamesMax of them;
// `more` (when given) is set when a further complete record follows.
std::vector<std::string> ReadRequestNames(dosfs::File& file, bool* more = nullptr);

// The words after the names read when a request file holds more.
std::string FileRequestsCutText();

// True when a requested name can only name a file in an area's directory:
// no drive, no separator, no "..", no control character, not empty.
bool IsPlainRequestName(std::string_view name);

// Where the BBS keeps its file index and areas, and who asks.
struct FileRequestSource {
  std::string system_dir;   // holds MAXFILES.IDX; with its trailing backslash
  std::string area_base;    // the file-area base: + ".IDX" / ".DAT"
  std::string caller_name;  // matched by the areas' access files
  int level = 0;            // the caller's own privilege level
  const maximus::ClassTable* classes = nullptr;
  AcsTest may_access;      // EvalAcs's form; unset: nothing is granted
  long connect_rate = 0;   // for the transfer-time estimate
};

// Looks up `node`'s name (its full path holds the requested name): 0 found,
// with the node filled (path, size, time, flags), 1 not found (also when
// the BBS's index files are missing, which is logged), 9 listed but not in
// its directory. The first copy whose area and file the caller may access
// wins. A path too long for the queue counts as not found.
int FindRequestedFile(FileQueueNode& node, const FileRequestSource& source);
// The same for the session's caller and BBS.
int FindRequestedFile(FileQueueNode& node);

// 0, or 4 when the queue's live entries that are not free time, with this
// file, need more than `seconds_left`. A free-time file always passes.
int CheckRequestTime(const FileQueueNode& node, const FileQueue& queue, std::int64_t seconds_left);
int CheckRequestTime(const FileQueueNode& node);

// What the caller may still download, in kilobytes of 1024 bytes.
struct DownloadAllowance {
  unsigned ratio = 0;  // of the caller's class; 0: no ratio, the daily limit applies
  std::uint32_t daily_limit_kb = 0;
  std::uint32_t ratio_threshold_kb = 0;  // downloads allowed before the ratio counts
  std::uint32_t uploaded_kb = 0;
  std::uint32_t downloaded_kb = 0;
  std::uint32_t downloaded_today_kb = 0;
  std::int64_t session_bytes = 0;  // downloaded in this session
};

// 0, 5 when the ratio would be exceeded, or 8 when the daily limit would
// be; a free download always passes.
int CheckRequestRatio(const FileQueueNode& node, const FileQueue& queue, const DownloadAllowance& allowance);
int CheckRequestRatio(const FileQueueNode& node);

// The whole session for "<work directory><packet id>.REQ".
void FileRequestSession();

}  // namespace door
