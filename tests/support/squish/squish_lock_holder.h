// Another process that holds a base's area lock: a lock over the whole
// data file, as every writer of the layout takes it, set with the system
// call itself rather than the library under test.
#pragma once

#include <sys/types.h>

#include <string>

namespace qvtest {

// Holds the lock on "<linux_base>.SQD" from construction until Release.
class SquishLockHolder {
 public:
  explicit SquishLockHolder(const std::string& linux_base);
  ~SquishLockHolder();
  SquishLockHolder(const SquishLockHolder&) = delete;
  SquishLockHolder& operator=(const SquishLockHolder&) = delete;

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
