// Whole-file locks between processes, as the message bases and the door's
// shared files take them: an open-file-description lock over the whole
// file, so two handles of one process exclude each other too, and closing
// another descriptor of the file keeps the lock. A busy lock is asked again
// after pauses that start at tens of microseconds (the usual holder keeps
// it for one write) and double up to a bound, so a waiter neither spins
// nor sleeps long past the moment the lock comes free.
#pragma once

#include <cstdint>

namespace dosfs {

struct LockWait {
  // How long the wait may last before it gives up. Without a clock it is
  // counted in the pauses made (the first short ones, 1.55 ms in all,
  // aside), so that a wait ends after its time however busy the machine
  // is, and a test's pause can pass at once.
  std::uint32_t total_ms = 0;
  // Where the doubling pauses stop growing.
  std::uint32_t longest_pause_ms = 32;
  // Makes one pause; null: the thread sleeps.
  void (*pause)(std::uint32_t ms) = nullptr;
  // Milliseconds on the caller's clock; when given, the wait ends once
  // total_ms have passed on it (a program whose clock a test drives).
  std::uint64_t (*now_ms)() = nullptr;
};

// Locks the whole file open as `fd` (shared or exclusive), trying at once,
// then (when the wait is not empty) after a few real pauses of 1.55 ms in
// all, then after each pause of `wait` from 1 ms on. Returns 0 once the
// lock is held, EAGAIN when another holder kept it for the whole wait, or
// the error that made the lock fail (EBADF, ENOLCK, ...).
[[nodiscard]] int LockWholeFile(int fd, bool exclusive, const LockWait& wait);

// Lets a whole-file lock of `fd` go; false when the system refused.
[[nodiscard]] bool UnlockWholeFile(int fd);

// Whether any other open file description holds a lock on `fd`'s file,
// shared or not; a failed question counts as yes.
[[nodiscard]] bool WholeFileLockedElsewhere(int fd);

}  // namespace dosfs
