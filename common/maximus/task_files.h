// The BBS's per-task files: the last-caller file the door reads the caller
// from, the IPC file where it leaves a status text for the other nodes, and
// the restart file whose mail counters tell the BBS what was entered during
// the call. They belong to the BBS: the door changes only its own bytes in
// them and never creates them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace maximus {

inline constexpr std::size_t kIpcStatusOffset = 38;
inline constexpr char kIpcStatusText[] = "Using Quorvane Mail Door";

inline constexpr std::size_t kRestartEchomailCount = 23;
inline constexpr std::size_t kRestartNetmailCount = 24;

// The last-caller file of a task: "<prefix>LASTUSER.BBS" for task 0, else
// "<prefix>LASTUSxx.BBS" with the task in two upper-case hex digits. The
// prefix (the system directory) is used as given.
std::string LastCallerFileName(std::string_view prefix, unsigned task);

// "<prefix>IPCxx.BBS" with the task in two upper-case hex digits; the prefix
// (the IPC directory) is used as given.
std::string IpcFileName(std::string_view prefix, unsigned task);

// "<prefix>RESTARxx.BBS", likewise; the prefix is the system directory with
// its trailing backslash.
std::string RestartFileName(std::string_view prefix, unsigned task);

// Writes the status text and its NUL at kIpcStatusOffset of an existing IPC
// file. False when the file does not exist or cannot be written.
bool WriteIpcStatus(std::string_view dos_path);

// Adds the tossed counts to the restart file's echomail and netmail bytes
// (8-bit additions that wrap). Only those two bytes are rewritten, and only
// when the file holds them; false when it is missing, too short or cannot be
// written.
bool AddRestartCounts(std::string_view dos_path, unsigned echomail, unsigned netmail);

}  // namespace maximus
