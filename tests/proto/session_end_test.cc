// The end of a session as the door sees it: the real program on a
// socketpair, its peer hanging up at once after the last exchange, many
// times over; and the pauses of the last message with and without a local
// screen.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/proto/proto_fixture.h"
#include "tests/support/common/loopback_tcp.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/line/caller_line.h"

namespace {

using qvtest::CallerLine;
using qvtest::LineKind;

// Runs the installed program as the door does: in `dir`, the line
// inherited, standard output a file (no local screen). Its exit code.
int RunProgram(const std::string& dir, const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int out = open((dir + "/console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) _exit(126);
    dup2(out, 1);
    dup2(out, 2);
    int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs as many sessions as QV_SESSION_END_RUNS asks (20 when unset).
int SessionRuns() {
  const char* text = std::getenv("QV_SESSION_END_RUNS");
  int runs = text ? std::atoi(text) : 0;
  return runs > 0 ? runs : 20;
}

struct HangupCase {
  const char* label;
  const char* verb;
  std::vector<std::string> peer;
};

std::ostream& operator<<(std::ostream& os, const HangupCase& c) { return os << c.label; }

class PeerHangsUp : public ::testing::TestWithParam<HangupCase> {};

// The peer's program ends and its end of the socket closes right after the
// session's last exchange: the transfer is still a success.
TEST_P(PeerHangsUp, CompletedSessionExitsZero) {
  const HangupCase& c = GetParam();
  const bool we_send = c.verb[0] == 's';
  const int runs = SessionRuns();
  int failures = 0;
  std::string first_failure;
  for (int run = 0; run < runs; ++run) {
    qvtest::TempDir dir;
    std::filesystem::create_directories(dir / "out");
    std::filesystem::create_directories(dir / "in");
    std::string bytes = qvtest::TestBytes(30000 + static_cast<std::size_t>(run) * 101, 50 + run);
    dir.WriteFile("out/pkt.zip", bytes);
    std::vector<std::string> argv = c.peer;
    if (!we_send) argv.push_back("pkt.zip");
    CallerLine line(LineKind::kSocketPair, argv, we_send ? dir / "in" : dir / "out", dir / "peer.log");
    ASSERT_GE(line.module_fd(), 0);
    // Nothing keeps the line up but the peer's program.
    line.Hangup();
    qvtest::DoorControl control;
    control.handle = line.module_fd();
    control.verb = c.verb;
    control.paths = {we_send ? dir / "out/pkt.zip" : dir / "in"};
    qvtest::WriteDoorControlFile(dir.path(), 0, control);
    int code = RunProgram(dir.path(), {QVPROTO_PROGRAM, "TWCONTROLFILE", "0"});
    int peer = line.EndCall();
    bool whole = dir.ReadFile("in/pkt.zip") == bytes;
    if (code != 0 || peer != 0 || !whole) {
      if (failures++ == 0)
        first_failure = "run " + std::to_string(run) + ": module " + std::to_string(code) + ", peer " +
                        std::to_string(peer) + (whole ? "" : ", file damaged") + "\n" + dir.ReadFile("console.txt") +
                        dir.ReadFile("peer.log");
    }
  }
  EXPECT_EQ(failures, 0) << failures << " of " << runs << " sessions failed; the first:\n" << first_failure;
}

INSTANTIATE_TEST_SUITE_P(Sessions, PeerHangsUp,
                         ::testing::Values(HangupCase{"ZmodemSendToRz", "sz", {"rz", "-q"}},
                                           HangupCase{"ZmodemReceiveFromSz", "rz", {"sz", "-q"}},
                                           HangupCase{"YmodemReceiveFromSb", "ry", {"sb", "-q"}}),
                         [](const ::testing::TestParamInfo<HangupCase>& info) { return std::string(info.param.label); });

// A receiver that answers, takes some of the file and then stops reading
// for good while staying on the line (its program stopped): the transfer
// fails with exit code 1 once the line has taken nothing for ten seconds,
// instead of waiting for ever on the full line. The bound is one that only
// a module which waits on the line much longer exceeds (a window probe of
// the kernel may let a few bytes go at the first mark and so start one more
// count).
TEST(StalledReceiver, ATransferWhoseReceiverStopsReadingFails) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "out");
  std::filesystem::create_directories(dir / "in");
  dir.WriteFile("out/pkt.zip", qvtest::TestBytes(16 << 20, 7));
  // A TCP line with small buffers on both sides, so a receiver that stops
  // reading stops the module's writes rather than only its answers.
  const qvtest::LoopbackTcp tcp = qvtest::ConnectLoopbackTcp(4096);
  ASSERT_TRUE(tcp.ok());
  const int ours = tcp.accepted;
  const int theirs = tcp.connecting;
  int small = 16384;
  ::setsockopt(ours, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  const pid_t peer = fork();
  if (peer == 0) {
    if (chdir((dir / "in").c_str()) != 0) _exit(126);
    dup2(theirs, 0);
    dup2(theirs, 1);
    ::close(ours);
    execlp("rz", "rz", "-q", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(peer, 0);
  qvtest::DoorControl control;
  control.handle = ours;
  control.verb = "sz";
  control.paths = {dir / "out/pkt.zip"};
  qvtest::WriteDoorControlFile(dir.path(), 0, control);
  std::chrono::steady_clock::time_point stopped_at;
  std::thread stopper([&] {
    // Stopped once the file is under way.
    for (int i = 0; i < 60000; ++i) {
      std::error_code ec;
      if (std::filesystem::file_size(dir / "in/pkt.zip", ec) > 0 && !ec) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(peer, SIGSTOP);
    stopped_at = std::chrono::steady_clock::now();
  });
  const int code = RunProgram(dir.path(), {QVPROTO_PROGRAM, "TWCONTROLFILE", "0"});
  const auto ended_at = std::chrono::steady_clock::now();
  stopper.join();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(ended_at - stopped_at);
  ::kill(peer, SIGKILL);
  ::waitpid(peer, nullptr, 0);
  ::close(ours);
  ::close(theirs);
  std::printf("a transfer ended %lld ms after its receiver stopped reading\n", static_cast<long long>(took.count()));
  EXPECT_EQ(code, 1) << dir.ReadFile("console.txt");
  EXPECT_LT(took.count(), 90000);
}

// "Transfer Complete" stays up for the sysop to read on a local screen;
// with no screen there is nobody to read it and the door is waiting.
TEST(LastMessage, PausesOnlyOnALocalScreen) {
  for (bool local : {true, false}) {
    qvtest::TempDir dir;
    std::filesystem::create_directories(dir / "in");
    std::string bytes = qvtest::TestBytes(20000, 77);
    dir.WriteFile("pkt.zip", bytes);
    CallerLine line(LineKind::kSocketPair, {"sz", "-q", "pkt.zip"}, dir.path(), dir / "peer.log");
    qvtest::DoorControl control;
    control.handle = line.module_fd();
    control.verb = "rz";
    control.paths = {dir / "in"};
    qvtest::WriteDoorControlFile(dir.path(), 0, control);
    qvtest::ModuleRun run;
    {
      qvtest::ScopedChdir cd(dir.path());
      run = qvtest::RunControlFile(0, {}, local);
    }
    EXPECT_EQ(line.EndCall(), 0);
    EXPECT_EQ(run.exit_code, 0) << run.console;
    EXPECT_EQ(run.paused_ms, local ? 1500u : 0u) << (local ? "local screen" : "no local screen");
    EXPECT_TRUE(dir.ReadFile("in/pkt.zip") == bytes);
  }
}

}  // namespace
