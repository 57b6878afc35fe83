#include "tests/support/door/door_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>


namespace qvtest {

namespace {

// A new output file, made before the fork: a caller that reads the output
// at once must not see what an earlier process in the same directory wrote
// there, and that process, if still running, keeps writing to its own file.
int FreshOutputFile(const std::string& path) {
  ::unlink(path.c_str());
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

void RedirectOutput(int fd) {
  if (fd < 0) _exit(126);
  ::dup2(fd, STDOUT_FILENO);
  ::dup2(fd, STDERR_FILENO);
  const int null = ::open("/dev/null", O_RDONLY);
  ::dup2(null, STDIN_FILENO);
  ::close(null);
}

}  // namespace

DoorProcess DoorProcess::Exec(const std::string& program, const std::string& cwd,
                              const std::vector<std::string>& args) {
  DoorProcess p;
  p.output_path_ = cwd + "/door-output.txt";
  // Everything the child needs is made before the fork: the test process
  // has threads, so the child may do nothing but what is safe there.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int output = FreshOutputFile(p.output_path_);
  p.pid_ = ::fork();
  if (p.pid_ == 0) {
    RedirectOutput(output);
    if (::chdir(cwd.c_str()) != 0) _exit(126);
    ::execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (output >= 0) ::close(output);
  return p;
}

DoorProcess DoorProcess::Spawn(const std::string& program, const std::string& cwd,
                               const std::vector<std::string>& args) {
  return Exec(program, cwd, args);
}

DoorProcess DoorProcess::SpawnWithManualClock(const std::string& cwd, const std::vector<std::string>& args) {
  return Exec(QV_MANUAL_CLOCK_DOOR, cwd, args);
}

DoorProcess::DoorProcess(DoorProcess&& other) noexcept
    : pid_(other.pid_), status_(other.status_), output_path_(std::move(other.output_path_)) {
  other.pid_ = -1;
}

DoorProcess::~DoorProcess() {
  if (pid_ > 0) Wait(1);
}

void DoorProcess::Signal(int signal_number) {
  if (pid_ > 0) ::kill(pid_, signal_number);
}

int DoorProcess::Wait(int timeout_ms) {
  if (pid_ <= 0) return status_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int raw = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid_, &raw, WNOHANG);
    if (r == pid_) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &raw, 0);
      pid_ = -1;
      status_ = -1;
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return status_;
}

std::string DoorProcess::Output() const {
  std::ifstream in(output_path_, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace qvtest
