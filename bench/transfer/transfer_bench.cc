// Sends one 64 MiB file over a socketpair with no rate limit:
//   our send into rz, against sz into rz;
//   sz into our receive, against sz into rz;
//   our engines on both ends;
//   the protocol module as the door runs it (qvproto through its control
//   file, the line inherited, no local screen), both ways.
// Every case runs once a round, the rounds alternating the order; prints
// each case's median wall and CPU time, and each ratio taken within a round
// with its median, quartiles and range over the rounds.
// Usage: qv_transfer_bench [MiB] [rounds] [pair]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <ctime>
#include <vector>

#include "bench/transfer/bench_support.h"
#include "platform/serial/directory_hook.h"
#include "platform/serial/greenleaf_port.h"
#include "platform/serial/transfer_entries.h"

extern char** environ;

namespace {

struct Sample {
  double wall = 0;       // seconds
  double sender_cpu = 0; // seconds
  double receiver_cpu = 0;
  bool ok = false;
};

double Seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

double SelfCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

pid_t Spawn(const std::vector<std::string>& argv, int fd, const std::string& cwd) {
  return qvbench::SpawnOnLine(argv, fd, cwd);
}

// Starts the protocol module in `cwd` on its control file 0, with the line
// `fd` inherited and standard output not a terminal.
pid_t SpawnModule(int fd, const std::string& cwd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  int flags = fcntl(fd, F_GETFD);
  fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
  char program[] = QVPROTO_PROGRAM;
  char control[] = "TWCONTROLFILE";
  char number[] = "0";
  char* args[] = {program, control, number, nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program, &actions, nullptr, args, environ) != 0) pid = -1;
  fcntl(fd, F_SETFD, flags);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The door's control file: the handle, the rates, the verb and one path.
void WriteControlFile(const std::string& dir, int handle, const std::string& verb, const std::string& path) {
  std::ofstream out(dir + "/TWXYZCTL.000", std::ios::binary);
  out << handle << "\n\n38400\n0\n" << verb << "\nBench_Caller\n\n8\n\n\n\n\n\n" << path << "\n";
}

// Waits for a child; its CPU seconds go to `cpu`. True when it exited 0.
bool Reap(pid_t pid, double& cpu) {
  int status = 0;
  rusage u{};
  if (wait4(pid, &status, 0, &u) != pid) return false;
  cpu = Seconds(u.ru_utime) + Seconds(u.ru_stime);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Line {
  int a = -1, b = -1;
  Line() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0) a = sv[0], b = sv[1];
  }
  ~Line() {
    if (a >= 0) close(a);
    if (b >= 0) close(b);
  }
};

using Clock = std::chrono::steady_clock;

double ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Both ends are programs spawned on `line`: our copies of it close, then
// each end is reaped with its CPU time.
Sample ReapBothEnds(Line& line, Clock::time_point start, pid_t sender, pid_t receiver) {
  Sample s;
  close(line.a), close(line.b);
  line.a = line.b = -1;
  bool ok = Reap(sender, s.sender_cpu);
  ok = Reap(receiver, s.receiver_cpu) && ok;
  s.wall = std::chrono::duration<double>(Clock::now() - start).count();
  s.ok = ok;
  return s;
}

Sample PeerToPeer(const std::string& file, const std::string& into) {
  Line line;
  const auto start = Clock::now();
  const pid_t rz = Spawn({"rz", "-q", "-y"}, line.b, into);
  const pid_t sz = Spawn({"sz", "-q", file}, line.a, into);
  return ReapBothEnds(line, start, sz, rz);
}

Sample OursToPeer(const std::string& file, const std::string& into, int block) {
  Line line;
  Sample s;
  auto start = Clock::now();
  double cpu0 = SelfCpu();
  pid_t rz = Spawn({"rz", "-q", "-y"}, line.b, into);
  close(line.b);
  line.b = -1;
  int result;
  {
    serial::GreenleafPort port(line.a, -1);
    port.open_hook = serial::DirectoryHook("");
    port.transfer.largest_zmodem_block = block;
    result = serial::ZmodemSend(port, file, nullptr, nullptr, nullptr, {1007, 27, 1006, 0});
  }
  s.sender_cpu = SelfCpu() - cpu0;
  close(line.a);
  line.a = -1;
  bool ok = Reap(rz, s.receiver_cpu);
  s.wall = std::chrono::duration<double>(Clock::now() - start).count();
  s.ok = ok && result == 1;
  return s;
}

Sample PeerToOurs(const std::string& file, const std::string& into) {
  Line line;
  Sample s;
  auto start = Clock::now();
  double cpu0 = SelfCpu();
  pid_t sz = Spawn({"sz", "-q", file}, line.b, into);
  close(line.b);
  line.b = -1;
  int result;
  {
    serial::GreenleafPort port(line.a, -1);
    port.open_hook = serial::DirectoryHook(into);
    result = serial::ZmodemReceive(port, nullptr, nullptr, nullptr, {1006, 1007, 27, 0});
  }
  s.receiver_cpu = SelfCpu() - cpu0;
  close(line.a);
  line.a = -1;
  bool ok = Reap(sz, s.sender_cpu);
  s.wall = std::chrono::duration<double>(Clock::now() - start).count();
  s.ok = ok && result == 1;
  return s;
}

