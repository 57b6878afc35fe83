// The door run as a child process with a line: either the qvmail2 program
// itself, or (for tests that need virtual time) the same door built with a
// manual clock installed, whose sleeps pass at once.
// Its standard output and error go to a file, so it has no local terminal.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qvtest {

class DoorProcess {
 public:
  // Starts qvmail2 (`program`, a Linux path) in `cwd` with `args` (after
  // the program name). The line descriptor named in the arguments is
  // inherited.
  static DoorProcess Spawn(const std::string& program, const std::string& cwd,
                           const std::vector<std::string>& args);
  // Starts the door on a manual clock that, once the line is open, also
  // moves on its own, a hundred times as fast as real time (manual_clock_door.cc).
  static DoorProcess SpawnWithManualClock(const std::string& cwd, const std::vector<std::string>& args);

  DoorProcess(DoorProcess&& other) noexcept;
  ~DoorProcess();

  bool started() const { return pid_ > 0; }
  // Sends a signal to the running door.
  void Signal(int signal_number);
  // The exit code (0..255), 128 + signal, or -1 after `timeout_ms` (the
  // door is killed then).
  int Wait(int timeout_ms = 20000);
  // What the door wrote to its standard output and error.
  std::string Output() const;

 private:
  DoorProcess() = default;
  // Forks; the child sends its output to the file, enters `cwd` and runs
  // the program.
  static DoorProcess Exec(const std::string& program, const std::string& cwd,
                          const std::vector<std::string>& args);
  pid_t pid_ = -1;
  int status_ = -1;
  std::string output_path_;
};

}  // namespace qvtest
