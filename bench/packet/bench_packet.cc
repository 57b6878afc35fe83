// A full mail download through the door's own steps: the scan of every
// area (with the caller's match routines), the bundling of every new
// message into <id>.FTI and <id>.DAT, <id>.MIX and <id>.INF; no archiver
// and no transfer. In the same run, the floor: the areas' base files (for
// Squish the data, index and lastread files the download reads; for *.MSG
// every message file) read whole through one large buffer each and a file
// of the packet's size written over the last one in the work directory,
// with no parsing at all. Prints the times (the medians of the rounds, warm
// page cache), the spread of the rounds' ratios, microseconds per message,
// the ratio download / floor of the medians, and the peak memory that one
// download adds to a process that had done none (measured in a child),
// for *.MSG and for Squish areas, in three shapes: 100 areas of 1,000
// messages, 10 of 100,000 and 1,000 of 100. Each timed part starts in an
// emptied work directory with the page cache written back (untimed); the
// two parts take turns going first.
//
//   qv_bench_packet [--msg | --squish] [--work DIR] [AREAS MESSAGES]...
//   (default: both kinds, the three shapes, in a new directory under $TMPDIR)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/msgbase/squish_area.h"
#include "door/msgbase/msgbase_context.h"
#include "door/packet/packet_files.h"
#include "door/packet/scan_list.h"
#include "tests/support/msgbase/msg_dir_fixtures.h"
#include "tests/support/squish/squish_fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;
// Rounds of each shape: many for the small ones, whose times the load of
// the machine sways most, fewer where one download reads a million messages.
int RoundsFor(double messages) { return messages > 200000 ? 5 : 11; }
constexpr std::size_t kFloorBuffer = 1 << 20;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// CPU seconds of the process (user and system): steadier than the wall
// clock on a loaded machine, printed beside it.
double CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// About a usual echomail message: control lines, a dozen lines of text,
// the tear line, origin, SEEN-BY and PATH.
std::string MessageText(int i) {
  const std::string n = std::to_string(i);
  std::string text = "\x01MSGID: 1:234/56 " + n + "\r\x01PID: bench\r";
  const std::string line = "A line of bench message " + n + " with words enough to fill a common reply.\r";
  for (int k = 0; k < 12; ++k) text += line;
  return text + "--- \r * Origin: Bench (1:234/56)\rSEEN-BY: 234/56 57\r\x01PATH: 234/56\r";
}

const char* ToName(int i) { return i % 10 == 0 ? "Caller Name" : "All"; }

void BuildMsgDir(const std::string& dir, int count, std::vector<std::string>& files) {
  std::filesystem::create_directories(dir);
  for (int i = 1; i <= count; ++i) {
    qvtest::StoredMessageFixture m;
    m.to = ToName(i);
    m.subject = "Message " + std::to_string(i);
    m.text = MessageText(i);
    files.push_back(qvtest::WriteStoredMessage(dir, std::to_string(i) + ".MSG", m));
  }
}

void BuildSquish(const std::string& linux_base, int count) {
  qvtest::SquishBaseLayout layout;
  for (int i = 1; i <= count; ++i) {
    qvtest::SquishFixtureFrame frame;
    frame.message.to = ToName(i);
    frame.message.subject = "Message " + std::to_string(i);
    frame.message.control = "\x01MSGID: 1:234/56 " + std::to_string(i) + "\x01PID: bench";
    frame.message.text = MessageText(i);
    layout.frames.push_back(frame);
  }
  qvtest::WriteSquishFiles(linux_base, qvtest::BuildSquishBase(layout));
}

// Each file read from start to end through one large buffer: the least
// a reader of these bases has to do.
[[gnu::noinline]] std::size_t ReadEveryFile(const std::vector<std::string>& paths, std::vector<char>& buffer) {
  buffer.resize(kFloorBuffer);
  std::size_t total = 0;
  for (const std::string& path : paths) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) continue;
    ssize_t got = 0;
    while ((got = read(fd, buffer.data(), buffer.size())) > 0) total += static_cast<std::size_t>(got);
    close(fd);
  }
  return total;
}

// `bytes` written over the file at `path` through the same buffer: the
// least a writer of the packet has to do.
[[gnu::noinline]] void WriteOutput(const std::string& path, std::size_t bytes, std::vector<char>& buffer) {
  buffer.resize(kFloorBuffer);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  while (bytes > 0) {
    const std::size_t step = std::min(bytes, buffer.size());
    if (write(fd, buffer.data(), step) != static_cast<ssize_t>(step)) break;
    bytes -= step;
  }
  close(fd);
}

