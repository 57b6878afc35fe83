// The files waiting to be sent to the caller: filled by the file requests
// of a reply packet, sent at once or with the next mail packet, and shown
// on every screen that lists them. Entries keep the order they were added
// in; a cancelled entry stays listed but is left out of totals and sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace door {

// Entry flags; the file requests set all but kQueueCancelled, which only
// the caller's editor and the send's own check change.
inline constexpr std::uint8_t kQueueCancelled = 0x01;
inline constexpr std::uint8_t kQueueFreeDownload = 0x02;
inline constexpr std::uint8_t kQueueFreeTime = 0x08;
inline constexpr std::uint8_t kQueueRequested = 0x40;

inline constexpr std::size_t kQueuePathMax = 127;

struct FileQueueNode {
  std::string full_path;     // at most 127 characters
  std::int32_t size = -1;    // bytes; -1: not known
  std::uint16_t minutes = 0;  // estimated transfer time
  std::uint16_t seconds = 0;
  std::uint8_t flags = 0;

  // The name behind the last backslash (the whole path when it has none).
  std::string_view NamePart() const;
  bool Live() const { return (flags & kQueueCancelled) == 0; }
};

struct FileQueue {
  std::vector<FileQueueNode> entries;
  bool Empty() const { return entries.empty(); }
};

// The door's one queue.
FileQueue& SessionFileQueue();

// Adds a copy of `node` (its path cut to 127 characters) unless that path
// is queued already (case-blind).
void AddToFileQueue(const FileQueueNode& node);
// True when an entry has `full_path` (case-blind).
bool IsFileQueued(std::string_view full_path);
// Links `node` at the tail as it is.
void AppendFileQueueNode(const FileQueueNode& node);
// Empties the queue.
void FreeFileQueue();

struct FileQueueSums {
  unsigned count = 0;  // live entries
  unsigned minutes = 0;
  unsigned seconds = 0;  // below 60: whole minutes are carried
  std::int64_t bytes = 0;
  std::int64_t counted_bytes = 0;  // of the live entries that are not free downloads
};
// The totals of the live entries of `queue`.
FileQueueSums FileQueueTotals(const FileQueue& queue);
FileQueueSums FileQueueTotals();

// One queue line: the name in 16 columns, size and time (blanks for a
// cancelled entry or an unknown size), then `text` in `colour`.
void ShowFileQueueEntry(const FileQueueNode& node, int colour, const char* text);
// The live totals' line: files, bytes and minutes after `indent`, the line
// ended by `end` and CR LF.
void ShowFileQueueTotals(std::string_view indent, std::string_view end);
// The queue as the download menu shows it, with the live totals.
void ListFileQueue();
// The caller's editor: toggles entries by number, "+" all live, "-" all
// cancelled, "Q" leaves. Nothing for an empty queue.
void EditFileQueue();
// The file-request menu: A, D, E, and T unless `automatic_upload`.
int FileRequestMenu(bool automatic_upload);

// Cancels every live entry whose file is no longer there (a file may go
// between the request and the send); returns how many were cancelled.
int CancelMissingQueueFiles(FileQueue& queue);

}  // namespace door
