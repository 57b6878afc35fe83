// Sends one 64 MiB file over a socketpair with no rate limit:
//   our send into rz, against sz into rz;
//   sz into our receive, against sz into rz;
//   our engines on both ends;
//   the protocol module as the door runs it (qvproto through its control
//   file, the line inherited, no local screen), both ways.
// Three runs of each; prints the median wall and CPU time and the ratios.
// Usage: qv_transfer_bench [MiB] [runs]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

Sample PeerToPeer(const std::string& file, const std::string& into) {
  Line line;
  Sample s;
  auto start = Clock::now();
  pid_t rz = Spawn({"rz", "-q", "-y"}, line.b, into);
  pid_t sz = Spawn({"sz", "-q", file}, line.a, into);
  close(line.a), close(line.b);
  line.a = line.b = -1;
  bool ok = Reap(sz, s.sender_cpu);
  ok = Reap(rz, s.receiver_cpu) && ok;
  s.wall = std::chrono::duration<double>(Clock::now() - start).count();
  s.ok = ok;
  return s;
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
    timespec t0{}, t1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
    serial::GreenleafPort port(line.b, -1);
    port.open_hook = serial::DirectoryHook(into);
    received = serial::ZmodemReceive(port, nullptr, nullptr, nullptr, {1006, 1007, 27, 0});
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
    receiver_cpu = (t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9;
  });
  timespec t0{}, t1{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
  int sent;
  {
    serial::GreenleafPort port(line.a, -1);
    port.open_hook = serial::DirectoryHook("");
    port.transfer.largest_zmodem_block = 8192;
    sent = serial::ZmodemSend(port, file, nullptr, nullptr, nullptr, {1007, 27, 1006, 0});
  }
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
  receive.join();
  s.sender_cpu = (t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9;
  s.receiver_cpu = receiver_cpu;
  s.wall = std::chrono::duration<double>(Clock::now() - start).count();
  s.ok = sent == 1 && received == 1;
  return s;
}

// qvproto sends `file` (verb "sz" or "szap") into rz.
Sample ModuleToPeer(const std::string& file, const std::string& into, const std::string& work, const char* verb) {
  Line line;
  Sample s;
  WriteControlFile(work, line.a, verb, file);
  auto start = Clock::now();
  pid_t rz = Spawn({"rz", "-q", "-y"}, line.b, into);
  pid_t module = SpawnModule(line.a, work);
  close(line.a), close(line.b);
  line.a = line.b = -1;
  bool ok = Reap(module, s.sender_cpu);
  ok = Reap(rz, s.receiver_cpu) && ok;
  s.wall = std::chrono::duration<double>(Clock::now() - start).count();
  s.ok = ok;
  return s;
}

// sz sends `file` into qvproto, which receives into `into`.
Sample PeerToModule(const std::string& file, const std::string& into, const std::string& work) {
  Line line;
  Sample s;
  WriteControlFile(work, line.a, "rz", into);
  auto start = Clock::now();
  pid_t module = SpawnModule(line.a, work);
  pid_t sz = Spawn({"sz", "-q", file}, line.b, into);
  close(line.a), close(line.b);
  line.a = line.b = -1;
  bool ok = Reap(sz, s.sender_cpu);
  ok = Reap(module, s.receiver_cpu) && ok;
  s.wall = std::chrono::duration<double>(Clock::now() - start).count();
  s.ok = ok;
  return s;
}

Sample Median(std::vector<Sample> runs) {
  Sample m;
  auto pick = [&](double Sample::*field) {
    std::vector<double> v;
    for (auto& r : runs) v.push_back(r.*field);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  m.wall = pick(&Sample::wall);
  m.sender_cpu = pick(&Sample::sender_cpu);
  m.receiver_cpu = pick(&Sample::receiver_cpu);
  m.ok = std::all_of(runs.begin(), runs.end(), [](const Sample& r) { return r.ok; });
  return m;
}

void Print(const char* label, const Sample& s, double mib) {
  std::printf("%-28s wall %7.3f s (%7.1f MiB/s)  sender cpu %7.3f s  receiver cpu %7.3f s%s\n", label,
              s.wall, mib / s.wall, s.sender_cpu, s.receiver_cpu, s.ok ? "" : "  FAILED");
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  int mib = argc > 1 ? std::atoi(argv[1]) : 64;
  int runs = argc > 2 ? std::atoi(argv[2]) : 3;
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
  auto clear = [&] { std::filesystem::remove(into + "/payload.bin"); };
  std::vector<Sample> ours_send, ours_send_1k, peer_pair, ours_receive, ours_pair;
  std::vector<Sample> module_send, module_send_1k, module_receive;
  // "pair" as a third argument runs only our engines against each other
  // (for profiling).
  if (argc > 3 && std::string(argv[3]) == "pair") {
    for (int r = 0; r < runs; ++r) {
      clear();
      Print("our send -> our receive", OursToOurs(file, into), mib);
    }
    std::filesystem::remove_all(dir);
    return 0;
  }
  for (int r = 0; r < runs; ++r) {
    clear();
    ours_send.push_back(OursToPeer(file, into, 8192));
    clear();
    ours_send_1k.push_back(OursToPeer(file, into, 1024));
    clear();
    peer_pair.push_back(PeerToPeer(file, into));
    clear();
    ours_receive.push_back(PeerToOurs(file, into));
    clear();
    ours_pair.push_back(OursToOurs(file, into));
    clear();
    module_send.push_back(ModuleToPeer(file, into, work, "szap"));
    clear();
    module_send_1k.push_back(ModuleToPeer(file, into, work, "sz"));
    clear();
    module_receive.push_back(PeerToModule(file, into, work));
  }
  Sample o = Median(ours_pair), a = Median(ours_send), a1 = Median(ours_send_1k), p = Median(peer_pair), b = Median(ours_receive);
  std::printf("%d MiB over a socketpair, median of %d runs\n", mib, runs);
  Print("our send (8K) -> rz", a, mib);
  Print("our send (1K) -> rz", a1, mib);
  Print("sz -> rz", p, mib);
  Print("sz -> our receive", b, mib);
  Print("our send -> our receive", o, mib);
  Sample ms = Median(module_send), ms1 = Median(module_send_1k), mr = Median(module_receive);
  Print("qvproto ZedZap send -> rz", ms, mib);
  Print("qvproto Zmodem send -> rz", ms1, mib);
  Print("sz -> qvproto receive", mr, mib);
  std::printf("send:    wall ratio sz/ours %.2f (1K: %.2f), cpu ours/sz %.2f (1K: %.2f)\n", p.wall / a.wall,
              p.wall / a1.wall, a.sender_cpu / p.sender_cpu, a1.sender_cpu / p.sender_cpu);
  std::printf("receive: wall ratio rz/ours %.2f, cpu ours/rz %.2f, our wall over sz's cpu %.2f\n", p.wall / b.wall,
              b.receiver_cpu / p.receiver_cpu, b.wall / b.sender_cpu);
  std::printf("ours on both ends: wall ratio (sz -> rz)/ours %.2f, cpu per side ours/peer programs %.2f send, %.2f receive\n",
              p.wall / o.wall, o.sender_cpu / p.sender_cpu, o.receiver_cpu / p.receiver_cpu);
  std::printf("qvproto send:    wall ratio sz/ours %.2f (Zmodem 1K: %.2f), cpu ours/sz %.2f (1K: %.2f)\n",
              p.wall / ms.wall, p.wall / ms1.wall, ms.sender_cpu / p.sender_cpu, ms1.sender_cpu / p.sender_cpu);
  std::printf("qvproto receive: wall ratio rz/ours %.2f, cpu ours/rz %.2f, our wall over sz's cpu %.2f\n",
              p.wall / mr.wall, mr.receiver_cpu / p.receiver_cpu, mr.wall / mr.sender_cpu);
  std::filesystem::remove_all(dir);
  return a.ok && a1.ok && p.ok && b.ok && o.ok && ms.ok && ms1.ok && mr.ok ? 0 : 1;
}