std::size_t PacketBytes(const std::string& work) {
  std::size_t total = 0;
  for (const char* ext : {"FTI", "DAT", "MIX", "INF"}) {
    struct stat st;
    if (stat((work + "/BENCH." + ext).c_str(), &st) == 0) total += static_cast<std::size_t>(st.st_size);
  }
  return total;
}

// The work directory emptied and the page cache written back, untimed:
// each part writes new files, as a download into an emptied work
// directory does, and no part pays for the last one's dirty pages.
void StartClean(const std::string& work) {
  for (const auto& entry : std::filesystem::directory_iterator(work)) std::filesystem::remove(entry.path());
  sync();
}

struct Bases {
  std::vector<door::AreaNode> nodes;
  std::vector<door::AreaRecord> records;
  std::vector<std::string> files;  // every base file, for the whole reads
};

Bases Build(const std::string& root, bool squish, int areas, int messages) {
  Bases bases;
  for (int a = 0; a < areas; ++a) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%03d", squish ? 'S' : 'M', a);
    door::AreaNode node;
    node.name = name;
    node.selected = true;
    node.short_id = name;
    door::AreaRecord record;
    record.tag = std::string("BENCH.") + name;
    record.name = name;
    record.description = "Bench area";
    record.attributes = 0x0010;  // echomail
    if (squish) {
      record.path = std::string("C:\\") + name + "\\BASE";
      record.base_type = 0;
      std::filesystem::create_directories(root + "/" + name);
      BuildSquish(root + "/" + name + "/BASE", messages);
      // The lastread file comes with the first download, before any floor.
      for (const char* ext : {".SQD", ".SQI", ".SQL"}) bases.files.push_back(root + "/" + name + "/BASE" + ext);
    } else {
      record.path = std::string("C:\\") + name + "\\";
      record.base_type = 1;
      BuildMsgDir(root + "/" + name, messages, bases.files);
    }
    bases.nodes.push_back(node);
    bases.records.push_back(record);
  }
  return bases;
}

struct DownloadTimes {
  std::int32_t bundled = 0;  // messages that went into the packet
  double scan = 0;           // seconds
  double bundle = 0;
};

// One download, its scan and its bundling timed apart.
DownloadTimes Download(Bases& bases, const records::DoorConfig& config, const records::DoorUser& user) {
  door::MatchCaller caller = door::MatchCallerFrom(user, config, nullptr, nullptr);
  door::DownloadScanState state;
  for (std::size_t i = 0; i < bases.nodes.size(); ++i) state.nodes.push_back(door::PacketScanNode{});
  door::ScanSource source;
  source.nodes = &bases.nodes;
  source.longest_name = 4;
  source.load_area = [&bases](std::size_t i, door::AreaRecord& area) {
    area = bases.records[i];
    return true;
  };
  source.caller = &caller;
  if (!door::SquishOpenApi(1)) std::fprintf(stderr, "cannot open the message API\n");
  DownloadTimes times;
  const auto scan_start = Clock::now();
  door::ScanMessageAreas(source, state);
  times.scan = Since(scan_start);

  door::PacketJob job;
  job.inf.config = &config;
  job.inf.user = &user;
  job.work_directory = "C:\\WORK\\";
  job.nodes = &bases.nodes;
  job.load_area = source.load_area;
  job.scan = &state.nodes;
  job.prepared_total = state.prepared_total;
  job.personal_match = door::PersonalMatcher(caller, 0);
  const auto bundle_start = Clock::now();
  door::PacketBundler bundler(job);
  if (bundler.BundleMessages() != 1 || door::WriteInfFile(job) != 1) std::fprintf(stderr, "packet not written\n");
  times.bundle = Since(bundle_start);
  times.bundled = bundler.messages();
  return times;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when missing.
long long StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(key.size()));
  }
  return -1;
}

