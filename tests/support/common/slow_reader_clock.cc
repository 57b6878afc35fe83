#include "tests/support/common/slow_reader_clock.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

namespace qvtest {

int UnsentBytes(int fd) {
  int queued = 0;
  return ::ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : 0;
}

SlowReaderClock::SlowReaderClock(int caller, int door, std::uint64_t look_ms)
    : caller_(caller), door_(door), look_ms_(look_ms) {}

std::uint64_t SlowReaderClock::TickMs() {
  if (look_ms_ > 0) inner_.Advance(look_ms_);
  const std::uint64_t now = inner_.TickMs();
  if (caller_ < 0 || now < next_read_) return now;
  next_read_ = now + kReadEveryMs;
  const int before = UnsentBytes(door_);
  // A little of what has arrived, once: the line holds far more, so a long
  // wait sees many reads.
  char buffer[8192];
  if (::recv(caller_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) ++reads_;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (UnsentBytes(door_) >= before && before > 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return now;
}

}  // namespace qvtest
