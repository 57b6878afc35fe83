// Many nodes of the door at once on one BBS: automatic local downloads,
// automatic local uploads (tosses of a reply packet each) and half of
// each, while another program appends to the same areas. The base: two
// Squish areas and a large *.MSG area (the shape is a flag), and a small
// *.MSG area for the toss that compares the two *.MSG sizes.
//
// For each node count it runs rounds, each with lone runs right before the
// nodes (the middle of three lone uploads, one lone download), and prints
// the round of the middle ratio: the slowest upload and the mean download
// against that round's lone ones (with the spread of the rounds), the
// fastest upload of that round (whether all uploads are slower or one is
// held up), the throughput against one node, and any lost or doubled
// reply or unsound base; a second, untimed pass runs every uploader under
// `strace -c -f` (when there is one) for the system calls per stored reply
// and where the waits went. Then lone tosses into the large *.MSG area and
// into the small one in turn, and the longest sleep or wait of a lone
// download.
//
//   qv_bench_nodes [--squish N] [--msg N] [--replies N] [--nodes 1,2,4,8,16] [--work DIR] [--door PATH]
//                  [--mixes uploads,downloads,half] [--rounds N] [--area TAG]
//   (defaults: 10,000 messages per Squish area, 10,000 *.MSG files, 50
//   replies per packet, 3 rounds of each node count, in a new directory
//   under $TMPDIR; --area puts every reply into one area, fidotech or LOCAL,
//   to tell the Squish and the *.MSG writes apart)
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/support/crc32.h"
#include "tests/support/door/door_install.h"
#include "tests/support/msgbase/msg_dir_fixtures.h"
#include "tests/support/reply/base_writer.h"
#include "tests/support/reply/reply_packet.h"
#include "tests/support/squish/squish_fixtures.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kPacketId[] = "QHARBOR";
constexpr int kWriterMessages = 50;
constexpr int kSmallMsgFiles = 100;
constexpr int kMsgRounds = 5;
constexpr auto kNodeLimit = std::chrono::seconds(300);
const char* const kSquishAreas[] = {"MSG/FIDOTECH", "MSG/ECHO2"};
constexpr char kBigMsgArea[] = "MSG/LOCAL";
constexpr char kSmallMsgArea[] = "MSG/SMALL";

struct Options {
  int squish = 10000;
  int msg = 10000;
  int replies = 50;
  int rounds = 3;
  std::vector<int> nodes{1, 2, 4, 8, 16};
  std::string work;
  std::vector<std::string> mixes{"uploads", "downloads", "half"};
  std::string area;  // every reply into this area; empty: the areas in turn
};

// The door program the nodes run (--door: another build, for a comparison).
std::string door_program = QVMAIL2_PATH;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The least, the middle and the largest of the ratios, as "1.10x-1.25x-1.40x".
std::string Spread(std::vector<double> ratios) {
  if (ratios.empty()) return "-";
  std::sort(ratios.begin(), ratios.end());
  char text[64];
  std::snprintf(text, sizeof text, "%.2fx-%.2fx-%.2fx", ratios.front(), ratios[ratios.size() / 2], ratios.back());
  return text;
}

std::string MessageText(int i) {
  std::string text = "\x01MSGID: 1:234/56 " + std::to_string(i) + "\r";
  for (int k = 0; k < 10; ++k) text += "A line of a bench message with words enough for a common reply.\r";
  return text + "--- \r * Origin: Bench (1:234/56)\r";
}