// The peak memory one download adds, in KiB: run in a child whose peak is
// set back to what it holds when it starts. -1 when it cannot be measured.
long long PeakKilobytesOfOneDownload(Bases& bases, const records::DoorConfig& config, const records::DoorUser& user,
                                     const std::string& work) {
  StartClean(work);
  int report[2];
  if (pipe(report) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long long start = StatusKilobytes("VmRSS");
    Download(bases, config, user);
    const long long added = StatusKilobytes("VmHWM") - start;
    (void)!write(report[1], &added, sizeof added);
    _exit(0);
  }
  close(report[1]);
  long long added = -1;
  if (pid < 0 || read(report[0], &added, sizeof added) != static_cast<ssize_t>(sizeof added)) added = -1;
  close(report[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return added;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Shape {
  int areas;
  int messages;
};

void Run(const std::string& root, bool squish, Shape shape) {
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root + "/WORK");
  setenv("QV_DRIVE_C", root.c_str(), 1);
  Bases bases = Build(root, squish, shape.areas, shape.messages);

  records::DoorConfig config;
  config.packet_id = "BENCH";
  records::DoorUser user = records::BlankDoorUser();
  user.login_name = "Caller Name";
  user.keywords[0] = "message 7";

  // One download first: it warms the cache and gives the packet's size.
  const std::int32_t bundled = Download(bases, config, user).bundled;
  const std::size_t packet_bytes = PacketBytes(root + "/WORK");
  std::vector<char> buffer;
  std::vector<double> floors, downloads, ratios, floor_cpu, download_cpu, scans, bundles;
  const int rounds = RoundsFor(static_cast<double>(shape.areas) * shape.messages);
  for (int round = 0; round < rounds; ++round) {
    const auto floor_part = [&] {
      StartClean(root + "/WORK");
      const auto start = Clock::now();
      const double cpu = CpuNow();
      ReadEveryFile(bases.files, buffer);
      WriteOutput(root + "/WORK/FLOOR.OUT", packet_bytes, buffer);
      floors.push_back(Since(start));
      floor_cpu.push_back(CpuNow() - cpu);
    };
    const auto download_part = [&] {
      StartClean(root + "/WORK");
      const auto start = Clock::now();
      const double cpu = CpuNow();
      const DownloadTimes times = Download(bases, config, user);
      downloads.push_back(Since(start));
      download_cpu.push_back(CpuNow() - cpu);
      scans.push_back(times.scan);
      bundles.push_back(times.bundle);
    };
    if (round % 2 == 0) {
      floor_part();
      download_part();
    } else {
      download_part();
      floor_part();
    }
    ratios.push_back(downloads.back() / floors.back());
  }
  const long long peak = PeakKilobytesOfOneDownload(bases, config, user, root + "/WORK");
  if (squish) door::SquishCloseApi();
  const double floor = Median(floors);
  const double download = Median(downloads);
  const double cpu_floor = Median(floor_cpu);
  const double cpu_download = Median(download_cpu);
  const double total = static_cast<double>(shape.areas) * shape.messages;
  const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
  std::printf("%-6s %4d areas x %6d messages: download %.3f s (%.2f us/message: scan %.2f, bundle %.2f; %d bundled, "
              "%.0f MB packet), floor %.3f s (%.2f us/message); ratio of medians %.2f (rounds %.2f-%.2f, "
              "median %.2f); cpu %.3f s / %.3f s = %.2f; peak memory added %.1f MiB\n",
              squish ? "Squish" : "*.MSG", shape.areas, shape.messages, download, download / total * 1e6,
              Median(scans) / total * 1e6, Median(bundles) / total * 1e6, bundled,
              static_cast<double>(packet_bytes) / 1e6, floor, floor / total * 1e6, download / floor, *lowest,
              *highest, Median(ratios), cpu_download, cpu_floor, cpu_download / cpu_floor,
              static_cast<double>(peak) / 1024.0);
  std::fflush(stdout);
  std::filesystem::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
  bool msg = true;
  bool squish = true;
  std::string root;
  std::vector<int> numbers;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--msg") == 0) {
      squish = false;
    } else if (std::strcmp(argv[i], "--squish") == 0) {
      msg = false;
    } else if (std::strcmp(argv[i], "--work") == 0 && i + 1 < argc) {
      root = argv[++i];
    } else {
      numbers.push_back(std::atoi(argv[i]));
    }
  }
  std::vector<Shape> shapes;
  for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) shapes.push_back({numbers[i], numbers[i + 1]});
  if (shapes.empty()) shapes = {{100, 1000}, {10, 100000}, {1000, 100}};
  if (root.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    root = std::string(tmp != nullptr ? tmp : "/tmp") + "/qv_bench_packet_" + std::to_string(getpid());
  }
  for (const Shape& shape : shapes) {
    if (msg) Run(root + "/msg", false, shape);
    if (squish) Run(root + "/squish", true, shape);
  }
  std::filesystem::remove_all(root);
  return 0;
}
