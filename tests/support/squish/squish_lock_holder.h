// Another process that holds a base's area lock: a lock over the whole
// data file, as every writer of the layout takes it, set with the system
// call itself rather than the library under test.
#pragma once

#include <string>

#include "tests/support/common/file_lock_holder.h"

namespace qvtest {

// Holds the lock on "<linux_base>.SQD" from construction until Release.
class SquishLockHolder : public FileLockHolder {
 public:
  explicit SquishLockHolder(const std::string& linux_base) : FileLockHolder(linux_base + ".SQD") {}
};

}  // namespace qvtest
