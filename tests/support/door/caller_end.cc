/*
 * Holds both ends of a socketpair and works the caller's end in turns: ReadUntil collects text,
 * Run lends the end to a program, and DrainInBackground throws away the rest. They all read the
 * same descriptor, so draining must start last or its thread would take bytes meant for the
 * others.
 */
#include "tests/support/door/caller_end.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

CallerEnd::CallerEnd() {
  ok_ = ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) == 0;
  // Only the door inherits its end; the caller's stays in the test.
  if (ok_) ::fcntl(fds_[1], F_SETFD, FD_CLOEXEC);
}

CallerEnd::~CallerEnd() {
  // The drain thread ends only at end of file or an error, so CloseDoorEnd must have run before
  // this join: an open fds_[0] here keeps the line alive.
  if (reader_.joinable()) reader_.join();
  for (const int fd : fds_) {
    if (fd >= 0) ::close(fd);
  }
}

void CallerEnd::CloseDoorEnd() {
  ::close(fds_[0]);
  fds_[0] = -1;
}

bool CallerEnd::ReadUntil(const std::string& text) {
  for (int waited = 0; waited < 30000; waited += 50) {
    // The search covers all that was received, so a text split over two reads is found, and one
    // that came earlier succeeds at once.
    if (received_.find(text) != std::string::npos) return true;
    pollfd p{fds_[1], POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      char buffer[4096];
      const ssize_t got = ::read(fds_[1], buffer, sizeof buffer);
      if (got <= 0) return false;
      received_.append(buffer, static_cast<std::size_t>(got));
    }
  }
  return false;
}

// Waits for the program to end. dup2 clears close-on-exec on the copies, so the program keeps the
// line as descriptors 0 and 1 while the original closes at exec. The result is the raw wait
// status: a program that cannot be executed exits with 127, which shows here as 32512.
int CallerEnd::Run(const std::vector<std::string>& argv, const std::string& cwd) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::dup2(fds_[1], STDIN_FILENO);
    ::dup2(fds_[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  // This value stays when fork fails.
  int status = -1;
  if (pid > 0) ::waitpid(pid, &status, 0);
  return status;
}

void CallerEnd::DrainInBackground() {
  reader_ = std::thread([this] {
    char buffer[4096];
    while (::read(fds_[1], buffer, sizeof buffer) > 0) {
    }
  });
}

}  // namespace qvtest
