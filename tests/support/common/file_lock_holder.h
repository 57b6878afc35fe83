// Another program that holds a whole-file write lock, of the kind the door
// takes on its shared files (an open-file-description lock) or of the
// older kind that belongs to a process, set with the system call itself
// rather than the code under test.
#pragma once

#include <sys/types.h>

#include <string>

namespace qvtest {

enum class LockKind { kOpenFile, kProcess };

// Holds the lock on `linux_path` (which must exist) from construction until
// Release.
class FileLockHolder {
 public:
  explicit FileLockHolder(const std::string& linux_path, LockKind kind = LockKind::kOpenFile);
  ~FileLockHolder();
  FileLockHolder(const FileLockHolder&) = delete;
  FileLockHolder& operator=(const FileLockHolder&) = delete;

  // The other process has the lock.
  bool held() const { return held_; }
  // Lets the lock go; true when the process ended well.
  bool Release();

 private:
  int locked_[2] = {-1, -1};
  int release_[2] = {-1, -1};
  pid_t pid_ = 0;
  bool held_ = false;
};

}  // namespace qvtest
