/*
 * Builds the names of the per-task files and patches a few bytes inside two of them. The name
 * functions only join text and open nothing. The two writers take a finished path and open it
 * without the create flag, so a missing file gives false.
 */
#include "common/maximus/task_files.h"

#include <cstdio>

#include "common/maximus/record_io.h"
#include "platform/bytes/byte_field.h"
#include "platform/fs/dos_fs.h"

namespace maximus {

namespace {

std::string TaskFileName(std::string_view prefix, const char* stem, unsigned task) {
  char name[16];
  // Only the low eight bits name the task: 26 gives 1A, 256 gives 00. The longest stem makes 12
  // characters, which fit the buffer with their NUL.
  std::snprintf(name, sizeof name, "%s%.2X.BBS", stem, task & 0xFFu);
  return std::string(prefix) + name;
}

static_assert(kRestartNetmailCount == kRestartEchomailCount + 1,
              "the counters are read and written as one pair");

}  // namespace

std::string LastCallerFileName(std::string_view prefix, unsigned task) {
  if (task == 0) return std::string(prefix) + "LASTUSER.BBS";
  return TaskFileName(prefix, "LASTUS", task);
}

std::string IpcFileName(std::string_view prefix, unsigned task) {
  return TaskFileName(prefix, "IPC", task);
}

std::string RestartFileName(std::string_view prefix, unsigned task) {
  return TaskFileName(prefix, "RESTAR", task);
}

bool WriteIpcStatus(std::string_view dos_path) {
  dosfs::File file = dosfs::File::Open(dos_path, dosfs::kWrite);
  if (!file.IsOpen()) return false;
  constexpr std::int64_t kOffset = kIpcStatusOffset;
  return WriteAt(file, kOffset, kIpcStatusText, sizeof kIpcStatusText);  // with its NUL
}

bool AddRestartCounts(std::string_view dos_path, unsigned echomail, unsigned netmail) {
  dosfs::File file = dosfs::File::Open(dos_path, dosfs::kReadWrite);
  if (!file.IsOpen()) return false;
  constexpr std::int64_t kOffset = kRestartEchomailCount;
  std::uint8_t counts[2];
  // Both bytes must exist: a 24-byte file holds offset 23 but not 24, so it fails here, before
  // anything is written.
  if (!ReadExactAt(file, kOffset, counts, sizeof counts)) return false;
  // The cast keeps the low eight bits: 250 + 10 is stored as 4.
  bytes::PutU8(counts, static_cast<std::uint8_t>(bytes::GetU8(counts) + echomail));
  bytes::PutU8(counts + 1, static_cast<std::uint8_t>(bytes::GetU8(counts + 1) + netmail));
  return WriteAt(file, kOffset, counts, sizeof counts);
}

}  // namespace maximus
