// Whole-file locks between processes, as the message bases and the door's
// shared files take them: an open-file-description lock over the whole
// file, so two handles of one process exclude each other too, and closing
// another descriptor of the file keeps the lock. A busy lock is tried again
// at once, yielding the CPU, for its first 100 us, then every 50 us up to
// 2 ms, then waited for in the kernel, which hands it over the moment its
// holder lets go; the wait is bounded in time.
#pragma once

#include <cstdint>

namespace dosfs {

struct LockWait {
  // How long the wait may last before it gives up.
  std::uint32_t total_ms = 0;
  // A wait paced by the caller's clock instead of the kernel's: the lock is
  // tried again after each pause, from 1 ms doubling up to this one.
  std::uint32_t longest_pause_ms = 32;
  // Makes one pause of a paced wait (a test's clock passes it at once);
  // null: the short poll, then the kernel's wait until the lock comes free.
  void (*pause)(std::uint32_t ms) = nullptr;
  // Milliseconds on the pacing clock; when given, a paced wait ends once
  // total_ms have passed on it, else once its pauses add up to total_ms.
  std::uint64_t (*now_ms)() = nullptr;
};

// Locks the whole file open as `fd` (shared or exclusive), trying at once,
// then (when the wait is not empty) waiting for the holder to let go.
// Returns 0 once the lock is held, EAGAIN when another holder kept it for
// the whole wait, or the error that made the lock fail (EBADF, ENOLCK, ...).
[[nodiscard]] int LockWholeFile(int fd, bool exclusive, const LockWait& wait);

// Lets a whole-file lock of `fd` go; false when the system refused.
[[nodiscard]] bool UnlockWholeFile(int fd);

// Whether any other open file description holds a lock on `fd`'s file,
// shared or not; a failed question counts as yes.
[[nodiscard]] bool WholeFileLockedElsewhere(int fd);

}  // namespace dosfs
