// TWXYZCTL.<nnn>: the text file through which the door hands one transfer
// to the protocol module (thirteen lines of settings, then one path a line
// from line 14), or, for an external protocol, the list file of its "%F"
// (the paths alone). The protocol module reads the same layout, so the line
// numbers are fixed.
#pragma once

#include <string>
#include <vector>

#include "door/transfer/file_queue.h"

namespace door {

// Line 8 of the file, and line 1 for a local caller.
inline constexpr char kControlFileMarker[] = "8";
// The settings lines before the first path.
inline constexpr int kControlHeaderLines = 13;

// "TWXYZCTL.%.3d" of a task number; "TWXYZCTL.000" without a task.
std::string ProtocolControlFileName(int task_number);
// The current task's control file, in the door's current directory.
std::string ProtocolControlFileName();

// True when `path` may go into a control file or a command line: no control
// characters, which would split it into more lines or words.
bool IsTransferablePath(const std::string& path);

// Programs other than our protocol module are Linux programs that do not
// know DOS paths: they get each path resolved, absolute (receives run in
// another directory).
std::string ExternalProgramPath(const std::string& dos_path);

// The paths of a transfer: for a send, `path` (when given) and then every
// live entry of `queue`; for a receive, the target `path`.
std::vector<std::string> TransferPaths(const std::string* path, bool send, const FileQueue* queue);

// Writes the control file of the current task afresh for the current
// protocol (an old one is deleted first). False, with no file left, when a
// path is refused or the file cannot be written: the transfer must not run.
bool WriteProtocolControlFile(const std::string* path, bool send, const FileQueue* queue);

// Deletes the current task's control file.
void DeleteProtocolControlFile();

}  // namespace door