// The BBS with its bases, once; every run works on a copy of it.
void BuildTemplate(const Options& o, const std::string& root) {
  qvtest::DoorInstall install(root);
  install.bbs.message_areas.push_back({.name = "ECHO2",
                                       .path = install.bbs.Dos("MSG\\ECHO2"),
                                       .tag = "ECHO2",
                                       .description = "Second echo",
                                       .attributes = 0x0002 | 0x0010,
                                       .base_type = qvtest::kFixtureBaseSquish});
  install.bbs.message_areas.push_back({.name = "SMALL",
                                       .path = install.bbs.Dos("MSG\\SMALL\\"),
                                       .tag = "SMALL",
                                       .description = "Small local area",
                                       .attributes = 0x0001 | 0x0002,
                                       .base_type = qvtest::kFixtureBaseMsg});
  qvtest::DoorUserFields caller;
  caller.login_name = "John Smith";
  // The download takes every message of the three large areas.
  for (const char* tag : {"FIDOTECH", "ECHO2", "LOCAL"}) caller.selections.push_back({0, support::Crc32String(tag)});
  install.users = {caller};
  install.Write();
  std::vector<std::string> texts;
  for (int i = 1; i <= o.squish; ++i) texts.push_back(MessageText(i));
  const qvtest::SquishFiles squish = qvtest::BuildSquishBase(qvtest::SquishLayoutOfTexts(texts));
  // The fixture writer makes the areas' directory and stops the bench when
  // it cannot write: a missing base would be made empty by the first toss.
  for (const char* area : kSquishAreas) qvtest::WriteSquishFiles(install.bbs.Linux(area), squish);
  for (const auto& [area, count] : {std::pair{kBigMsgArea, o.msg}, std::pair{kSmallMsgArea, kSmallMsgFiles}}) {
    const std::string dir = install.bbs.Linux(area);
    fs::create_directories(dir);
    for (int i = 1; i <= count; ++i) {
      qvtest::StoredMessageFixture m;
      m.subject = "Message " + std::to_string(i);
      m.text = MessageText(i);
      qvtest::WriteStoredMessage(dir, std::to_string(i) + ".MSG", m);
    }
  }
  fs::create_directories(install.bbs.Linux("MSG/NETMAIL"));
}

// A fresh copy of the template at `run`, with drive C: there. Its
// directories are dated an hour back, as a BBS's are that was set up long
// before the call: the door keeps its case-blind lookups only in
// directories that have not changed for a while.
void FreshRun(const std::string& templ, const std::string& run) {
  fs::remove_all(run);
  fs::copy(templ, run, fs::copy_options::recursive);
  const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(run, hour_ago);
  for (const auto& entry : fs::recursive_directory_iterator(run)) {
    if (entry.is_directory()) fs::last_write_time(entry.path(), hour_ago);
  }
  setenv("QV_DRIVE_C", run.c_str(), 1);
}

std::string DoorDir(const std::string& run) { return run + "/door"; }
std::string Bbs(const std::string& run, const std::string& relative) { return run + "/bbs/" + relative; }

// The reply packet of node `node`: its replies go to the areas in turn, or
// all into `only_area` when given.
qvtest::ReplyPacket NodePacket(int node, int replies, const std::string& only_area = "") {
  static const char* const kTags[] = {"fidotech", "ECHO2", "LOCAL"};
  qvtest::ReplyPacket packet(kPacketId);
  for (int i = 0; i < replies; ++i) {
    const std::string n = std::to_string(i);
    const std::string subject = "N" + std::to_string(node) + " R" + n;
    packet.replies.push_back({.subject = subject, .text_file = "R" + n + ".TXT",
                              .area_tag = only_area.empty() ? kTags[i % 3] : only_area,
                              .text = subject + ": a reply of some lines.\r\nA second line.\r\n"});
  }
  return packet;
}

struct Node {
  int task = 0;
  bool upload = false;
  pid_t pid = -1;
  Clock::time_point start;
  double seconds = 0;
  double cpu = 0;  // user and system seconds of the door and its children
  int code = -1;
};

// Starts qvmail2 for a local automatic upload or download, optionally under
// `strace -c -f -o trace`.
pid_t StartDoor(const std::string& door_dir, int task, bool upload, const std::string& trace) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(door_dir.c_str()) != 0) _exit(126);
  const int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  const std::string t = "-T" + std::to_string(task);
  const char* mode = upload ? "-U" : "-D";
  if (trace.empty()) {
    execl(door_program.c_str(), door_program.c_str(), "-K1", mode, t.c_str(), static_cast<char*>(nullptr));
  } else {
    execlp("strace", "strace", "-c", "-f", "-o", trace.c_str(), door_program.c_str(), "-K1", mode, t.c_str(),
           static_cast<char*>(nullptr));
  }
  _exit(127);
}

