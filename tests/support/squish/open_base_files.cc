/*
 * Finds this process's descriptors on a Squish base through the links in /proc/self/fd, and marks
 * their open files by seeking to an unusual position. The position belongs to the open file, so it
 * survives as long as that file stays open, while a file opened again starts at 0.
 */
#include "tests/support/squish/open_base_files.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace qvtest {
namespace {

constexpr off_t kMark = 4242;

bool NamesBaseFile(std::string_view target, const std::string& base) {
  constexpr std::string_view kGone = " (deleted)";
  // Linux adds this suffix to the link once the file's name has been unlinked or renamed over.
  if (target.ends_with(kGone)) target.remove_suffix(kGone.size());
  return target == base + ".SQD" || target == base + ".SQI";
}

}  // namespace

std::vector<int> BaseDescriptors(const std::string& linux_base) {
  // The /proc links hold resolved paths, so the base is resolved too; weakly, because the name
  // without extension need not exist.
  const std::string base = std::filesystem::weakly_canonical(linux_base).string();
  std::vector<int> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && NamesBaseFile(target.string(), base)) found.push_back(std::stoi(entry.path().filename()));
  }
  std::sort(found.begin(), found.end());
  return found;
}

void MarkOpenFiles(const std::vector<int>& descriptors) {
  for (int fd : descriptors) lseek(fd, kMark, SEEK_SET);
}

std::vector<int> MarkedAmong(const std::vector<int>& descriptors) {
  std::vector<int> marked;
  for (int fd : descriptors)
    if (lseek(fd, 0, SEEK_CUR) == kMark) marked.push_back(fd);
  return marked;
}

}  // namespace qvtest
