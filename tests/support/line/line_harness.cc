/*
 * Starts peer programs on a socketpair or pty and puts an optional faulty link between two ends of
 * a line. SpawnOnLine does the fork and exec; PeerProcess keeps our end and the exit status of
 * what it started. NoisyRelay runs Pump on its own thread, which copies bytes both ways and
 * applies the corruption, recording, drop, stall and rate options to each chunk, until an end
 * closes, the drop limit is reached or the destructor writes to the stop pipe.
 */
#include "tests/support/line/line_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>

namespace qvtest {

// On success the parent holds both ends and the caller must close them; on failure it returns -1.
// A program that cannot be started still yields a valid pid, and shows up later as exit status 126
// for a bad directory or 127 for a failed exec.
pid_t SpawnOnLine(LineKind kind, const std::vector<std::string>& argv, const std::string& cwd,
                  const std::string& log_path, int& ours, int& theirs) {
  ours = theirs = -1;
  if (kind == LineKind::kSocketPair) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    ours = sv[0];
    theirs = sv[1];
  } else {
    struct termios raw {};
    // Raw mode lets binary data through the pty without echo, line editing or newline translation.
    cfmakeraw(&raw);
    if (openpty(&ours, &theirs, nullptr, &raw, nullptr) != 0) return -1;
    fcntl(ours, F_SETFD, FD_CLOEXEC);
    fcntl(theirs, F_SETFD, FD_CLOEXEC);
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (kind == LineKind::kPty) {
      // A process must lead a session before it can take the pty as its controlling terminal, so
      // setsid comes first.
      setsid();
      ioctl(theirs, TIOCSCTTY, 0);
    }
    // The copies made by dup2 do not carry close-on-exec, so they survive the exec while the
    // original descriptors close.
    dup2(theirs, 0);
    dup2(theirs, 1);
    int err = open(log_path.empty() ? "/dev/null" : log_path.c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    // An ignored signal stays ignored across exec, and NoisyRelay ignores SIGPIPE in the test
    // process, so the default is restored for the program.
    signal(SIGPIPE, SIG_DFL);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (pid < 0) {
    close(ours);
    close(theirs);
    ours = theirs = -1;
  }
  return pid;
}

PeerProcess::PeerProcess(LineKind kind, const std::vector<std::string>& argv,
                         const std::string& cwd, const std::string& log_path) {
  int ours = -1, theirs = -1;
  pid_ = SpawnOnLine(kind, argv, cwd, log_path, ours, theirs);
  if (pid_ < 0) return;
  // With our copy of the peer's end gone, reads on fd_ can see the line close once the peer has
  // ended.
  close(theirs);
  fd_ = ours;
}

PeerProcess::~PeerProcess() {
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  CloseLine();
}

void PeerProcess::CloseLine() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

int PeerProcess::Wait(int timeout_ms) {
  if (status_ >= 0 || pid_ <= 0) return status_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      // Later calls return this stored 137 without touching the pid again; only the call that
      // timed out returns -1.
      status_ = 128 + SIGKILL;
      return -1;
    }
    usleep(2000);
  }
}

// Reads and discards the peer's output while waiting, since a peer blocked on a full line would
// never exit. The line is then closed, and Wait gets what is left of the time; with none left it
// still checks once for an exit before it kills.
int PeerProcess::Finish(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char sink[4096];
  while (fd_ >= 0 && status_ < 0 && std::chrono::steady_clock::now() < deadline) {
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      break;
    }
    struct pollfd p {fd_, POLLIN, 0};
    // A closed line keeps polling as ready, so the pause prevents a busy loop until the peer is
    // reaped.
    if (poll(&p, 1, 5) > 0 && read(fd_, sink, sizeof sink) <= 0) usleep(2000);
  }
  CloseLine();
  return Wait(std::max(0, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               deadline - std::chrono::steady_clock::now())
                                               .count())));
}

SocketLine::SocketLine() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0) {
    a = sv[0];
    b = sv[1];
  }
}

SocketLine::~SocketLine() {
  if (a >= 0) close(a);
  if (b >= 0) close(b);
}

// The relay works on its own copy of the peer's descriptor, so that the
// number cannot be reused for another file while its thread still runs.
NoisyRelay::NoisyRelay(int peer_fd, RelayOptions options)
    : peer_fd_(fcntl(peer_fd, F_DUPFD_CLOEXEC, 0)), options_(options) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
  // A peer that hangs up must not kill the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  relay_fd_ = sv[0];
  engine_fd_ = sv[1];
  if (pipe2(stop_pipe_, O_CLOEXEC) != 0) return;
  thread_ = std::thread([this] { Pump(); });
}

