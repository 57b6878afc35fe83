/*
 * Runs the protocol module inside the test process against a real peer program and supplies the
 * files for it. CallWithPeer opens the line, writes its descriptor into control file 0, and goes
 * through RunControlFile to RunModule, which calls the module's main function with a recording
 * screen, a manual clock and a string stream in place of the real devices. The peer's status and
 * log are gathered after the run. The byte generators work from a seed, so a failing transfer can
 * be repeated exactly.
 */
#include "tests/proto/proto_fixture.h"

#include <fstream>
#include <random>
#include <sstream>

#include "platform/os2/clock.h"
#include "proto/control_file.h"
#include "proto/protocol_module.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/line/caller_line.h"

namespace qvtest {

std::string WriteDoorControlFile(const std::string& dir, int number, const DoorControl& c) {
  std::string path = dir + "/" + proto::ControlFileName(number);
  // Binary mode keeps `line_end` as given, so a test can ask for CR LF.
  std::ofstream out(path, std::ios::binary);
  const std::string& e = c.line_end;
  out << c.handle << e << c.locked_rate << e << c.connect_rate << e << c.driver << e << c.verb << e << c.user
      << e << e << "8" << e;
  for (int line = 9; line <= 13; ++line) out << e;
  for (const std::string& p : c.paths) out << p << e;
  return path;
}

// Adds a row to the history only when its text differs from what that row last showed: "A", "A",
// "B" on one row is kept as "A" and "B". Rows are read after the base class has flushed.
void WatchingTerminal::Flush() {
  RecordingTerminal::Flush();
  last_.resize(static_cast<std::size_t>(displayed().rows()));
  for (int row = 0; row < displayed().rows(); ++row) {
    std::string text = DisplayedRow(row);
    if (text == last_[static_cast<std::size_t>(row)]) continue;
    rows_seen_ += text + "\n";
    last_[static_cast<std::size_t>(row)] = std::move(text);
  }
}

ModuleRun RunModule(const std::vector<std::string>& args,
                    const std::function<void(WatchingTerminal&)>& prepare, bool local_screen) {
  ModuleRun run;
  run.screen = std::make_shared<WatchingTerminal>();
  // The screen is prepared before the module starts, so scripted keys are already waiting when it
  // first asks.
  if (prepare) prepare(*run.screen);
  os2::ManualClock clock;
  std::ostringstream console;
  // `devices` points at the clock and stream on this stack frame, which is enough because the
  // module's main function returns before they go.
  proto::ModuleDevices devices;
  devices.out = &console;
  devices.clock = &clock;
  auto screen = run.screen;
  devices.open_terminal = [screen, local_screen](int) -> std::shared_ptr<term::Terminal> {
    if (!local_screen) return nullptr;
    return screen;
  };
  devices.tune_port = [](serial::GreenleafPort& port) {
    port.timing.response_ms = 3000;
    // A peer's first request may go in the purge at start-up; lrzsz asks
    // again after ten seconds.
    port.timing.start_ms = 30000;
    port.timing.quiet_ms = 100;
    port.timing.write_ms = 10000;
    port.timing.poll_ms = 50;
  };
  const std::uint64_t start = clock.TickMs();
  run.exit_code = proto::ProtocolModuleMain(args, devices);
  run.paused_ms = clock.TickMs() - start;
  run.console = console.str();
  return run;
}

ModuleRun RunControlFile(int number, const std::function<void(WatchingTerminal&)>& prepare, bool local_screen) {
  return RunModule({"QVMAIL2.OVR", "TWCONTROLFILE", std::to_string(number)}, prepare, local_screen);
}

// If the line cannot be opened, the result keeps exit code -1 and has no screen, so check the exit
// code before calling Seen().
PeerCall CallWithPeer(LineKind kind, const std::vector<std::string>& peer_argv, const std::string& peer_dir,
                      const std::string& dir, DoorControl control) {
  PeerCall call;
  CallerLine line(kind, peer_argv, peer_dir, dir + "/peer.log");
  if (line.module_fd() < 0) return call;
  control.handle = line.module_fd();
  WriteDoorControlFile(dir, 0, control);
  {
    ScopedChdir cd(dir);
    call.run = RunControlFile(0);
  }
  // Ending the call first lets the peer finish its log before it is read.
  call.peer_status = line.EndCall();
  std::ifstream log(dir + "/peer.log", std::ios::binary);
  call.peer_log.assign(std::istreambuf_iterator<char>(log), {});
  return call;
}

std::string TestBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  static const char kEscaped[] = "\x18\x18\x11\x13\x91\x93\x10\x90@\r\x8d\x7f\xff";
  // The step of 1499 is no multiple of a block size, so the runs shift within 1024-byte blocks:
  // they start at 0, 475, 950, then 401. A file of 14 bytes or fewer gets no run.
  for (std::size_t i = 0; i + sizeof kEscaped < size; i += 1499)
    std::copy(kEscaped, kEscaped + sizeof kEscaped - 1, bytes.begin() + static_cast<long>(i));
  return bytes;
}

std::string ControlBytes(std::size_t size, unsigned seed) {
  // The escape, flow-control and frame-end bytes, and what starts a header.
  static const char kControls[] = "\x18\x11\x13\x91\x93\x10\x90\r\x8d@\x7f\xff*BAhijk\n\x8a\x00O";
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  // Taking one off the size leaves out the string's closing NUL; the NUL written inside the list
  // is still drawn.
  for (char& b : bytes) b = kControls[random() % (sizeof kControls - 1)];
  return bytes;
}

}  // namespace qvtest
