#include "platform/fs/file_lock.h"

#include <fcntl.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>

namespace dosfs {
namespace {

bool SetLock(int fd, short type, int command = F_OFD_SETLK) {
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  return fcntl(fd, command, &whole) == 0;
}

bool Busy(int error) { return error == EAGAIN || error == EACCES || error == EINTR; }

void Sleep(std::uint32_t ms) {
  timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// A helper thread sleeps in the kernel's own wait for the lock, so the lock
// passes to it the moment the holder lets go; the kernel's wait has no time
// limit, so the caller bounds it and cancels the helper at the bound.
class KernelWait {
 public:
  KernelWait(int fd, short type) : fd_(fd), type_(type) {
    started_ = pthread_create(&thread_, nullptr, Run, this) == 0;
  }
  KernelWait(const KernelWait&) = delete;
  KernelWait& operator=(const KernelWait&) = delete;

  bool started() const { return started_; }

  // 0 when the lock was taken within `total_ms`, else EAGAIN or the error.
  // Called once, when started.
  int Result(std::uint32_t total_ms) {
    {
      std::unique_lock<std::mutex> hold(mutex_);
      done_changed_.wait_for(hold, std::chrono::milliseconds(total_ms), [this] { return done_; });
    }
    // The wait is a cancellation point; a helper that took the lock before
    // the cancel came has told so, since it cannot be cancelled after that.
    pthread_cancel(thread_);
    pthread_join(thread_, nullptr);
    std::lock_guard<std::mutex> hold(mutex_);
    return done_ ? error_ : EAGAIN;
  }

 private:
  static void* Run(void* self) {
    auto* wait = static_cast<KernelWait*>(self);
    int error = 0;
    while (!SetLock(wait->fd_, wait->type_, F_OFD_SETLKW)) {
      error = errno;
      if (error != EINTR) break;
      error = 0;
    }
    int old_state = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_state);
    {
      std::lock_guard<std::mutex> hold(wait->mutex_);
      wait->done_ = true;
      wait->error_ = error;
    }
    wait->done_changed_.notify_one();
    return nullptr;
  }

  const int fd_;
  const short type_;
  pthread_t thread_{};
  bool started_ = false;
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;  // guarded by mutex_
  int error_ = 0;      // guarded by mutex_
};

int PacedWait(int fd, short type, const LockWait& wait) {
  const std::uint64_t start = wait.now_ms != nullptr ? wait.now_ms() : 0;
  std::uint64_t waited = 0;
  std::uint32_t pause = 1;
  for (;;) {
    const auto step = static_cast<std::uint32_t>(std::min<std::uint64_t>(pause, wait.total_ms - waited));
    wait.pause(step);
    waited = wait.now_ms != nullptr ? wait.now_ms() - start : waited + step;
    if (SetLock(fd, type)) return 0;
    const int error = errno;
    if (!Busy(error)) return error;
    if (waited >= wait.total_ms) return EAGAIN;
    pause = std::min(pause * 2, std::max<std::uint32_t>(wait.longest_pause_ms, 1));
  }
}

}  // namespace

int LockWholeFile(int fd, bool exclusive, const LockWait& wait) {
  const short type = exclusive ? F_WRLCK : F_RDLCK;
  if (SetLock(fd, type)) return 0;
  const int error = errno;
  if (!Busy(error)) return error;
  if (wait.total_ms == 0) return EAGAIN;
  if (wait.pause != nullptr) return PacedWait(fd, type, wait);
  KernelWait kernel(fd, type);
  if (kernel.started()) return kernel.Result(wait.total_ms);
  // No thread to spare: the same bound, paced by real sleeps.
  LockWait slept = wait;
  slept.pause = Sleep;
  return PacedWait(fd, type, slept);
}

bool UnlockWholeFile(int fd) { return SetLock(fd, F_UNLCK); }

bool WholeFileLockedElsewhere(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_GETLK, &whole) != 0 || whole.l_type != F_UNLCK;
}

}  // namespace dosfs