// Both ends ours, the receiver on a second thread: the engines' own cost.
Sample OursToOurs(const std::string& file, const std::string& into) {
  Line line;
  Sample s;
  auto start = Clock::now();
  int received = -1;
  double receiver_cpu = 0;
  std::thread receive([&] {
    const double cpu0 = ThreadCpu();
    serial::GreenleafPort port(line.b, -1);
    port.open_hook = serial::DirectoryHook(into);
    received = serial::ZmodemReceive(port, nullptr, nullptr, nullptr, {1006, 1007, 27, 0});
    receiver_cpu = ThreadCpu() - cpu0;
  });
  const double cpu0 = ThreadCpu();
  int sent;
  {
    serial::GreenleafPort port(line.a, -1);
    port.open_hook = serial::DirectoryHook("");
    port.transfer.largest_zmodem_block = 8192;
    sent = serial::ZmodemSend(port, file, nullptr, nullptr, nullptr, {1007, 27, 1006, 0});
  }
  s.sender_cpu = ThreadCpu() - cpu0;
  receive.join();
  s.receiver_cpu = receiver_cpu;
  s.wall = std::chrono::duration<double>(Clock::now() - start).count();
  s.ok = sent == 1 && received == 1;
  return s;
}

// qvproto sends `file` (verb "sz" or "szap") into rz.
Sample ModuleToPeer(const std::string& file, const std::string& into, const std::string& work, const char* verb) {
  Line line;
  WriteControlFile(work, line.a, verb, file);
  const auto start = Clock::now();
  const pid_t rz = Spawn({"rz", "-q", "-y"}, line.b, into);
  const pid_t module = SpawnModule(line.a, work);
  return ReapBothEnds(line, start, module, rz);
}

// sz sends `file` into qvproto, which receives into `into`.
Sample PeerToModule(const std::string& file, const std::string& into, const std::string& work) {
  Line line;
  WriteControlFile(work, line.a, "rz", into);
  const auto start = Clock::now();
  const pid_t module = SpawnModule(line.a, work);
  const pid_t sz = Spawn({"sz", "-q", file}, line.b, into);
  return ReapBothEnds(line, start, sz, module);
}

// The cases of a round, in the order of an even round; odd rounds run
// them backwards, so that a drift of the machine's load hits every case
// alike.
enum Case { kOursSend, kOursSend1k, kPeerPair, kOursReceive, kOursPair, kModuleSend, kModuleSend1k, kModuleReceive,
            kCases };
constexpr const char* kCaseLabels[kCases] = {
    "our send (8K) -> rz",       "our send (1K) -> rz",       "sz -> rz",
    "sz -> our receive",         "our send -> our receive",   "qvproto ZedZap send -> rz",
    "qvproto Zmodem send -> rz", "sz -> qvproto receive",
};
using Round = std::array<Sample, kCases>;

// A ratio computed within each round; its median and spread over the
// rounds are what the benchmark reports.
struct Ratio {
  const char* label;
  double (*of)(const Round&);
};
constexpr Ratio kRatios[] = {
    {"send: wall sz/ours (8K)", [](const Round& r) { return r[kPeerPair].wall / r[kOursSend].wall; }},
    {"send: wall sz/ours (1K)", [](const Round& r) { return r[kPeerPair].wall / r[kOursSend1k].wall; }},
    {"send: cpu ours/sz (8K)", [](const Round& r) { return r[kOursSend].sender_cpu / r[kPeerPair].sender_cpu; }},
    {"send: cpu ours/sz (1K)", [](const Round& r) { return r[kOursSend1k].sender_cpu / r[kPeerPair].sender_cpu; }},
    // The send's ceiling while rz's own CPU is the limit: what rz spends
    // fed by sz over what it spends fed by us.
    {"send: rz cpu fed by sz/by ours", [](const Round& r) { return r[kPeerPair].receiver_cpu / r[kOursSend].receiver_cpu; }},
    {"receive: wall rz/ours", [](const Round& r) { return r[kPeerPair].wall / r[kOursReceive].wall; }},
    {"receive: cpu ours/rz", [](const Round& r) { return r[kOursReceive].receiver_cpu / r[kPeerPair].receiver_cpu; }},
    {"receive: our wall/sz's cpu", [](const Round& r) { return r[kOursReceive].wall / r[kOursReceive].sender_cpu; }},
    {"both ends: wall (sz -> rz)/ours", [](const Round& r) { return r[kPeerPair].wall / r[kOursPair].wall; }},
    {"both ends: send cpu ours/sz", [](const Round& r) { return r[kOursPair].sender_cpu / r[kPeerPair].sender_cpu; }},
    {"both ends: receive cpu ours/rz", [](const Round& r) { return r[kOursPair].receiver_cpu / r[kPeerPair].receiver_cpu; }},
    {"qvproto send: wall sz/ZedZap", [](const Round& r) { return r[kPeerPair].wall / r[kModuleSend].wall; }},
    {"qvproto send: wall sz/Zmodem 1K", [](const Round& r) { return r[kPeerPair].wall / r[kModuleSend1k].wall; }},
    {"qvproto send: cpu ZedZap/sz", [](const Round& r) { return r[kModuleSend].sender_cpu / r[kPeerPair].sender_cpu; }},
    {"qvproto send: cpu Zmodem 1K/sz", [](const Round& r) { return r[kModuleSend1k].sender_cpu / r[kPeerPair].sender_cpu; }},
    {"qvproto receive: wall rz/ours", [](const Round& r) { return r[kPeerPair].wall / r[kModuleReceive].wall; }},
    {"qvproto receive: cpu ours/rz", [](const Round& r) { return r[kModuleReceive].receiver_cpu / r[kPeerPair].receiver_cpu; }},
    {"qvproto receive: wall/sz's cpu", [](const Round& r) { return r[kModuleReceive].wall / r[kModuleReceive].sender_cpu; }},
};

