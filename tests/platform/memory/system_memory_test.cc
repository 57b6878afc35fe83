/*
 * Checks how the room left in memory is worked out, first from fixed texts and then on the running
 * machine. The parsers take the contents of kernel files as strings, so odd kernels and group
 * layouts can be tried anywhere, and an empty optional keeps "no figure" apart from a real zero.
 * The last test puts a child process under a real limit, and skips where the system does not let
 * it.
 */
#include "platform/memory/system_memory.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(AvailableMemory, MemAvailableLine) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"MemTotal:       24000000 kB\nMemFree:        14000000 kB\nMemAvailable:   22000000 kB\n",
       std::uint64_t{22000000} * 1024},
      {"MemAvailable:\t1 kB\n", 1024},
      {"MemTotal:       24000000 kB\nMemFree:        14000000 kB\n", std::nullopt},  // an old kernel
      {"MemAvailable:   lots\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MemAvailableOf(c.text), c.bytes);
  }
}

// A trailing slash is dropped, so "/bbs/" gives "/bbs", but the root stays "/". The controller
// field is a comma list, so "cpu,memory" counts as memory, and a path that climbs with ".." is
// refused.
TEST(AvailableMemory, MemoryGroupOfTheProcess) {
  const struct {
    const char* text;
    std::optional<MemoryCgroup> group;
  } cases[] = {
      {"0::/user.slice/session-4.scope\n", MemoryCgroup{true, "/user.slice/session-4.scope"}},
      {"0::/\n", MemoryCgroup{true, "/"}},
      // A hybrid system: the memory controller's own hierarchy counts.
      {"5:devices:/\n4:memory:/bbs/node1\n0::/\n", MemoryCgroup{false, "/bbs/node1"}},
      {"3:cpu,memory:/bbs/\n", MemoryCgroup{false, "/bbs"}},
      {"3:cpu:/bbs\n2:pids:/\n", std::nullopt},
      {"0::/../../etc\n", std::nullopt},
      {"garbage", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<MemoryCgroup> got = MemoryCgroupOf(c.text);
    // Stops here on a mismatch, as the lines below read c.group whenever got holds a value.
    ASSERT_EQ(got.has_value(), c.group.has_value());
    if (got) {
      EXPECT_EQ(got->unified, c.group->unified);
      EXPECT_EQ(got->path, c.group->path);
    }
  }
}

TEST(AvailableMemory, RoomUnderAGroupsLimit) {
  const struct {
    const char* limit;
    const char* usage;
    std::optional<std::uint64_t> room;
  } cases[] = {
      {"1000\n", "300\n", 700},
      {"1000\n", "1300\n", 0},  // over its limit already
      {"1000\n", "", 1000},
      {"max\n", "300\n", std::nullopt},
      {"", "", std::nullopt},  // no such group file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.limit) + "/" + c.usage);
    // 1000 less 300 leaves 700. A usage of 1300 gives 0 and not a wrapped unsigned number, and an
    // empty usage counts as nothing used.
    EXPECT_EQ(RoomUnderLimit(c.limit, c.usage), c.room);
  }
}

TEST(AvailableMemory, TheSystemTellsSomething) {
  const std::uint64_t available = AvailableMemoryBytes();
  EXPECT_GT(available, 0u);
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  ASSERT_GT(pages, 0);
  EXPECT_LE(available, static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size));
}

TEST(HugePageBlocks, AreOnHugePageBoundsAndWholeToWrite) {
  char* block = AllocateInHugePages(2 * kHugePageBytes);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kHugePageBytes, 0u);
  // Touches both huge pages up to the last byte, so a block shorter than asked for can show
  // itself.
  std::memset(block, 0x5A, 2 * kHugePageBytes);
  EXPECT_EQ(block[2 * kHugePageBytes - 1], 0x5A);
  std::free(block);
  // Only whole huge pages.
  EXPECT_EQ(AllocateInHugePages(0), nullptr);
  // One huge page and 4096 bytes is not a whole multiple, so it is refused and not rounded up.
  EXPECT_EQ(AllocateInHugePages(kHugePageBytes + 4096), nullptr);
}

// A child moved into a memory group of its own with a small limit, as a
// container would run the door, sees that limit and not the machine's
// free memory.
TEST(AvailableMemory, AContainersLimitLowersIt) {
  std::string root, limit_file, procs_file = "/cgroup.procs";
  if (std::filesystem::exists("/sys/fs/cgroup/cgroup.controllers")) {
    root = "/sys/fs/cgroup";
    limit_file = "/memory.max";
  } else {
    root = "/sys/fs/cgroup/memory";
    limit_file = "/memory.limit_in_bytes";
  }
  const std::string group = root + "/qv_memory_test_" + std::to_string(getpid());
  if (mkdir(group.c_str(), 0755) != 0) GTEST_SKIP() << "no memory group can be made here";
  constexpr std::uint64_t kLimit = std::uint64_t{96} << 20;
  {
    // The stream closes with its scope, which sends the limit out before the child joins the
    // group.
    std::ofstream limit(group + limit_file);
    limit << kLimit << "\n";
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    std::FILE* procs = std::fopen((group + procs_file).c_str(), "w");
    // Writing 0 to the group's process list moves the writing process itself.
    bool moved = procs != nullptr && std::fprintf(procs, "0\n") > 0;
    // The text is buffered, so the kernel's refusal may show only when fclose flushes it.
    if (procs != nullptr) moved = std::fclose(procs) == 0 && moved;
    const std::uint64_t seen = moved ? AvailableMemoryBytes() : 0;
    if (write(fds[1], &seen, sizeof seen) != sizeof seen) _exit(2);
    _exit(moved ? 0 : 1);
  }
  // With the parent's write end closed, the read below ends if the child dies without writing,
  // where it would otherwise wait forever.
  close(fds[1]);
  std::uint64_t seen = 0;
  const bool got = read(fds[0], &seen, sizeof seen) == sizeof seen;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // The child must be reaped first, since a group that still holds a process cannot be removed.
  // This comes before the assertions, which may leave the test early.
  rmdir(group.c_str());
  ASSERT_TRUE(got);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 1) GTEST_SKIP() << "the group takes no process here";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(seen, 0u);
  EXPECT_LE(seen, kLimit);
}

}  // namespace
}  // namespace platform