// Runs the nodes at once and waits for every one, each timed to its own end.
void RunNodes(const std::string& run, std::vector<Node>& nodes, const std::string& trace_prefix = "") {
  for (Node& n : nodes) {
    n.start = Clock::now();
    const std::string trace = trace_prefix.empty() ? "" : trace_prefix + std::to_string(n.task);
    n.pid = StartDoor(DoorDir(run), n.task, n.upload, trace);
  }
  // Each node's own end, to the millisecond; the other children of the
  // bench (the writer) are left to their owners.
  for (std::size_t left = nodes.size(); left > 0;) {
    for (Node& n : nodes) {
      int status = 0;
      // A node that hangs is ended and counted as failed.
      if (n.pid > 0 && Clock::now() - n.start > kNodeLimit) kill(n.pid, SIGKILL);
      rusage usage{};
      if (n.pid <= 0 || wait4(n.pid, &status, WNOHANG, &usage) != n.pid) continue;
      n.seconds = Seconds(Clock::now() - n.start);
      n.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
      n.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      n.pid = -1;
      --left;
    }
    usleep(1000);
  }
}

// What the areas hold after a run: the copies of each bench subject and
// the problems of the Squish bases.
struct Audit {
  std::map<std::string, int> copies;
  std::vector<std::string> problems;
};

Audit AuditRun(const std::string& run) {
  Audit audit;
  const auto count = [&](const std::string& subject) {
    if (subject.starts_with("N") || subject.starts_with("Writer ")) ++audit.copies[subject];
  };
  for (const char* area : kSquishAreas) {
    const qvtest::ParsedSquishBase base = qvtest::ParseSquishBase(qvtest::ReadSquishFiles(Bbs(run, area)));
    for (const std::string& p : base.problems) audit.problems.push_back(std::string(area) + ": " + p);
    for (const auto& m : base.messages) count(m.subject + (std::string(area) == "MSG/FIDOTECH" ? "" : " 2"));
  }
  for (const char* area : {kBigMsgArea, kSmallMsgArea}) {
    for (const auto& e : fs::directory_iterator(Bbs(run, area))) {
      if (e.path().extension() != ".MSG") continue;
      std::ifstream in(e.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const qvtest::ParsedStoredMessage m = qvtest::ParseStoredMessage(bytes);
      if (!m.ok) audit.problems.push_back(e.path().string() + ": not a whole message");
      count(m.subject + (std::string(area) == kBigMsgArea ? " L" : " S"));
    }
  }
  return audit;
}

// Lost and doubled replies of the upload nodes, and lost or doubled
// messages of the writer.
std::string Losses(const Audit& audit, const std::vector<Node>& nodes, int replies, bool writer) {
  int lost = 0, doubled = 0;
  for (const Node& n : nodes) {
    if (!n.upload) continue;
    for (int i = 0; i < replies; ++i) {
      const std::string subject = "N" + std::to_string(n.task) + " R" + std::to_string(i);
      int c = 0;
      for (const char* suffix : {"", " 2", " L"}) {
        const auto it = audit.copies.find(subject + suffix);
        if (it != audit.copies.end()) c += it->second;
      }
      lost += c == 0;
      doubled += c > 1;
    }
  }
  int writer_lost = 0;
  if (writer) {
    for (int i = 0; i < kWriterMessages; ++i) {
      for (const char* suffix : {"", " L"}) {
        const auto it = audit.copies.find("Writer " + std::to_string(i) + suffix);
        writer_lost += it == audit.copies.end() || it->second != 1;
      }
    }
  }
  std::ostringstream out;
  out << "lost " << lost << ", doubled " << doubled << ", writer's lost or doubled " << writer_lost
      << ", unsound bases " << audit.problems.size();
  if (!audit.problems.empty()) out << " (" << audit.problems.front() << ")";
  return out.str();
}

struct TraceSums {
  long calls = 0, errors = 0;
  std::map<std::string, std::pair<long, long>> by_call;  // calls, errors
  std::map<std::string, double> seconds;
};

// Adds one `strace -c` summary.
void AddTrace(const std::string& path, TraceSums& sums) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (w.size() < 5 || !std::isdigit(static_cast<unsigned char>(w[0][0]))) continue;
    const std::string name = w.back();
    const double secs = std::atof(w[1].c_str());
    const long calls = std::atol(w[3].c_str());
    const long errors = w.size() >= 6 ? std::atol(w[4].c_str()) : 0;
    if (name == "total") {
      sums.calls += calls;
      sums.errors += errors;
      continue;
    }
    sums.by_call[name].first += calls;
    sums.by_call[name].second += errors;
    sums.seconds[name] += secs;
  }
}

