// What the system offers in memory: how much this process may take now
// (what the system reports as available, lowered by every memory limit of
// the control groups the process runs in, a container's among them), and
// large blocks in huge pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Bytes the process may still take; 0 when the system tells nothing.
std::uint64_t AvailableMemoryBytes();

// The size of the system's huge pages that the blocks below come in.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// A block of `bytes` (a multiple of kHugePageBytes) on huge-page bounds,
// backed by huge pages where the system offers them: filling it then takes
// one page fault per 2 MiB instead of one per 4 KiB. Null when refused;
// freed with std::free.
char* AllocateInHugePages(std::size_t bytes);

// The pieces, parsed from the texts the system gives, for the tests.

// "MemAvailable" of a /proc/meminfo text, in bytes.
std::optional<std::uint64_t> MemAvailableOf(std::string_view meminfo);

// Where the memory controller of a /proc/self/cgroup text keeps the
// process's group: its own hierarchy's line (cgroup v1) when there is one,
// else the unified one (v2).
struct MemoryCgroup {
  bool unified = false;  // v2: memory.max and memory.current
  std::string path;      // from the hierarchy's root, "/" for the root
};
std::optional<MemoryCgroup> MemoryCgroupOf(std::string_view cgroup);

// Room under one group's limit: its limit text less its usage text;
// nothing when the group has no limit ("max") or the limit text does not
// read as a number.
std::optional<std::uint64_t> RoomUnderLimit(std::string_view limit_text, std::string_view usage_text);

}  // namespace platform
