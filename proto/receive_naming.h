// The file-open hook of the transfer engine: files to send are opened as
// listed; a received file gets its target name in the receive directory
// (or the job's fixed name), resumes or is skipped when the bytes already
// there are the start of the offered file, and is renamed rather than
// overwrite anything.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/serial/transfer_status.h"

namespace proto {

// The highest number a renamed extension takes.
inline constexpr int kHighestRenameNumber = 999;
// A received name is cut to this many bytes, leaving room for a numbered
// extension within what a Linux directory entry can hold.
inline constexpr std::size_t kLongestReceivedName = 250;

struct ReceiveNaming {
  int protocol = 0;
  // The receive directory ending in a separator, or a fixed file name.
  std::string receive_path;
  // Shows a message in the window ("Renaming %s to %s").
  std::function<void(const std::string&)> message;
  // Names the engine's blank-separated file list carries in place of the
  // real ones (names with blanks), mapped back to them.
  std::map<std::string, std::string> send_aliases;
};

// The last component of an offered name (after "/", "\" or ":"), cut to
// kLongestReceivedName; empty when it is empty, "." or "..", or holds a
// control character.
std::string SafeOfferedName(const std::string& offered);

// The extension step of MakeUniqueName: replaces what follows position
// `extension` by `number` in three digits whose leading zeros take the
// characters of `old_extension` in order ("ZIP", 1: "ZI1"; 12: "Z12").
void NumberExtension(std::string& name, std::size_t extension, int number, const std::string& old_extension);

// Changes `name` to one that does not exist by numbering its extension,
// and shows "Renaming <old> to <new>"; false (name unchanged, nothing
// shown) when every number up to kHighestRenameNumber is taken.
bool MakeUniqueName(std::string& name, const std::function<void(const std::string&)>& message);

// The hook for one job.
serial::FileOpenHook OpenTransferFile(ReceiveNaming naming);

}  // namespace proto
