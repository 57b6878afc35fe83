/*
 * Mounts a size-limited tmpfs over a directory and can fill it, so that later writes there run out
 * of space. The constructor records success in mounted_, which decides whether the destructor
 * unmounts; a failure throws nothing and leaves its reason in the refusal text, so a test checks
 * mounted() before it fills.
 */
#include "tests/support/common/small_file_system.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace qvtest {

SmallFileSystem::SmallFileSystem(const std::string& path, std::uint64_t bytes) : path_(path) {
  const std::string options = "size=" + std::to_string(bytes);
  if (::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    refusal_ = std::string("mounting a tmpfs was refused: ") + std::strerror(errno);
  }
}

SmallFileSystem::~SmallFileSystem() {
  // A detaching unmount succeeds even while a process still has a file open in the tmpfs.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
}

void SmallFileSystem::FillLeaving(std::uint64_t left) {
  struct statvfs fs {};
  if (::statvfs(path_.c_str(), &fs) != 0) return;
  const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  // Both numbers are unsigned, so without this return free - left below would wrap to a huge
  // count.
  if (free <= left) return;
  // In a directory of its own: a program that empties the directory's
  // files leaves it.
  std::filesystem::create_directories(path_ + "/FILLED");
  std::ofstream out(path_ + "/FILLED/FILLER.BIN", std::ios::binary);
  const std::string block(4096, '\0');
  // Only whole blocks are written, so the space left is rounded up, not down: with 1048576 bytes
  // free and left = 10000, 253 blocks (1036288 bytes) go out and 12288 stay.
  for (std::uint64_t written = 0; written + block.size() <= free - left; written += block.size()) {
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
}

}  // namespace qvtest
