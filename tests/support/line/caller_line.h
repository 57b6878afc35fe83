// The caller's side of a line for the protocol module: a peer transfer
// program runs on one end of a socketpair (or on the slave of a pty), and
// the other end is the module's inherited handle. The test keeps a copy of
// the peer's end, as a caller's modem stays connected after the transfer
// program ends, until it hangs up.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/line/line_harness.h"

namespace qvtest {

class CallerLine {
 public:
  // Runs argv[0] (on PATH) in `cwd`, its standard error into `log_path`.
  // module_fd() < 0 on failure.
  CallerLine(LineKind kind, const std::vector<std::string>& argv, const std::string& cwd,
             const std::string& log_path);
  ~CallerLine();
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  // The module's end: inheritable (no close-on-exec).
  int module_fd() const { return module_fd_; }
  // Waits for the peer program to end: its exit status, 128+signal, or -1
  // when it was killed after `timeout_ms`.
  int WaitPeer(int timeout_ms = 30000);
  // Waits up to `timeout_ms` for the peer to end by itself; true when it has.
  bool AwaitPeer(int timeout_ms);
  // The end of the call: the peer gets `grace_ms` to end by itself (a pty
  // hangs up on a program still reading), then the module's end is closed
  // so that a peer still waiting sees the line go; WaitPeer's result.
  int EndCall(int grace_ms = 3000);
  // Drops the caller's copy of the line (the module sees the carrier go
  // once the peer has ended too).
  void Hangup();
  // Closes the module's end as well.
  void CloseModuleEnd();

 private:
  pid_t pid_ = -1;
  int module_fd_ = -1;
  int caller_fd_ = -1;
  int status_ = -1;
};

}  // namespace qvtest
