// Message files that a scan read whole, kept for the bundle that follows so
// that it need not open each file a second time. Each copy carries the
// identity its file had when it was read; a copy serves only while the file
// under the message's name still has that identity, so the packet holds what
// the file holds at bundle time. Copies, with their bookkeeping, are kept
// within the context's kept_message_budget bytes in all; past it, messages
// are simply not kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/fs/dos_fs.h"

namespace door {

// A file changed less than this long before its scan began may change again
// within one tick of a coarse file-system clock (two seconds on some) and
// keep its identity: such a file is not kept.
inline constexpr std::int64_t kSettledSeconds = 2;

// True when the file's modification and change times both lie at least
// kSettledSeconds before `scan_start` (seconds since 1970).
bool SettledBefore(const dosfs::FileIdentity& identity, std::int64_t scan_start);

// Starts keeping the messages of the area at `path` (its DOS path as the
// descriptor holds it), read through `dir`, dropping the copies it had
// (their memory stays taken until ForgetKeptMessages). The directory is
// watched from now on, where its file system tells every change.
void StartKeepingArea(std::string_view path, const dosfs::Directory& dir);

// How a message file was found when its copy was taken.
struct KeptFrom {
  dosfs::FileIdentity identity;  // taken before its bytes were read
  // Read under the very name a bundle opens, not through a symbolic link:
  // then, with one link, the watch tells every change of it.
  bool watchable = false;
};

// Keeps a copy of message `number` of the area last started. Numbers must
// come in rising order; false (nothing kept) for one that does not, and
// when the copy would pass the budget.
bool KeepMessage(std::int32_t number, const KeptFrom& from, std::string_view bytes);

struct KeptMessage {
  dosfs::FileIdentity identity;  // of the file when its bytes were read
  std::string_view bytes;        // valid until the copies are dropped
};

// The copy of message `number` of the area at `path`; null when none is
// kept. `unchanged` is set when the copy is known to be the file's bytes
// still without a look at the file: the area's directory as the caller
// reads it now (`dir`, its identity) is the one the copy came from, and its
// watch has told no change of the message's name since. Otherwise the
// caller compares the identity of the file with the copy's.
const KeptMessage* FindKeptMessage(std::string_view path, std::int32_t number, const dosfs::FileIdentity& dir,
                                   bool& unchanged);

// Drops every copy and frees their memory.
void ForgetKeptMessages();

// The bytes the copies take now, bookkeeping included.
std::size_t KeptMessageBytes();

}  // namespace door
