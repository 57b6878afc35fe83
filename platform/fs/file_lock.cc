#include "platform/fs/file_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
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

void SleepNs(long ns) {
  timespec pause{static_cast<time_t>(ns / 1000000000L), ns % 1000000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void Sleep(std::uint32_t ms) { SleepNs(static_cast<long>(ms) * 1000000L); }

// The locks taken here each guard one write, so most waits end within a
// few holds of others. A poll hands such a lock over in one wake-up; the
// kernel's wait below costs a thread and two wake-ups in a row, the
// helper's and the caller's, while the lock sits held and unused. On a busy
// machine those wake-ups multiplied the time a lock was held by the others.
// For its first kYieldingTries a poll does not sleep at all but gives up
// its CPU between tries: even the shortest sleep lasts until a timer fires
// and a CPU is free, on a busy machine several holds long, while a holder
// that waits for this CPU gets it at once.
constexpr std::chrono::microseconds kYieldingTries{100};
constexpr std::chrono::milliseconds kFirstPoll{2};
constexpr long kPollStepNs = 50000;

using Clock = std::chrono::steady_clock;

// Tries the lock, yielding and then every step, until `until`: 0 when
// taken, EAGAIN when it stayed busy, else the error.
int FirstPoll(int fd, short type, Clock::time_point until) {
  const Clock::time_point yielding_until = std::min(until, Clock::now() + kYieldingTries);
  for (Clock::time_point now = Clock::now(); now < until; now = Clock::now()) {
    if (now < yielding_until) {
      sched_yield();
    } else {
      SleepNs(kPollStepNs);
    }
    if (SetLock(fd, type)) return 0;
    if (!Busy(errno)) return errno;
  }
  return EAGAIN;
}

// A helper thread sleeps in the kernel's own wait for the lock, so the lock
// passes to it the moment the holder lets go; the kernel's wait has no time
// limit, so the caller bounds it and cancels the helper at the bound. What
// the two share outlives either: a helper that took the lock ends on its
// own while the caller goes on at once, since waiting for its end would
// keep the lock held and idle that long.
class KernelWait {
 public:
  KernelWait(int fd, short type) : shared_(std::make_shared<Shared>(fd, type)) {
    auto* handed = new std::shared_ptr<Shared>(shared_);
    started_ = pthread_create(&thread_, nullptr, Run, handed) == 0;
    if (!started_) delete handed;
  }
  KernelWait(const KernelWait&) = delete;
  KernelWait& operator=(const KernelWait&) = delete;

  bool started() const { return started_; }

  // 0 when the lock was taken within `total_ms`, else EAGAIN or the error.
  // Called once, when started.
  int Result(std::uint32_t total_ms) {
    {
      std::unique_lock<std::mutex> hold(shared_->mutex);
      if (shared_->done_changed.wait_for(hold, std::chrono::milliseconds(total_ms), [this] { return shared_->done; })) {
        pthread_detach(thread_);
        return shared_->error;
      }
    }
    // The wait is a cancellation point; a helper that took the lock before
    // the cancel came has told so, since it cannot be cancelled after that.
    pthread_cancel(thread_);
    pthread_join(thread_, nullptr);
    std::lock_guard<std::mutex> hold(shared_->mutex);
    return shared_->done ? shared_->error : EAGAIN;
  }

 private:
  struct Shared {
    Shared(int f, short t) : fd(f), type(t) {}
    const int fd;
    const short type;
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;  // guarded by mutex
    int error = 0;      // guarded by mutex
  };

  static void* Run(void* handed) {
    const std::shared_ptr<Shared> shared = *static_cast<std::shared_ptr<Shared>*>(handed);
    delete static_cast<std::shared_ptr<Shared>*>(handed);
    int error = 0;
    while (!SetLock(shared->fd, shared->type, F_OFD_SETLKW)) {
      error = errno;
      if (error != EINTR) break;
      error = 0;
    }
    int old_state = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_state);
    std::lock_guard<std::mutex> hold(shared->mutex);
    shared->done = true;
    shared->error = error;
    shared->done_changed.notify_one();
    return nullptr;
  }

  std::shared_ptr<Shared> shared_;
  pthread_t thread_{};
  bool started_ = false;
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
  const Clock::time_point start = Clock::now();
  const std::chrono::milliseconds bound{wait.total_ms};
  const int polled = FirstPoll(fd, type, start + std::min(bound, kFirstPoll));
  if (polled != EAGAIN) return polled;
  const auto left = bound - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  if (left.count() <= 0) return EAGAIN;
  const auto left_ms = static_cast<std::uint32_t>(left.count());
  KernelWait kernel(fd, type);
  if (kernel.started()) return kernel.Result(left_ms);
  // No thread to spare: the same bound, paced by real sleeps.
  LockWait slept = wait;
  slept.total_ms = left_ms;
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