// The value at fraction `q` of the sorted values (nearest rank).
double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

void PrintCase(const char* label, const std::vector<Sample>& runs, double mib) {
  std::vector<double> wall, sender, receiver;
  for (const Sample& s : runs) {
    wall.push_back(s.wall);
    sender.push_back(s.sender_cpu);
    receiver.push_back(s.receiver_cpu);
  }
  const double w = Quantile(wall, 0.5);
  const bool ok = std::all_of(runs.begin(), runs.end(), [](const Sample& s) { return s.ok; });
  std::printf("%-28s wall %7.3f s (%7.1f MiB/s)  sender cpu %7.3f s  receiver cpu %7.3f s%s\n", label, w, mib / w,
              Quantile(sender, 0.5), Quantile(receiver, 0.5), ok ? "" : "  FAILED");
}

void PrintRatio(const Ratio& ratio, const std::vector<Round>& rounds) {
  std::vector<double> v;
  for (const Round& r : rounds) v.push_back(ratio.of(r));
  std::printf("%-32s %5.2f   quartiles %5.2f %5.2f   range %5.2f %5.2f\n", ratio.label, Quantile(v, 0.5),
              Quantile(v, 0.25), Quantile(v, 0.75), Quantile(v, 0), Quantile(v, 1));
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  int mib = argc > 1 ? std::atoi(argv[1]) : 64;
  int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 11);
  std::string dir = qvbench::MakeScratchDir("qvbench");
  if (dir.empty()) return 1;
  std::string file = dir + "/payload.bin", into = dir + "/in";
  std::filesystem::create_directory(into);
  std::string work = dir + "/work";
  std::filesystem::create_directory(work);
  {
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> chunk(1 << 17);
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < mib; ++i) {  // one MiB a chunk
      for (auto& w : chunk) w = random();
      out.write(reinterpret_cast<const char*>(chunk.data()), chunk.size() * 8);
    }
  }
  const std::string received = into + "/payload.bin";
  // A run counts only when the file arrived byte for byte.
  auto checked = [&](Sample s) {
    std::error_code error;
    s.ok = s.ok && qvbench::SameBytes(file, received);
    std::filesystem::remove(received, error);
    return s;
  };
  std::filesystem::remove(received);
  // "pair" as a third argument runs only our engines against each other
  // (for profiling).
  if (argc > 3 && std::string(argv[3]) == "pair") {
    for (int r = 0; r < runs; ++r) {
      std::vector<Sample> one{checked(OursToOurs(file, into))};
      PrintCase(kCaseLabels[kOursPair], one, mib);
    }
    std::filesystem::remove_all(dir);
    return 0;
  }
  auto run_case = [&](int c) {
    switch (c) {
      case kOursSend: return OursToPeer(file, into, 8192);
      case kOursSend1k: return OursToPeer(file, into, 1024);
      case kPeerPair: return PeerToPeer(file, into);
      case kOursReceive: return PeerToOurs(file, into);
      case kOursPair: return OursToOurs(file, into);
      case kModuleSend: return ModuleToPeer(file, into, work, "szap");
      case kModuleSend1k: return ModuleToPeer(file, into, work, "sz");
      default: return PeerToModule(file, into, work);
    }
  };
  std::vector<Round> rounds(static_cast<std::size_t>(runs));
  for (int r = 0; r < runs; ++r)
    for (int i = 0; i < kCases; ++i) {
      const int c = r % 2 == 0 ? i : kCases - 1 - i;
      rounds[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = checked(run_case(c));
    }
  std::printf("%d MiB over a socketpair, %d rounds, every case once a round; medians\n", mib, runs);
  bool ok = true;
  for (int c = 0; c < kCases; ++c) {
    std::vector<Sample> of_case;
    for (const Round& r : rounds) of_case.push_back(r[static_cast<std::size_t>(c)]);
    PrintCase(kCaseLabels[c], of_case, mib);
    ok = ok && std::all_of(of_case.begin(), of_case.end(), [](const Sample& s) { return s.ok; });
  }
  std::printf("ratios within each round: median, quartiles and range over the rounds\n");
  for (const Ratio& ratio : kRatios) PrintRatio(ratio, rounds);
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
