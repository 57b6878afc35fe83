// Tells which names of watched directories changed since their watch
// began, without a look at each file: a write or truncation, new times or
// permissions, a creation, a removal, a rename into or out of the
// directory. A watch is set only on a local file system, where every change
// made through the directory is told; a change made through a second hard
// link in another directory, or through a symbolic link's target, is not
// told, so a caller trusts a watch only for files with one link that it
// opened without following a link. Not copyable; movable.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/fs/dos_fs.h"

namespace dosfs {

class ChangeWatch {
 public:
  // Watches the open directory; the watch's number (two watches of one
  // directory share it), or -1 when its changes cannot all be told.
  int Watch(const Directory& dir);

  // What a change concerns.
  struct Change {
    int watch = -1;         // -1: every watch (changes were lost)
    std::string_view name;  // empty: the directory itself, or all of it
  };

  // Calls `take(const Change&)` for each change told since the last call,
  // oldest first, without waiting.
  template <typename Take>
  void Collect(Take take) {
    while (const std::size_t got = ReadChanges()) {
      for (std::size_t at = 0; at < got;) at += NextChange(at, take);
    }
  }

  // Ends every watch.
  void Close() { watches_.Close(); }

 private:
  // Fills the buffer with the changes told; 0 when there are none.
  std::size_t ReadChanges();
  template <typename Take>
  std::size_t NextChange(std::size_t at, Take& take) {
    Change change;
    const std::size_t size = DecodeChange(at, change);
    take(change);
    return size;
  }
  std::size_t DecodeChange(std::size_t at, Change& change) const;

  File watches_;  // the watch instance, opened with the first watch
  alignas(8) char buffer_[8192];
};

}  // namespace dosfs
