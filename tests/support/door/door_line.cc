/*
 * Connects a test to a door over a socketpair, TCP or pty and gathers the door's output on a
 * thread. Pump appends to received_ and sets eof_ under mutex_, then signals changed_, on which
 * the waiting methods sleep. Sending stays on the test's thread. A byte in stop_pipe_ ends Pump,
 * and the thread must be joined before the caller's descriptor closes.
 */
#include "tests/support/door/door_line.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "tests/support/common/loopback_tcp.h"

namespace qvtest {

LineEnds ConnectLineEnds(DoorLineKind kind) {
  if (kind == DoorLineKind::kTcp) {
    // A receive buffer this small fills after a few kilobytes.
    const LoopbackTcp tcp = ConnectLoopbackTcp(4096);
    if (!tcp.ok()) std::abort();
    return {tcp.accepted, tcp.connecting};
  }
  int fds[2];
  // A pty is not made here, so kPty aborts like a refused socketpair.
  if (kind != DoorLineKind::kSocketPair || ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return {fds[0], fds[1]};
}

DoorLine::DoorLine(DoorLineKind kind) {
  if (kind != DoorLineKind::kPty) {
    const LineEnds ends = ConnectLineEnds(kind);
    door_fd_ = ends.door;
    caller_fd_ = ends.caller;
  } else {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
    // Raw mode stops the terminal from echoing the caller's bytes, translating line ends or
    // holding input until a full line.
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    door_fd_ = slave;
    caller_fd_ = master;
  }
  ::fcntl(caller_fd_, F_SETFD, FD_CLOEXEC);
  if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) std::abort();
  // Started last, since Pump uses caller_fd_ and stop_pipe_ at once.
  reader_ = std::thread([this] { Pump(); });
}

DoorLine::~DoorLine() {
  if (stop_pipe_[1] >= 0) {
    char c = 0;
    (void)!::write(stop_pipe_[1], &c, 1);
  }
  if (reader_.joinable()) reader_.join();
  for (int fd : {door_fd_, caller_fd_, stop_pipe_[0], stop_pipe_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

// Until this runs, the test's own copy keeps the line open, so the door's exit alone brings no end
// of file and WaitForHangup times out.
void DoorLine::CloseDoorEnd() {
  if (door_fd_ >= 0) ::close(door_fd_);
  door_fd_ = -1;
}

void DoorLine::Send(const std::string& bytes) {
  if (caller_fd_ < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(caller_fd_, bytes.data() + done, bytes.size() - done);
    // A failed write drops the rest silently; a short one continues from done.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void DoorLine::Pump() {
  char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{caller_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // Stop is checked before the line, so bytes that are ready at the same moment stay unread.
    if (fds[1].revents != 0) return;
    const ssize_t n = ::read(caller_fd_, buffer, sizeof buffer);
    // The lock is taken after the read, so tests can look at received_ while Pump waits for input.
    std::lock_guard<std::mutex> lock(mutex_);
    // Errors count as a hangup too: a pty master fails with EIO, not end of file, once the other
    // side is closed.
    if (n <= 0) {
      eof_ = true;
      changed_.notify_all();
      return;
    }
    received_.append(buffer, static_cast<std::size_t>(n));
    changed_.notify_all();
  }
}

std::string DoorLine::Received() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::size_t DoorLine::WaitFor(const std::string& text, int timeout_ms, std::size_t from) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::size_t found = std::string::npos;
  // The predicate runs under the lock and also ends the wait at a hangup, as no more text can
  // come. With "Name: " received, waiting for "Name:" from 0 returns 5.
  changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    if (from <= received_.size()) found = received_.find(text, from);
    return found != std::string::npos || eof_;
  });
  if (found == std::string::npos && from <= received_.size()) found = received_.find(text, from);
  return found == std::string::npos ? found : found + text.size();
}

std::size_t DoorLine::SendUntil(const std::string& bytes, const std::string& text, std::size_t from,
                                  int tries, int interval_ms) {
  for (int i = 0; i < tries; ++i) {
    Send(bytes);
    // Each try searches from the same position, so a late answer to an earlier send counts as
    // well. The defaults give up after 20 waits of 500 ms, about 10 seconds.
    const std::size_t at = WaitFor(text, interval_ms, from);
    if (at != std::string::npos) return at;
  }
  return std::string::npos;
}

bool DoorLine::WaitForHangup(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return eof_; });
}

bool DoorLine::HungUp() {
  std::lock_guard<std::mutex> lock(mutex_);
  return eof_;
}

// What was received stays readable, but eof_ is not set, so a later hangup by the door goes
// unnoticed.
void DoorLine::StopReading() {
  char c = 0;
  (void)!::write(stop_pipe_[1], &c, 1);
  if (reader_.joinable()) reader_.join();
}

void DoorLine::CloseCallerEnd() {
  StopReading();
  ::close(caller_fd_);
  // Makes Send return at once and keeps the destructor from closing the number again.
  caller_fd_ = -1;
  std::lock_guard<std::mutex> lock(mutex_);
  // Pump leaves eof_ alone when it is stopped through the pipe, so it is set here to release
  // waiting tests.
  eof_ = true;
  changed_.notify_all();
}

}  // namespace qvtest
