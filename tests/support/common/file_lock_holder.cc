/*
 * Forks a child that takes the lock and then blocks on one pipe, while a byte on the other tells
 * the parent that the lock is set; Release sends the byte that lets the child exit.
 */
#include "tests/support/common/file_lock_holder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

FileLockHolder::FileLockHolder(const std::string& linux_path, LockKind kind) {
  if (pipe(locked_) != 0 || pipe(release_) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    const int fd = open(linux_path.c_str(), O_RDWR);
    // The braces zero l_pid, as F_OFD_SETLK requires, and l_len, where 0 means up to the end of
    // the file.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, kind == LockKind::kProcess ? F_SETLK : F_OFD_SETLK, &whole) != 0) _exit(2);
    char c = 1;
    if (write(locked_[1], &c, 1) != 1 || read(release_[0], &c, 1) != 1) _exit(3);
    _exit(0);
  }
  // Only the child writes here: a child that fails ends the read below.
  close(locked_[1]);
  locked_[1] = -1;
  char c = 0;
  held_ = pid_ > 0 && read(locked_[0], &c, 1) == 1;
}

FileLockHolder::~FileLockHolder() {
  Release();
  for (int fd : {locked_[0], locked_[1], release_[0], release_[1]}) {
    if (fd >= 0) close(fd);
  }
}

bool FileLockHolder::Release() {
  if (pid_ <= 0) return false;
  const char c = 0;
  int status = 0;
  // The parent still has its own read end open, so this raises no SIGPIPE if the child has already
  // exited.
  const bool told = write(release_[1], &c, 1) == 1;
  const bool ended = waitpid(pid_, &status, 0) == pid_;
  pid_ = 0;
  held_ = false;
  return told && ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qvtest
