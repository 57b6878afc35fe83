#include "platform/fs/change_watch.h"

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace dosfs {

namespace {

// File systems that tell every change of their files, whichever process or
// host makes it. Network and user-space file systems tell only what passes
// through this host's kernel, so no watch is trusted there.
bool TellsEveryChange(long type) {
  switch (static_cast<unsigned long>(type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // f2fs
    case 0x3153464A:  // jfs
    case 0x52654973:  // reiserfs
    case 0x2FC12FC1:  // zfs
      return true;
    default:
      return false;
  }
}

constexpr std::uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE |
                                   IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

int ChangeWatch::Watch(const Directory& dir) {
  if (!dir.IsOpen()) return -1;
  struct statfs fs;
  if (fstatfs(dir.Descriptor(), &fs) != 0 || !TellsEveryChange(fs.f_type)) return -1;
  if (!watches_.IsOpen()) watches_ = File(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!watches_.IsOpen()) return -1;
  // The open descriptor's own name, so that the watch is on the directory
  // already open, whatever its path names now.
  const std::string self = "/proc/self/fd/" + std::to_string(dir.Descriptor());
  const int watch = inotify_add_watch(watches_.Descriptor(), self.c_str(), kChanges);
  return watch < 0 ? -1 : watch;
}

std::size_t ChangeWatch::ReadChanges() {
  if (!watches_.IsOpen()) return 0;
  for (;;) {
    const ssize_t got = read(watches_.Descriptor(), buffer_, sizeof buffer_);
    if (got > 0) return static_cast<std::size_t>(got);
    if (got < 0 && errno == EINTR) continue;
    return 0;  // none waiting (EAGAIN), or the watch is gone
  }
}

std::size_t ChangeWatch::DecodeChange(std::size_t at, Change& change) const {
  inotify_event event;
  std::memcpy(&event, buffer_ + at, sizeof event);
  const char* name = buffer_ + at + sizeof event;
  change.watch = (event.mask & IN_Q_OVERFLOW) ? -1 : event.wd;
  // A name is padded with NULs to its record's length.
  change.name = event.len > 0 ? std::string_view(name, strnlen(name, event.len)) : std::string_view();
  return sizeof event + event.len;
}

}  // namespace dosfs
