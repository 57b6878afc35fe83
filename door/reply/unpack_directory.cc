/*
 * Empties the work directory before an archiver runs, measures what the archiver writes into it,
 * and clears links and directories away afterwards. PrepareUnpackDirectory surveys, deletes and
 * surveys again, so its success rests on what is found and not on what the deletions report.
 * RemoveLinks serves both ends: links alone before the unpack, directories as well after it.
 * UnpackBudget turns UnpackedBytes and the free disk space into one yes or no that can be asked
 * repeatedly while the archiver works.
 */
#include "door/reply/unpack_directory.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/support/file_helpers.h"
#include "common/support/text_helpers.h"
#include "door/log/door_log.h"
#include "platform/fs/dos_fs.h"

namespace door {

namespace fs = std::filesystem;

namespace {

enum class Contents { kEmpty, kFilesAndLinks, kOther, kUnreadable };

// One subdirectory, device or socket settles the answer at once. Links are judged as links,
// whatever they point to.
Contents Survey(const fs::path& path) {
  std::error_code error;
  fs::directory_iterator it(path, error);
  if (error) return Contents::kUnreadable;
  Contents found = Contents::kEmpty;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return Contents::kUnreadable;
    const fs::file_status status = it->symlink_status(error);
    if (error) return Contents::kUnreadable;
    if (fs::is_regular_file(status) || fs::is_symlink(status)) {
      found = Contents::kFilesAndLinks;
    } else {
      return Contents::kOther;
    }
  }
  // A failed increment leaves the end iterator, so the loop stops before its own test can see the
  // error; it shows only here.
  return error ? Contents::kUnreadable : found;
}

// An entry that cannot be examined or removed is passed over without a report;
// PrepareUnpackDirectory finds it in its second survey.
void RemoveLinks(const fs::path& path, bool directories_too) {
  std::error_code error;
  for (fs::directory_iterator it(path, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    const fs::file_status status = it->symlink_status(error);
    if (error) continue;
    std::error_code ignored;
    if (fs::is_symlink(status)) {
      fs::remove(it->path(), ignored);
    } else if (directories_too && fs::is_directory(status)) {
      fs::remove_all(it->path(), ignored);  // never follows a link inside
    }
  }
}

void LogRefusal(const std::string& directory, const char* why) {
  LogLine("Work directory '" + support::PrintableText(directory) + "' " + why + "; reply packet not unpacked",
          '!');
}

}  // namespace

bool PrepareUnpackDirectory(std::string& directory) {
  const fs::path path = dosfs::ResolveDosPath(directory);
  if (path.empty()) return false;
  // A directory with subdirectories is somebody else's (a misconfigured
  // path such as the door's or the BBS's own): nothing of it is deleted.
  const Contents before = Survey(path);
  if (before == Contents::kOther || before == Contents::kUnreadable) {
    LogRefusal(directory, before == Contents::kOther ? "holds more than files" : "cannot be read");
    return false;
  }
  support::DeleteFiles(directory, "*.*");
  RemoveLinks(path, false);
  if (Survey(path) != Contents::kEmpty) {
    LogRefusal(directory, "cannot be emptied");
    return false;
  }
  std::error_code error;
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, error);
  return true;
}

std::uint64_t UnpackedBytes(const std::string& directory) {
  const std::string linux_path = dosfs::ResolveDosPath(directory);
  if (linux_path.empty()) return 0;
  std::uint64_t total = 0;
  std::error_code error;
  // Files come and go while the archiver works: what cannot be looked at
  // now is counted at the next look.
  for (fs::recursive_directory_iterator it(linux_path, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0) continue;
    // A file of 100 bytes in 8 blocks counts as 4096; a sparse file of 1,000,000 bytes in 8 blocks
    // counts as 1,000,000.
    const std::uint64_t length = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    const std::uint64_t blocks = static_cast<std::uint64_t>(st.st_blocks) * 512;
    total += std::max(length, blocks);
  }
  return total;
}

UnpackBudget::UnpackBudget(std::string directory, std::uint64_t limit_bytes)
    : directory_(std::move(directory)), limit_(limit_bytes) {}

// Exactly the limit, or exactly the reserve left free, still passes. After a breach nothing is
// measured again, so measured_bytes() keeps the figure that broke the bound.
bool UnpackBudget::Check() {
  if (breach_ != Breach::kNone) return false;
  measured_ = UnpackedBytes(directory_);
  if (measured_ > limit_) {
    breach_ = Breach::kLimit;
  } else if (dosfs::FreeSpace(directory_) < kUnpackSpaceReserve) {
    breach_ = Breach::kDiskSpace;
  }
  return breach_ == Breach::kNone;
}

void RemoveUnpackedLeftovers(const std::string& directory) {
  const fs::path path = dosfs::ResolveDosPath(directory);
  if (!path.empty()) RemoveLinks(path, true);
}

}  // namespace door
