// Zmodem over a noisy line: one file through a seeded relay that corrupts
// one byte in N, for several seeds; counts the bytes that crossed the line
// (both directions) for
//   sz into rz (the reference), our send into rz, sz into our receive,
// and prints each run and the ratios of the medians against sz into rz.
// The line runs at a fixed rate (0: as fast as the ends go). QV_NOISY_DATA
// seeds the file's bytes (7 when unset); QV_NOISY_PAIRS, QV_NOISY_TRACE
// QV_NOISY_LOG and QV_NOISY_RECORD pick pairs and trace a run.
// Usage: qv_noisy_line_bench [KiB] [seeds] [bytes per second] [one-in ...]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/transfer/bench_support.h"
#include "platform/serial/directory_hook.h"
#include "platform/serial/greenleaf_port.h"
#include "platform/serial/transfer_entries.h"
#include "tests/support/line/line_harness.h"

namespace {

struct Run {
  bool ok = false;
  std::uint64_t wire = 0;  // both directions
  std::uint64_t errors = 0;  // bytes the relay corrupted
  double seconds = 0;
};

using Clock = std::chrono::steady_clock;

// Our transfer messages and the peers' logs go to QV_NOISY_LOG when set.
pid_t Spawn(const std::vector<std::string>& argv, int fd, const std::string& cwd) {
  const char* log = std::getenv("QV_NOISY_LOG");
  return qvbench::SpawnOnLine(argv, fd, cwd, log ? log : "");
}

bool Reap(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

enum class Pair { kPeers, kOurSend, kOurReceive };

Run Transfer(Pair pair, const std::string& file, const std::string& into, qvtest::RelayOptions noise) {
  std::filesystem::remove(into + "/payload.bin");
  Run run;
  auto start = Clock::now();
  const bool peer_receives = pair != Pair::kOurReceive;
  qvtest::PeerProcess peer(qvtest::LineKind::kSocketPair,
                           peer_receives ? std::vector<std::string>{"rz", "-q", "-y"}
                                         : std::vector<std::string>{"sz", "-q", file},
                           into, std::getenv("QV_NOISY_LOG") ? std::string(std::getenv("QV_NOISY_LOG")) + ".peer" : "");
  bool ok = false;
  {
    noise.record = std::getenv("QV_NOISY_RECORD") != nullptr;
    qvtest::NoisyRelay relay(peer.fd(), noise);
    if (pair == Pair::kPeers) {
      pid_t sz = Spawn({"sz", "-q", file}, relay.engine_fd(), into);
      ok = Reap(sz);
    } else {
      serial::GreenleafPort port(relay.engine_fd(), -1);
      // QV_NOISY_TRACE=1 prints our engine's messages with their times.
      serial::MessageCallback trace;
      if (std::getenv("QV_NOISY_TRACE"))
        trace = [start](const std::string& text) {
          std::fprintf(stderr, "%8.3f %s\n", std::chrono::duration<double>(Clock::now() - start).count(), text.c_str());
        };
      port.open_hook = serial::DirectoryHook(pair == Pair::kOurSend ? "" : into);
      if (pair == Pair::kOurSend)
        ok = serial::ZmodemSend(port, file, trace, nullptr, nullptr, {1007, 27, 1006, 0}) == 1;
      else
        ok = serial::ZmodemReceive(port, trace, nullptr, nullptr, {1006, 1007, 27, 0}) == 1;
    }
    // The peer's last answers still cross the line.
    ok = peer.Finish(20000) == 0 && ok;
    run.wire = relay.on_the_wire();
    run.errors = relay.corrupted();
    // QV_NOISY_RECORD=PREFIX keeps what crossed the line, each way, in
    // PREFIX.to-sender and PREFIX.to-receiver.
    if (const char* prefix = std::getenv("QV_NOISY_RECORD")) {
      const bool engine_sends = pair == Pair::kOurSend || pair == Pair::kPeers;
      std::ofstream(std::string(prefix) + ".to-receiver", std::ios::binary) << relay.Recorded(engine_sends);
      std::ofstream(std::string(prefix) + ".to-sender", std::ios::binary) << relay.Recorded(!engine_sends);
    }
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.ok = ok && qvbench::SameBytes(file, into + "/payload.bin");
  return run;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  int kib = argc > 1 ? std::atoi(argv[1]) : 1024;
  int seeds = argc > 2 ? std::atoi(argv[2]) : 5;
  std::uint64_t line_rate = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1000000;
  std::vector<std::uint32_t> rates;
  for (int i = 4; i < argc; ++i) rates.push_back(static_cast<std::uint32_t>(std::atoi(argv[i])));
  if (rates.empty()) rates = {10000, 1000};
  std::string dir = qvbench::MakeScratchDir("qvnoisy");
  if (dir.empty()) return 1;
  std::string file = dir + "/payload.bin", into = dir + "/in";
  std::filesystem::create_directory(into);
  {
    const char* data_seed = std::getenv("QV_NOISY_DATA");
    std::mt19937_64 random(data_seed ? std::strtoull(data_seed, nullptr, 10) : 7);
    std::vector<std::uint64_t> chunk(128);  // one KiB
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < kib; ++i) {
      for (auto& w : chunk) w = random();
      out.write(reinterpret_cast<const char*>(chunk.data()), chunk.size() * 8);
    }
  }
  const char* names[] = {"sz -> rz", "our send -> rz", "sz -> our receive"};
  const Pair pairs[] = {Pair::kPeers, Pair::kOurSend, Pair::kOurReceive};
  bool all_ours_ok = true;
  for (std::uint32_t one_in : rates) {
    std::printf("%d KiB at %llu bytes/s, one byte in %u corrupted, %d seeds\n", kib,
                static_cast<unsigned long long>(line_rate), one_in, seeds);
    std::vector<double> wire[3];
    int completed[3] = {0, 0, 0};
    for (int seed = 1; seed <= seeds; ++seed) {
      qvtest::RelayOptions noise;
      noise.seed = static_cast<std::uint32_t>(seed);
      noise.corrupt_one_in = one_in;
      noise.bytes_per_second = line_rate;
      for (int p = 0; p < 3; ++p) {
        // QV_NOISY_PAIRS=12 runs only the second and third pair, say.
        const char* only = std::getenv("QV_NOISY_PAIRS");
        if (only && !std::strchr(only, '0' + p)) continue;
        Run r = Transfer(pairs[p], file, into, noise);
        std::printf("  seed %d %-18s %s  %9.3f MB on the wire  %5llu bytes corrupted  %6.2f s\n", seed, names[p],
                    r.ok ? "ok    " : "FAILED", r.wire / 1e6, static_cast<unsigned long long>(r.errors), r.seconds);
        std::fflush(stdout);
        if (r.ok) {
          wire[p].push_back(static_cast<double>(r.wire));
          ++completed[p];
        } else if (p != 0) {
          all_ours_ok = false;
        }
      }
    }
    double reference = Median(wire[0]);
    for (int p = 0; p < 3; ++p) {
      double m = Median(wire[p]);
      std::printf("  %-18s completed %d of %d, median %.3f MB", names[p], completed[p], seeds, m / 1e6);
      if (p != 0 && reference > 0 && m > 0) std::printf(", wire ratio to sz -> rz %.2f", m / reference);
      std::printf("\n");
    }
  }
  std::filesystem::remove_all(dir);
  return all_ours_ok ? 0 : 1;
}
