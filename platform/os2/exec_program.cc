// Child programs through posix_spawn.
#include "platform/os2/exec_program.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/fs/dos_fs.h"

extern char** environ;

namespace os2 {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

bool NamesItsFile(std::string_view word) {
  return word.find_first_of("/\\") != std::string_view::npos || (word.size() >= 2 && word[1] == ':');
}

// An absolute path, since the child enters its own directory before it
// starts the program.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  return ec ? std::string() : absolute.string();
}

// Resets what the door changed for itself, so that the child starts with
// the usual signal handling: an ignored SIGPIPE would otherwise be inherited.
bool PrepareAttributes(posix_spawnattr_t& attr) {
  if (posix_spawnattr_init(&attr) != 0) return false;
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  return true;
}

// The child's descriptors: stdin, stdout and stderr as the door's (or the
// line when asked), the COM handle (or its stand-in under its number),
// nothing else.
bool PrepareDescriptors(posix_spawn_file_actions_t& actions, const ExecRequest& request,
                        const std::string& directory) {
  int comm = request.comm_handle;
  bool ok = true;
  if (!directory.empty()) ok = ok && posix_spawn_file_actions_addchdir_np(&actions, directory.c_str()) == 0;
  if (comm >= 0 && request.comm_stand_in >= 0 && request.comm_stand_in != comm) {
    ok = ok && posix_spawn_file_actions_adddup2(&actions, request.comm_stand_in, comm) == 0;
  }
  if (comm >= 0 && request.line_as_stdio) {
    ok = ok && posix_spawn_file_actions_adddup2(&actions, comm, STDIN_FILENO) == 0;
    ok = ok && posix_spawn_file_actions_adddup2(&actions, comm, STDOUT_FILENO) == 0;
  }
  if (comm > STDERR_FILENO) {
    for (int fd = STDERR_FILENO + 1; fd < comm; ++fd) {
      ok = ok && posix_spawn_file_actions_addclose(&actions, fd) == 0;
    }
    // Duplicating onto itself clears close-on-exec on the COM handle.
    ok = ok && posix_spawn_file_actions_adddup2(&actions, comm, comm) == 0;
    ok = ok && posix_spawn_file_actions_addclosefrom_np(&actions, comm + 1) == 0;
  } else {
    ok = ok && posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
  }
  return ok;
}

// Calls `take` with each Linux path the word is looked for at, in order,
// until it returns true.
template <typename Take>
void ForEachCandidate(const std::string& word, Take take) {
  // The current directory holds programs the BBS laid out by DOS names.
  if (take(Absolute(dosfs::ResolveDosPath(word)))) return;
  if (NamesItsFile(word)) return;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "";
  while (!dirs.empty()) {
    std::size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty()) continue;  // the current directory came first already
    if (take(Absolute(std::string(dir) + "/" + word))) return;
  }
}

void SetFailure(std::string* failure, std::string text) {
  if (failure != nullptr) *failure = std::move(text);
}

thread_local ScopedChildWatch* current_watch = nullptr;

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

ScopedChildWatch::ScopedChildWatch(std::function<bool()> keep_going, int interval_ms)
    : keep_going_(std::move(keep_going)), interval_ms_(interval_ms > 0 ? interval_ms : 1), outer_(current_watch) {
  current_watch = this;
}

ScopedChildWatch::~ScopedChildWatch() { current_watch = outer_; }

bool ScopedChildWatch::KeepGoing() {
  if (stopped_) return false;
  if (!keep_going_()) stopped_ = true;
  return !stopped_;
}

namespace {

// A descriptor that becomes readable when the child ends, or -1 where the
// system has none.
class ChildEndDescriptor {
 public:
  explicit ChildEndDescriptor(pid_t pid) : fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
  ~ChildEndDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  ChildEndDescriptor(const ChildEndDescriptor&) = delete;
  ChildEndDescriptor& operator=(const ChildEndDescriptor&) = delete;

  // Waits up to `ms` milliseconds, less when the child ends first.
  void Await(int ms) const {
    if (fd_ >= 0) {
      pollfd end{fd_, POLLIN, 0};
      ::poll(&end, 1, ms);
      return;
    }
    struct timespec pause {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
  }

 private:
  int fd_;
};

// Waits for the child; under a watch, asks the watch between waits that
// end as soon as the child does, so its end is seen at once.
pid_t WaitForChild(pid_t pid, int& status) {
  ScopedChildWatch* watch = current_watch;
  const ChildEndDescriptor end(watch != nullptr ? pid : -1);
  for (;;) {
    const pid_t waited = ::waitpid(pid, &status, watch != nullptr ? WNOHANG : 0);
    if (waited < 0 && errno == EINTR) continue;
    if (waited != 0 || watch == nullptr) return waited;
    if (!watch->KeepGoing()) {
      ::kill(pid, SIGKILL);
      watch = nullptr;  // the rest is a plain wait
      continue;
    }
    end.Await(watch->interval_ms());
  }
}

}  // namespace

std::string FindProgram(const std::string& word) {
  std::string found;
  if (word.empty()) return found;
  ForEachCandidate(word, [&found](const std::string& candidate) {
    if (IsExecutableFile(candidate)) found = candidate;
    return !found.empty();
  });
  return found;
}

std::string WhyNotFound(const std::string& word) {
  bool exists = false;
  if (!word.empty()) {
    ForEachCandidate(word, [&exists](const std::string& candidate) {
      struct stat st;
      exists = !candidate.empty() && ::stat(candidate.c_str(), &st) == 0;
      return exists;
    });
  }
  return exists ? "not executable" : "not found";
}

int ExecProgram(const ExecRequest& request, std::string* failure) {
  if (request.argv.empty()) {
    SetFailure(failure, "no program named");
    return -1;
  }
  std::string program = FindProgram(request.argv[0]);
  if (program.empty()) {
    SetFailure(failure, WhyNotFound(request.argv[0]));
    return -1;
  }
  std::string directory;
  if (!request.working_directory.empty()) {
    directory = Absolute(dosfs::ResolveDosPath(request.working_directory));
    struct stat st;
    if (directory.empty() || ::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      SetFailure(failure, "cannot enter directory " + request.working_directory);
      return -1;
    }
  }

  std::vector<char*> argv;
  for (const std::string& word : request.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  if (!PrepareAttributes(attr)) {
    SetFailure(failure, "cannot prepare the child");
    return -1;
  }
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    posix_spawnattr_destroy(&attr);
    SetFailure(failure, "cannot prepare the child");
    return -1;
  }
  int result = -1;
  if (PrepareDescriptors(actions, request, directory)) {
    pid_t pid;
    // A directory that cannot be entered fails the spawn: the child never runs.
    const int error = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    if (error == 0) {
      int status = 0;
      if (WaitForChild(pid, status) == pid) result = ExitCodeOf(status);
    } else if (error == ENOEXEC) {
      SetFailure(failure, "not executable");
    } else {
      SetFailure(failure, std::string("cannot start: ") + std::strerror(error));
    }
  } else {
    SetFailure(failure, "cannot prepare the child");
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return result;
}

}  // namespace os2
