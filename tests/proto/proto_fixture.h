// Shared pieces of the protocol module's tests: the door's control file,
// running the module in this process on a virtual clock, and test files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/term/recording_terminal.h"
#include "tests/support/line/line_harness.h"

namespace qvtest {

// What the door writes into TWXYZCTL.<nnn>: lines 1 to 6, an empty line 7,
// "8" on line 8, empty lines 9 to 13, then the paths from line 14 on.
struct DoorControl {
  int handle = 0;
  std::string locked_rate;  // empty: the line's own rate
  long connect_rate = 38400;
  std::string driver = "0";
  std::string verb;         // "sz", "rzap", "ry1k", ...
  std::string user = "Test_Caller";
  std::vector<std::string> paths;
  std::string line_end = "\n";
};
// Writes TWXYZCTL.<number> into `dir`; returns its path.
std::string WriteDoorControlFile(const std::string& dir, int number, const DoorControl& control);

// A recording screen that also keeps every row it ever showed, so that a
// test can find a message after the window has been taken down.
class WatchingTerminal : public term::RecordingTerminal {
 public:
  void Flush() override;
  // Each row as it changed, one a line, in the order shown.
  const std::string& rows_seen() const { return rows_seen_; }

 private:
  std::vector<std::string> last_;
  std::string rows_seen_;
};

struct ModuleRun {
  int exit_code = -1;
  std::string console;  // what went to standard output
  std::shared_ptr<WatchingTerminal> screen;
  // Time the module spent in its pauses (on its virtual clock).
  std::uint64_t paused_ms = 0;
  // Every row the local screen showed (the window's messages among them).
  const std::string& Seen() const { return screen->rows_seen(); }
};

// Runs the module with `args` (args[0] its name) in this process: a
// recording screen, a virtual clock for the window's times and pauses,
// and short line time-outs. `prepare` may script the screen's keys. Without
// `local_screen` the module is given no screen (as when its output is not a
// terminal); the recording screen then stays empty.
ModuleRun RunModule(const std::vector<std::string>& args,
                    const std::function<void(WatchingTerminal&)>& prepare = {}, bool local_screen = true);

// "QVMAIL2.OVR TWCONTROLFILE <number>" in the current directory.
ModuleRun RunControlFile(int number, const std::function<void(WatchingTerminal&)>& prepare = {},
                         bool local_screen = true);

// A call of the door's: the peer program runs in `peer_dir` on a line of
// `kind`, its standard error into `dir`/peer.log, and the module runs in
// `dir` on control file 0 (`control` with the line's handle filled in).
struct PeerCall {
  ModuleRun run;
  int peer_status = -1;
  std::string peer_log;
};
PeerCall CallWithPeer(LineKind kind, const std::vector<std::string>& peer_argv, const std::string& peer_dir,
                      const std::string& dir, DoorControl control);

// Bytes of every value, with runs of the bytes that protocols escape.
std::string TestBytes(std::size_t size, unsigned seed);
// Bytes drawn only from those that Zmodem escapes or frames with.
std::string ControlBytes(std::size_t size, unsigned seed);

}  // namespace qvtest
