// A line between a transfer engine and a peer program: the peer runs with
// one end of a socketpair or the slave of a pty as stdin and stdout, the
// test keeps the other end. A seeded relay can sit in between to slow the
// line, corrupt bytes or drop the link.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

enum class LineKind { kSocketPair, kPty };

// Makes a line and starts argv[0] (searched on PATH) in `cwd` with the far
// end as its standard input and output and standard error to `log_path`
// (empty: /dev/null). Both ends stay open in the caller, close-on-exec; the
// child's pid, or -1 (and both ends closed) on failure.
pid_t SpawnOnLine(LineKind kind, const std::vector<std::string>& argv, const std::string& cwd,
                  const std::string& log_path, int& ours, int& theirs);

class PeerProcess {
 public:
  // Runs argv[0] (searched on PATH) in `cwd` on a new line; its standard
  // error goes to `log_path` (empty: /dev/null). fd() < 0 on failure.
  PeerProcess(LineKind kind, const std::vector<std::string>& argv, const std::string& cwd,
              const std::string& log_path = "");
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // Our end of the line.
  int fd() const { return fd_; }
  // Closes our end (the peer sees a hang-up).
  void CloseLine();
  // Reads off what the peer still writes until it exits, then closes our
  // end; returns what Wait() returns.
  int Finish(int timeout_ms = 30000);
  // The exit status (0..255), 128+signal when killed, -1 when it did not
  // end within `timeout_ms` (it is killed then).
  int Wait(int timeout_ms = 30000);

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  int status_ = -1;
};

// Two connected ends for two engines of our own.
struct SocketLine {
  SocketLine();
  ~SocketLine();
  int a = -1;
  int b = -1;
};

struct RelayOptions {
  std::uint32_t seed = 1;
  std::uint32_t corrupt_one_in = 0;      // 0: no corruption
  std::uint64_t bytes_per_second = 0;    // 0: no limit
  std::uint64_t drop_after_bytes = 0;    // 0: never; else the link drops after that many
  // Bytes damaged by their offset (from 0) in one direction: what the
  // engine sends, and what the peer sends.
  std::vector<std::uint64_t> damage_to_peer;
  std::vector<std::uint64_t> damage_to_engine;
  // The line stands still for `stall_ms` (nothing relayed either way, as
  // with a peer the machine does not schedule) when the bytes relayed to
  // the peer pass each of these offsets.
  std::vector<std::uint64_t> stall_to_peer_at;
  int stall_ms = 0;
  // Keeps a copy of everything relayed, for Recorded().
  bool record = false;
};

class NoisyRelay {
 public:
  // Relays between `peer_fd` (kept by the caller) and a new line whose
  // other end is engine_fd().
  NoisyRelay(int peer_fd, RelayOptions options);
  ~NoisyRelay();
  NoisyRelay(const NoisyRelay&) = delete;
  NoisyRelay& operator=(const NoisyRelay&) = delete;

  int engine_fd() const { return engine_fd_; }
  std::uint64_t corrupted() const { return corrupted_; }
  // Bytes relayed so far from the peer to the engine, and back.
  std::uint64_t to_engine() const { return relayed_[0]; }
  std::uint64_t to_peer() const { return relayed_[1]; }
  // Both directions: the bytes that crossed the line.
  std::uint64_t on_the_wire() const { return relayed_[0] + relayed_[1]; }
  // With `record`: the bytes relayed so far to the peer (as the engine sent
  // them), or to the engine.
  std::string Recorded(bool to_peer) const;

 private:
  void Pump();

  int peer_fd_;
  int relay_fd_ = -1;
  int engine_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  RelayOptions options_;
  std::atomic<std::uint64_t> corrupted_{0};
  std::atomic<std::uint64_t> relayed_[2] = {0, 0};
  mutable std::mutex record_mutex_;
  std::string recorded_[2];  // to the engine, to the peer
  std::thread thread_;
};

}  // namespace qvtest