NoisyRelay::~NoisyRelay() {
  // Wakes Pump from its poll. The thread is joined before the descriptors are closed, so it cannot
  // use a number that has been given to another file.
  if (stop_pipe_[1] >= 0 && write(stop_pipe_[1], "x", 1) < 0) {
  }
  if (thread_.joinable()) thread_.join();
  for (int fd : {peer_fd_, relay_fd_, engine_fd_, stop_pipe_[0], stop_pipe_[1]})
    if (fd >= 0) close(fd);
}

std::string NoisyRelay::Recorded(bool to_peer) const {
  std::lock_guard<std::mutex> lock(record_mutex_);
  return recorded_[to_peer ? 1 : 0];
}

void NoisyRelay::Pump() {
  std::mt19937 random(options_.seed);
  // A value of 1000 picks from 0 to 999 and damages a byte on 0, about one in a thousand. With 0
  // the option is off and pick is not used.
  std::uniform_int_distribution<std::uint32_t> pick(0, options_.corrupt_one_in ? options_.corrupt_one_in - 1 : 0);
  std::uint64_t moved = 0;
  auto start = std::chrono::steady_clock::now();
  // Small chunks keep a rate limit smooth.
  std::size_t chunk = options_.bytes_per_second ? 256 : 64 * 1024;
  std::vector<unsigned char> buffer(chunk);
  int ends[2] = {relay_fd_, peer_fd_};
  // What is read from one end goes to the other: from the engine's end to
  // the peer, from the peer's to the engine.
  std::atomic<std::uint64_t>* counts[2] = {&relayed_[1], &relayed_[0]};
  for (;;) {
    struct pollfd p[3] = {{relay_fd_, POLLIN, 0}, {peer_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (poll(p, 3, 1000) < 0) break;
    if (p[2].revents) break;
    bool closed = false;
    for (int side = 0; side < 2 && !closed; ++side) {
      if (!(p[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(ends[side], buffer.data(), buffer.size());
      if (n <= 0) {
        closed = true;
        break;
      }
      if (options_.corrupt_one_in)
        for (ssize_t i = 0; i < n; ++i)
          if (pick(random) == 0) {
            // The mask runs from 1 to 255 and is never 0, so a picked byte really changes.
            buffer[static_cast<std::size_t>(i)] ^= static_cast<unsigned char>(1 + random() % 255);
            ++corrupted_;
          }
      std::size_t count = static_cast<std::size_t>(n);
      const std::uint64_t base = counts[side]->load();
      // Positions count from the start of each direction's stream. With 4096 bytes already
      // relayed, position 4100 is byte 4 of this chunk.
      for (std::uint64_t at : side == 0 ? options_.damage_to_peer : options_.damage_to_engine)
        if (at >= base && at < base + count) {
          buffer[static_cast<std::size_t>(at - base)] ^= 0x55;
          ++corrupted_;
        }
      if (options_.record) {
        std::lock_guard<std::mutex> lock(record_mutex_);
        // Records the bytes after damage but before the drop test, so the chunk that triggers a
        // drop is recorded though it is not forwarded.
        recorded_[1 - side].append(reinterpret_cast<const char*>(buffer.data()), count);
      }
      // The limit counts both directions together and drops the whole chunk that reaches it: with
      // 900 moved and a limit of 1000, a chunk of 200 is not sent at all.
      if (options_.drop_after_bytes && moved + count >= options_.drop_after_bytes) {
        closed = true;
        break;
      }
      for (std::size_t off = 0; off < count;) {
        ssize_t w = write(ends[1 - side], buffer.data() + off, count - off);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          closed = true;
          break;
        }
        off += static_cast<std::size_t>(w);
      }
      moved += count;
      *counts[side] += count;
      // The stall follows the write, so the chunk holding the position has already gone out.
      if (side == 0)
        for (std::uint64_t at : options_.stall_to_peer_at)
          if (at >= base && at < base + count)
            std::this_thread::sleep_for(std::chrono::milliseconds(options_.stall_ms));
      if (options_.bytes_per_second) {
        // The due time is reckoned from the start for all bytes of both directions: 4800 bytes at
        // 2400 per second are due after 2 seconds. After an idle spell it lies in the past and
        // does not delay.
        auto due = start + std::chrono::microseconds(moved * 1000000 / options_.bytes_per_second);
        std::this_thread::sleep_until(due);
      }
    }
    if (closed) break;
  }
  // A dropped link: both sides see a hang-up.
  shutdown(relay_fd_, SHUT_RDWR);
  // For a socket this acts on the connection itself, so the hang-up shows even while the test's
  // own descriptor is open.
  shutdown(peer_fd_, SHUT_RDWR);
}

}  // namespace qvtest
