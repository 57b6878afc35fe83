// A small file system of its own mounted over a directory for one test: a
// tmpfs of a fixed size (the process must be allowed to mount, as root is),
// so that a test can fill a disk without touching the machine's own.
#pragma once

#include <cstdint>
#include <string>

namespace qvtest {

class SmallFileSystem {
 public:
  // Mounts a tmpfs of `bytes` over the existing directory `path`.
  SmallFileSystem(const std::string& path, std::uint64_t bytes);
  // Unmounts it (what it held is gone).
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  // Why the mount was refused (empty when mounted).
  const std::string& refusal() const { return refusal_; }
  // Fills it with one file (in a directory of its own, FILLED/) until only
  // about `left` bytes stay free.
  void FillLeaving(std::uint64_t left);

 private:
  std::string path_;
  bool mounted_ = false;
  std::string refusal_;
};

}  // namespace qvtest
