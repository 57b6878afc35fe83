#include "platform/memory/system_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace platform {

namespace {

// A control group's files hold one number; /proc/meminfo is a few KiB.
std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return text;
}

std::optional<std::uint64_t> NumberAt(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// The line of `text` that starts with `prefix`, without the prefix.
std::optional<std::string_view> LineAfter(std::string_view text, std::string_view prefix) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    if (line.starts_with(prefix)) return line.substr(prefix.size());
    at = end + 1;
  }
  return std::nullopt;
}

std::uint64_t SystemAvailable() {
  if (const auto available = MemAvailableOf(ReadSmallFile("/proc/meminfo"))) return *available;
  // Kernels older than the "MemAvailable" line: the free pages alone.
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

// The group's path from `path` up to the hierarchy's root, one step up
// at a time.
std::string ParentGroup(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The least room under the limits of the process's group and of every
// group above it; nothing when none of them has a limit.
std::optional<std::uint64_t> CgroupRoom() {
  const std::optional<MemoryCgroup> group = MemoryCgroupOf(ReadSmallFile("/proc/self/cgroup"));
  if (!group) return std::nullopt;
  const std::string root = group->unified ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
  const char* limit = group->unified ? "/memory.max" : "/memory.limit_in_bytes";
  const char* usage = group->unified ? "/memory.current" : "/memory.usage_in_bytes";
  std::optional<std::uint64_t> least;
  for (std::string path = group->path;; path = ParentGroup(path)) {
    const std::string dir = root + (path == "/" ? "" : path);
    const std::optional<std::uint64_t> room = RoomUnderLimit(ReadSmallFile(dir + limit), ReadSmallFile(dir + usage));
    if (room) least = least ? std::min(*least, *room) : *room;
    if (path == "/") break;
  }
  return least;
}

}  // namespace

std::optional<std::uint64_t> MemAvailableOf(std::string_view meminfo) {
  const std::optional<std::string_view> rest = LineAfter(meminfo, "MemAvailable:");
  if (!rest) return std::nullopt;
  const std::optional<std::uint64_t> kib = NumberAt(*rest);
  if (!kib) return std::nullopt;
  return *kib * 1024;
}

std::optional<MemoryCgroup> MemoryCgroupOf(std::string_view cgroup) {
  std::optional<MemoryCgroup> found;
  std::size_t at = 0;
  while (at < cgroup.size()) {
    std::size_t end = cgroup.find('\n', at);
    if (end == std::string_view::npos) end = cgroup.size();
    const std::string_view line = cgroup.substr(at, end - at);
    at = end + 1;
    // "id:controllers:path"; the unified hierarchy has id 0 and no
    // controllers.
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    std::string_view path = line.substr(second + 1);
    const bool unified = line.substr(0, first) == "0" && controllers.empty();
    bool memory = false;
    for (std::size_t from = 0; from <= controllers.size();) {
      std::size_t comma = controllers.find(',', from);
      if (comma == std::string_view::npos) comma = controllers.size();
      memory = memory || controllers.substr(from, comma - from) == "memory";
      from = comma + 1;
    }
    if (!(unified || memory) || !path.starts_with('/')) continue;
    // A group name cannot climb out of the hierarchy.
    if (path.find("/..") != std::string_view::npos) continue;
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (memory) return MemoryCgroup{false, std::string(path)};
    found = MemoryCgroup{true, std::string(path)};
  }
  return found;
}

std::optional<std::uint64_t> RoomUnderLimit(std::string_view limit_text, std::string_view usage_text) {
  const std::optional<std::uint64_t> limit = NumberAt(limit_text);
  if (!limit) return std::nullopt;  // "max", or no such file
  const std::uint64_t usage = NumberAt(usage_text).value_or(0);
  return *limit > usage ? *limit - usage : 0;
}

std::uint64_t AvailableMemoryBytes() {
  const std::uint64_t system = SystemAvailable();
  const std::optional<std::uint64_t> room = CgroupRoom();
  if (!room) return system;
  return system == 0 ? *room : std::min(system, *room);
}

char* AllocateInHugePages(std::size_t bytes) {
  if (bytes == 0 || bytes % kHugePageBytes != 0) return nullptr;
  void* block = std::aligned_alloc(kHugePageBytes, bytes);
  // Only advice: without it the block works the same, page by page.
  if (block != nullptr) madvise(block, bytes, MADV_HUGEPAGE);
  return static_cast<char*>(block);
}

}  // namespace platform