bool HaveStrace() { return std::system("strace -V > /dev/null 2>&1") == 0; }

void PackUploads(const std::string& run, const std::vector<Node>& nodes, const Options& o) {
  for (const Node& n : nodes) {
    if (!n.upload) continue;
    const std::string packet = DoorDir(run) + "/UP" + std::to_string(n.task) + "/" + kPacketId + ".NEW";
    if (!NodePacket(n.task, o.replies, o.area).Pack(packet)) std::fprintf(stderr, "zip failed for %s\n", packet.c_str());
  }
}

std::vector<Node> NodesOf(int count, const char* mix) {
  std::vector<Node> nodes;
  for (int i = 0; i < count; ++i) {
    Node n;
    n.task = i + 1;
    n.upload = std::strcmp(mix, "uploads") == 0 || (std::strcmp(mix, "half") == 0 && i % 2 == 0);
    nodes.push_back(n);
  }
  return nodes;
}

// One timed run (and its audit) of `count` nodes of the mix.
struct RunResult {
  double slowest_upload = 0, fastest_upload = 0, mean_download = 0, upload_cpu = 0;
  int uploads = 0, downloads = 0, failed = 0;
  std::string losses;
};

RunResult TimedRun(const Options& o, const std::string& templ, const std::string& run, int count, const char* mix) {
  FreshRun(templ, run);
  std::vector<Node> nodes = NodesOf(count, mix);
  PackUploads(run, nodes, o);
  RunResult r;
  {
    qvtest::BaseWriter writer(Bbs(run, "MSG/FIDOTECH"), Bbs(run, kBigMsgArea), kWriterMessages);
    RunNodes(run, nodes);
    if (!writer.Wait()) ++r.failed;
  }
  double downloads = 0;
  for (const Node& n : nodes) {
    if (n.code != 0) ++r.failed;
    if (n.upload) {
      ++r.uploads;
      r.slowest_upload = std::max(r.slowest_upload, n.seconds);
      r.fastest_upload = r.uploads == 1 ? n.seconds : std::min(r.fastest_upload, n.seconds);
      r.upload_cpu += n.cpu;
    } else {
      ++r.downloads;
      downloads += n.seconds;
    }
  }
  if (r.downloads > 0) r.mean_download = downloads / r.downloads;
  if (r.uploads > 0) r.upload_cpu /= r.uploads;
  r.losses = Losses(AuditRun(run), nodes, o.replies, true);
  return r;
}

// The middle of kLoneRuns lone uploads: a lone upload took from 0.037 to
// 0.053 s between rounds on a busy machine, and every ratio of its round
// rests on it.
constexpr int kLoneRuns = 3;

RunResult LoneUpload(const Options& o, const std::string& templ, const std::string& run) {
  std::vector<RunResult> runs;
  int failed = 0;
  for (int i = 0; i < kLoneRuns; ++i) {
    runs.push_back(TimedRun(o, templ, run, 1, "uploads"));
    failed += runs.back().failed;
  }
  std::sort(runs.begin(), runs.end(),
            [](const RunResult& a, const RunResult& b) { return a.slowest_upload < b.slowest_upload; });
  RunResult middle = runs[runs.size() / 2];
  middle.failed = failed;
  return middle;
}

// The traced pass of `count` uploaders: system calls per stored reply, the
// failed fcntl calls and the sleeping time.
void TracedUploads(const Options& o, const std::string& templ, const std::string& run, int count) {
  FreshRun(templ, run);
  std::vector<Node> nodes = NodesOf(count, "uploads");
  PackUploads(run, nodes, o);
  const std::string prefix = run + "/../trace.";
  RunNodes(run, nodes, prefix);
  TraceSums sums;
  for (const Node& n : nodes) AddTrace(prefix + std::to_string(n.task), sums);
  const double stored = static_cast<double>(count) * o.replies;
  const auto call = [&](const char* name) { return sums.by_call[name]; };
  double all_seconds = 0;
  for (const auto& [name, s] : sums.seconds) all_seconds += s;
  std::printf("    traced %2d uploaders: %.0f system calls per stored reply (%ld calls, %ld failed); "
              "fcntl %ld (%ld failed), clock_nanosleep %ld (%.0f%% of system-call time)\n",
              count, static_cast<double>(sums.calls) / stored, sums.calls, sums.errors, call("fcntl").first,
              call("fcntl").second, call("clock_nanosleep").first,
              all_seconds > 0 ? 100.0 * sums.seconds["clock_nanosleep"] / all_seconds : 0.0);
}

