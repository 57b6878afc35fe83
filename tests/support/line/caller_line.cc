/*
 * Holds both ends of a line open around a peer program started by SpawnOnLine, and tracks that
 * program until it has been reaped. status_ stays negative until then, and WaitPeer, AwaitPeer and
 * the destructor go by it to decide whether there is still a process to wait for. EndCall fixes
 * the order of the ending: grace period, module's end closed, final wait.
 */
#include "tests/support/line/caller_line.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

namespace qvtest {

CallerLine::CallerLine(LineKind kind, const std::vector<std::string>& argv, const std::string& cwd,
                       const std::string& log_path) {
  int module = -1, caller = -1;
  // The caller's end stays open here too, as a modem line stays up after
  // the caller's program ends.
  pid_ = SpawnOnLine(kind, argv, cwd, log_path, module, caller);
  if (pid_ < 0) return;
  // The module's end is handed on to the module program across exec.
  fcntl(module, F_SETFD, 0);
  module_fd_ = module;
  caller_fd_ = caller;
}

CallerLine::~CallerLine() {
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Hangup();
  CloseModuleEnd();
}

int CallerLine::WaitPeer(int timeout_ms) {
  if (pid_ <= 0) return status_;
  if (AwaitPeer(timeout_ms)) return status_;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  // Stored so that the process is not waited for again: this call returns -1, later ones 137.
  status_ = 128 + SIGKILL;
  return -1;
}

bool CallerLine::AwaitPeer(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (status_ < 0 && pid_ > 0) {
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    usleep(2000);
  }
  return true;
}

int CallerLine::EndCall(int grace_ms) {
  // The result can be ignored because WaitPeer looks at the status again.
  AwaitPeer(grace_ms);
  CloseModuleEnd();
  return WaitPeer();
}

void CallerLine::Hangup() {
  if (caller_fd_ >= 0) close(caller_fd_);
  caller_fd_ = -1;
}

void CallerLine::CloseModuleEnd() {
  if (module_fd_ >= 0) close(module_fd_);
  module_fd_ = -1;
}

}  // namespace qvtest
