#include "tests/support/common/file_cutter.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace qvtest {

FileCutter::FileCutter(std::string linux_path) {
  if (pipe(orders_) != 0 || pipe(done_) != 0) return;
  pid_ = fork();
  if (pid_ != 0) {
    close(std::exchange(orders_[0], -1));
    close(std::exchange(done_[1], -1));
    return;
  }
  close(orders_[1]);
  close(done_[0]);
  std::uint64_t size = 0;
  while (read(orders_[0], &size, sizeof size) == sizeof size) {
    const char ok = truncate(linux_path.c_str(), static_cast<off_t>(size)) == 0 ? 1 : 0;
    if (write(done_[1], &ok, 1) != 1) _exit(3);
  }
  _exit(0);
}

// Ended outright: a process forked meanwhile may hold the pipe open too,
// so the end of the orders may never reach it.
FileCutter::~FileCutter() {
  for (int fd : {orders_[0], orders_[1], done_[0], done_[1]})
    if (fd >= 0) close(fd);
  if (pid_ > 0 && kill(pid_, SIGKILL) == 0) waitpid(pid_, nullptr, 0);
}

bool FileCutter::CutTo(std::uint64_t size) {
  char ok = 0;
  return pid_ > 0 && write(orders_[1], &size, sizeof size) == sizeof size && read(done_[0], &ok, 1) == 1 &&
         ok == 1;
}

}  // namespace qvtest