// Where the waits of one uploader among `count` went, from `strace -f -T
// -y` (stopping at the traced calls only, so the node keeps pace with the
// others): the time blocked in the kernel's lock waits, by the locked
// file's name, and each sleep of a thread that asks for locks laid to the
// lock whose try failed last in it, else to "no lock". The door's worker
// threads, which never lock, are left out.
void WaitsByLock(const Options& o, const std::string& templ, const std::string& run, int count) {
  FreshRun(templ, run);
  std::vector<Node> nodes = NodesOf(count, "uploads");
  PackUploads(run, nodes, o);
  const std::string trace = run + "/../waits";
  for (Node& n : nodes) {
    n.start = Clock::now();
    if (n.task != 1) {
      n.pid = StartDoor(DoorDir(run), n.task, true, "");
      continue;
    }
    n.pid = fork();
    if (n.pid == 0) {
      if (chdir(DoorDir(run).c_str()) != 0) _exit(126);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      execlp("strace", "strace", "--seccomp-bpf", "-f", "-T", "-y", "-e", "trace=fcntl,clock_nanosleep,nanosleep", "-o",
             trace.c_str(), door_program.c_str(), "-K1", "-U", "-T1", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  for (Node& n : nodes) waitpid(n.pid, nullptr, 0);
  std::ifstream in(trace);
  std::map<std::string, std::string> last_failed;  // thread -> file
  std::map<std::string, std::pair<long, double>> waits;  // file -> failed tries, seconds slept after them
  std::map<std::string, double> blocked;                 // file -> seconds blocked in a waiting lock call
  std::map<std::string, std::string> pending;  // thread -> its unfinished lock call
  std::set<std::string> locking;               // threads that ask for locks
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.find("F_OFD_SETLK") != std::string::npos) locking.insert(line.substr(0, line.find(' ')));
    lines.push_back(line);
  }
  for (std::string& line : lines) {
    const std::string thread = line.substr(0, line.find(' '));
    const std::size_t open = line.rfind('<');
    const double d = open != std::string::npos && line.back() == '>' ? std::atof(line.c_str() + open + 1) : 0;
    const bool lock_call = line.find("F_OFD_SETLK") != std::string::npos && line.find("F_UNLCK") == std::string::npos;
    // A call that another thread's line interrupted is put back together.
    const std::size_t resumed = line.find("fcntl resumed>");
    if (resumed != std::string::npos && pending.count(thread) != 0) {
      line = pending[thread] + line.substr(resumed + std::strlen("fcntl resumed>"));
      pending.erase(thread);
    } else if (lock_call && line.find(" <unfinished") != std::string::npos) {
      pending[thread] = line.substr(0, line.find(" <unfinished"));
      continue;
    }
    if (line.find(" fcntl(") != std::string::npos && line.find("F_OFD_SETLK") != std::string::npos &&
        line.find("F_UNLCK") == std::string::npos) {
      const std::size_t a = line.find('<'), b = line.find('>');
      const std::string file = a != std::string::npos && b > a
                                   ? fs::path(line.substr(a + 1, b - a - 1)).filename().string()
                                   : std::string("?");
      if (line.find("SETLKW") != std::string::npos) blocked[file] += d;
      if (line.find("= -1") != std::string::npos) {
        last_failed[thread] = file;
        ++waits[file].first;
      } else {
        last_failed.erase(thread);
      }
    } else if (line.find("nanosleep") != std::string::npos && locking.count(thread) != 0) {
      const auto it = last_failed.find(thread);
      waits[it == last_failed.end() ? std::string("no lock") : it->second].second += d;
    }
  }
  std::printf("    waits of one of %d uploaders, by lock:", count);
  for (const auto& [file, b] : blocked) waits[file];
  for (const auto& [file, w] : waits) {
    std::printf(" %s: %ld failed tries, %.3f s blocked in the kernel's wait, %.3f s asleep;", file.c_str(), w.first,
                blocked[file], w.second);
  }
  std::printf("\n");
}

// A lone toss of all replies into one *.MSG area.
double LoneMsgToss(const Options& o, const std::string& templ, const std::string& run, const char* tag) {
  FreshRun(templ, run);
  const std::string packet = DoorDir(run) + "/UP1/" + kPacketId + ".NEW";
  NodePacket(1, o.replies, tag).Pack(packet);
  std::vector<Node> nodes = NodesOf(1, "uploads");
  RunNodes(run, nodes);
  return nodes[0].seconds;
}

// The longest single sleep or wait of a lone local download, from
// `strace -f -T`: the sleeps, the waits for descriptors and the timed waits
// on a futex (a condition's wait with a time limit, as the workers' rounds
// are); a futex wait without one waits for another thread, not a clock.
void DownloadPauses(const std::string& templ, const std::string& run) {
  FreshRun(templ, run);
  const std::string trace = run + "/../pauses";
  const std::string command = "cd '" + DoorDir(run) + "' && strace -f -T -o '" + trace +
                              "' -e trace=clock_nanosleep,nanosleep,poll,ppoll,select,pselect6,epoll_wait,"
                              "epoll_pwait,futex '" + door_program + "' -K1 -D -T1 > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) std::printf("    download under strace failed\n");
  std::ifstream in(trace);
  std::string line, longest_line;
  std::map<std::string, bool> timed_futex;  // thread -> its unfinished futex call waits with a time limit
  double longest = 0;
  int over = 0;
  while (std::getline(in, line)) {
    const std::string thread = line.substr(0, line.find(' '));
    if (line.find("futex(") != std::string::npos) {
      const bool timed = line.find("FUTEX_WAIT") != std::string::npos && line.find(", NULL") == std::string::npos;
      if (line.find("<unfinished") != std::string::npos) {
        timed_futex[thread] = timed;
        continue;
      }
      if (!timed) continue;
    } else if (line.find("<... futex resumed>") != std::string::npos) {
      const bool timed = timed_futex[thread];
      timed_futex.erase(thread);
      if (!timed) continue;
    }
    const std::size_t open = line.rfind('<');
    if (open == std::string::npos || line.back() != '>') continue;
    const double d = std::atof(line.c_str() + open + 1);
    over += d > 0.050;
    if (d > longest) {
      longest = d;
      longest_line = line;
    }
  }
  std::printf("  lone download: longest sleep or wait %.1f ms (goal at most 50 ms), %d over 50 ms\n", longest * 1e3,
              over);
  if (!longest_line.empty()) std::printf("    %s\n", longest_line.c_str());
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const std::string value = argv[i + 1];
    if (flag == "--squish") o.squish = std::atoi(value.c_str());
    if (flag == "--msg") o.msg = std::atoi(value.c_str());
    if (flag == "--replies") o.replies = std::atoi(value.c_str());
    if (flag == "--rounds") o.rounds = std::max(1, std::atoi(value.c_str()));
    if (flag == "--work") o.work = value;
    if (flag == "--door") door_program = value;
    if (flag == "--area") o.area = value;
    if (flag == "--mixes") {
      o.mixes.clear();
      std::istringstream list(value);
      for (std::string m; std::getline(list, m, ',');) o.mixes.push_back(m);
    }
    if (flag == "--nodes") {
      o.nodes.clear();
      std::istringstream list(value);
      for (std::string n; std::getline(list, n, ',');) o.nodes.push_back(std::atoi(n.c_str()));
    }
  }
  if (o.work.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/qv_bench_nodes.XXXXXX";
    o.work = mkdtemp(pattern.data()) != nullptr ? pattern : "/tmp/qv_bench_nodes";
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const Options o = Parse(argc, argv);
  const std::string templ = o.work + "/template";
  const std::string run = o.work + "/run";
  fs::remove_all(templ);
  BuildTemplate(o, templ);
  std::printf("nodes bench: 2 Squish areas of %d messages, a *.MSG area of %d files, %d replies per upload, "
              "%d messages of another writer per area\n",
              o.squish, o.msg, o.replies, kWriterMessages);

  const RunResult lone = LoneUpload(o, templ, run);
  const RunResult lone_download = TimedRun(o, templ, run, 1, "downloads");
  std::printf("  lone upload %.3f s (CPU %.3f s), lone download %.3f s\n", lone.slowest_upload, lone.upload_cpu,
              lone_download.mean_download);
  for (const std::string& mix_name : o.mixes) {
    const char* mix = mix_name.c_str();
    std::printf("  %s:\n", mix);
    for (const int count : o.nodes) {
      if (std::strcmp(mix, "half") == 0 && count < 2) continue;
      // Each round runs a lone node of each kind the mix has right before
      // the nodes, so that its ratio compares runs under one load; the
      // round of the middle upload ratio is shown, with the spread.
      struct Round {
        RunResult r, lone_up, lone_down;
        double up_ratio = 0, down_ratio = 0;
      };
      std::vector<Round> rounds;
      for (int i = 0; i < o.rounds; ++i) {
        Round x;
        x.lone_up = LoneUpload(o, templ, run);
        if (std::strcmp(mix, "uploads") != 0) x.lone_down = TimedRun(o, templ, run, 1, "downloads");
        x.r = TimedRun(o, templ, run, count, mix);
        x.up_ratio = x.r.uploads > 0 ? x.r.slowest_upload / x.lone_up.slowest_upload : 0;
        x.down_ratio = x.r.downloads > 0 ? x.r.mean_download / x.lone_down.mean_download : 0;
        rounds.push_back(x);
      }
      std::vector<double> up_ratios, down_ratios;
      for (const Round& x : rounds) {
        up_ratios.push_back(x.up_ratio);
        down_ratios.push_back(x.down_ratio);
      }
      std::vector<Round> by_ratio = rounds;
      std::sort(by_ratio.begin(), by_ratio.end(), [](const Round& a, const Round& b) {
        return a.up_ratio != b.up_ratio ? a.up_ratio < b.up_ratio : a.down_ratio < b.down_ratio;
      });
      const Round& m = by_ratio[by_ratio.size() / 2];
      const RunResult& r = m.r;
      int failed = 0;
      for (const Round& x : rounds) failed += x.r.failed + x.lone_up.failed + x.lone_down.failed;
      std::printf("    %2d nodes:", count);
      if (r.uploads > 0) {
        std::printf(" slowest upload %.3f s (%.2fx lone %.3f s; rounds %s), fastest %.3f s, upload throughput %.2fx "
                    "one node, CPU per upload %.3f s (%.2fx lone);",
                    r.slowest_upload, m.up_ratio, m.lone_up.slowest_upload, Spread(up_ratios).c_str(), r.fastest_upload,
                    r.uploads * m.lone_up.slowest_upload / r.slowest_upload, r.upload_cpu,
                    r.upload_cpu / m.lone_up.upload_cpu);
      }
      if (r.downloads > 0) {
        std::printf(" mean download %.3f s (%.2fx lone %.3f s; rounds %s);", r.mean_download, m.down_ratio,
                    m.lone_down.mean_download, Spread(down_ratios).c_str());
      }
      std::printf(" %s; failed runs %d\n", r.losses.c_str(), failed);
      for (const Round& x : rounds) {
        if (x.r.losses != r.losses) std::printf("      another round: %s\n", x.r.losses.c_str());
      }
    }
  }
  const bool strace = HaveStrace();
  if (strace) {
    for (const int count : o.nodes) TracedUploads(o, templ, run, count);
    WaitsByLock(o, templ, run, o.nodes.back());
  } else {
    std::printf("  (no strace: system calls not counted)\n");
  }
  // The two areas in turn, so that a change in the machine's load falls on
  // both alike: the best of each, and the middle of the rounds' ratios.
  double big = 1e9, small = 1e9;
  std::vector<double> toss_ratios;
  for (int round = 0; round < kMsgRounds; ++round) {
    const double b = LoneMsgToss(o, templ, run, "LOCAL");
    const double s = LoneMsgToss(o, templ, run, "SMALL");
    big = std::min(big, b);
    small = std::min(small, s);
    toss_ratios.push_back(b / s);
  }
  std::printf("  toss of %d replies into the %d-file *.MSG area %.3f s, into the %d-file one %.3f s: %.2fx "
              "(goal at most 1.2x); ratio of the rounds %s\n",
              o.replies, o.msg, big, kSmallMsgFiles, small, big / small, Spread(toss_ratios).c_str());
  if (strace) DownloadPauses(templ, run);
  fs::remove_all(run);
  return 0;
}
