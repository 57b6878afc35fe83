#include "platform/fs/file_lock.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace dosfs {
namespace {

bool SetLock(int fd, short type) {
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

void SleepMicroseconds(long us) {
  timespec pause{static_cast<time_t>(us / 1000000), (us % 1000000) * 1000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void Sleep(std::uint32_t ms) { SleepMicroseconds(static_cast<long>(ms) * 1000); }

// The first pauses are real sleeps shorter than a millisecond: the usual
// holder keeps the lock for one write, tens of microseconds, and a first
// pause of a whole millisecond would leave the lock idle for most of it
// while every waiter sleeps. Together they last 1.55 ms.
constexpr long kFirstPauseUs = 50;
constexpr long kShortPausesBelowUs = 1000;

bool Busy(int error) { return error == EAGAIN || error == EACCES || error == EINTR; }

}  // namespace

int LockWholeFile(int fd, bool exclusive, const LockWait& wait) {
  const short type = exclusive ? F_WRLCK : F_RDLCK;
  const std::uint64_t start = wait.now_ms != nullptr ? wait.now_ms() : 0;
  std::uint64_t waited = 0;
  long short_pause_us = kFirstPauseUs;
  std::uint32_t pause = 1;
  for (;;) {
    if (SetLock(fd, type)) return 0;
    const int error = errno;
    if (!Busy(error)) return error;
    if (wait.now_ms != nullptr) waited = wait.now_ms() - start;
    if (waited >= wait.total_ms) return EAGAIN;
    if (short_pause_us < kShortPausesBelowUs) {
      SleepMicroseconds(short_pause_us);
      short_pause_us *= 2;
      continue;
    }
    const auto step = static_cast<std::uint32_t>(std::min<std::uint64_t>(pause, wait.total_ms - waited));
    (wait.pause != nullptr ? wait.pause : Sleep)(step);
    waited += step;
    pause = std::min(pause * 2, std::max<std::uint32_t>(wait.longest_pause_ms, 1));
  }
}

bool UnlockWholeFile(int fd) { return SetLock(fd, F_UNLCK); }

bool WholeFileLockedElsewhere(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_GETLK, &whole) != 0 || whole.l_type != F_UNLCK;
}

}  // namespace dosfs
