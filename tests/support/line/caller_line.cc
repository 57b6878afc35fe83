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
  if (kind == LineKind::kSocketPair) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return;
    module = sv[0];
    caller = sv[1];
  } else {
    struct termios raw {};
    cfmakeraw(&raw);
    if (openpty(&module, &caller, nullptr, &raw, nullptr) != 0) return;
  }
  fcntl(caller, F_SETFD, FD_CLOEXEC);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    if (kind == LineKind::kPty) {
      setsid();
      ioctl(caller, TIOCSCTTY, 0);
    }
    dup2(caller, 0);
    dup2(caller, 1);
    int err = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    close(module);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    signal(SIGPIPE, SIG_DFL);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (pid_ < 0) {
    close(module);
    close(caller);
    return;
  }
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
