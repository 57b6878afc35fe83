/*
 * Collects what arrives on a line in one growing buffer and remembers in seen_ how far the test
 * has matched it. ReadUntil and ReadToEnd both loop over ReadSome, which waits for a single piece
 * of input against the deadline they set. RunTransfer forks a program onto one end of a new
 * socketpair and copies bytes between the other end and fd_, starting with whatever was buffered
 * past seen_. Bytes relayed during a transfer are not added to the buffer, so a later search sees
 * only what is read after it.
 */
#include "tests/support/door/transfer_caller.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

bool TransferCaller::ReadUntil(const std::string& text, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (received_.find(text, seen_) == std::string::npos) {
    if (!ReadSome(end)) return false;
  }
  // Moves past the match so that the next search cannot find the same text again: a 5-byte match
  // at offset 10 leaves seen_ at 15.
  seen_ = received_.find(text, seen_) + text.size();
  return true;
}

bool TransferCaller::ReadToEnd(int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!eof_) {
    // ReadSome also returns false when the line closes, so only a false without eof_ is a timeout.
    if (!ReadSome(end) && !eof_) return false;
  }
  return true;
}

int TransferCaller::RunTransfer(const std::string& dir, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return -1;
  const pid_t peer = ::fork();
  if (peer == 0) {
    ::close(pair[0]);
    if (::chdir(dir.c_str()) != 0) _exit(126);
    ::dup2(pair[1], STDIN_FILENO);
    ::dup2(pair[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::execvp(args[0], args.data());
    _exit(127);
  }
  ::close(pair[1]);
  const int to_peer = pair[0];
  const std::string early = received_.substr(seen_);
  bool peer_open = early.empty() ||
                   ::send(to_peer, early.data(), early.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(early.size());
  // The early bytes now belong to the program, so later searches must skip them.
  seen_ = received_.size();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (peer_open && std::chrono::steady_clock::now() < end) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {to_peer, POLLIN, 0}};
    if (::poll(p, 2, 200) <= 0) continue;
    char buffer[8192];
    if ((p[0].revents & (POLLIN | POLLHUP)) != 0) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      if (::send(to_peer, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) peer_open = false;
    }
    if ((p[1].revents & (POLLIN | POLLHUP)) != 0) {
      const ssize_t n = ::read(to_peer, buffer, sizeof buffer);
      if (n <= 0) {
        peer_open = false;
      } else if (::send(fd_, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) {
        break;
      }
    }
  }
  ::close(to_peer);
  int status = 0;
  if (::waitpid(peer, &status, WNOHANG) == 0) {
    // Given time to finish after its line closed, then stopped.
    for (int i = 0; i < 100 && ::waitpid(peer, &status, WNOHANG) == 0; ++i) ::usleep(50000);
    ::kill(peer, SIGKILL);
    ::waitpid(peer, &status, 0);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool TransferCaller::ReadSome(std::chrono::steady_clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd p{fd_, POLLIN, 0};
  // Waits in slices of at most 500 ms. A quiet slice returns true, which sends the caller round
  // its loop until the deadline test above ends it.
  if (::poll(&p, 1, static_cast<int>(left.count() > 500 ? 500 : left.count())) <= 0) return true;
  char buffer[4096];
  const ssize_t n = ::read(fd_, buffer, sizeof buffer);
  if (n <= 0) {
    eof_ = true;
    return false;
  }
  received_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

}  // namespace qvtest
