/*
 * Loads the input into one end of a local socket pair before the engine starts on the other, so no
 * second thread has to play the peer. The engine then reads those bytes followed by the end of the
 * stream.
 */
#include "tests/fuzz/line_feed.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/serial/directory_hook.h"
#include "tests/fuzz/fuzz_input.h"

namespace qvfuzz {

// The input must fit the socket's buffer, since nobody reads the other end
// while the engine runs.
constexpr std::size_t kMaxFeed = 100000;

void FeedReceiver(const std::uint8_t* data, std::size_t size,
                  const std::function<void(serial::GreenleafPort&)>& engine) {
  ScratchDir();
  ClearScratch();
  // ClearScratch has just removed IN; writing a file into it creates the folder again.
  WriteScratchFile("IN/.keep", "");
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
  const int buffer = 1 << 20;
  for (int fd : fds) {
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  }
  std::size_t left = std::min(size, kMaxFeed);
  const std::uint8_t* p = data;
  while (left > 0) {
    const ssize_t n = write(fds[1], p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // Only this end's sending side is shut, so the engine can still write its answers, which stay
  // unread.
  shutdown(fds[1], SHUT_WR);
  {
    serial::GreenleafPort port(fds[0], -1);
    port.timing.response_ms = 20;
    port.timing.start_ms = 20;
    port.timing.retries = 3;
    port.timing.quiet_ms = 1;
    port.timing.write_ms = 200;
    port.timing.poll_ms = 5;
    port.open_hook = serial::DirectoryHook("IN\\");
    engine(port);
    port.Close();
  }
  close(fds[0]);
  close(fds[1]);
}

}  // namespace qvfuzz
