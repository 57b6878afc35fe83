/*
 * Turns the session's protocol settings and a list of paths into the one text file that a transfer
 * program reads. WriteProtocolControlFile gathers the paths with TransferPaths, tests each with
 * IsTransferablePath and, for a built-in protocol only, puts HeaderLines in front. The settings
 * come from Session() and Startup() at the time of the call, so the protocol must be selected
 * first. The file name comes from the task number, which has to stay the same between writing and
 * deleting.
 */
#include "door/transfer/control_file.h"

#include <cstdio>
#include <filesystem>

#include "common/support/text_helpers.h"
#include "door/state/session_state.h"
#include "platform/fs/dos_fs.h"

namespace door {

namespace {

bool HasControlCharacter(const std::string& text) {
  for (char c : text) {
    // Without the cast a signed char of 0x80 or above is negative, and names with such letters
    // would be refused.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// The caller's name comes from the BBS's records; a line end inside it must
// not move the paths to other lines.
int ControlPort(const SessionState& s) {
  return s.comm_kind == kCommKindFossil ? s.comm_handle + 1 : s.comm_handle;
}

// A line the door frames as telnet is framed by the module as well,
// whatever the driver.
int DriverDigit() {
  if (Startup().telnet_framed) return kDriverTelnet;
  switch (Startup().driver_mode) {
    case kDriverDirect:
      return 3;
    case kDriverFast:
      return 2;
    default:
      return 0;
  }
}

std::string HeaderLines(bool send) {
  const SessionState& s = Session();
  std::string out;
  out += (s.remote ? std::to_string(ControlPort(s)) : std::string(kControlFileMarker)) + "\n";
  out += (s.locked_rate > 0 ? std::to_string(s.locked_rate) : std::string()) + "\n";
  out += std::to_string(static_cast<unsigned>(s.connect_rate)) + "\n";
  out += std::to_string(DriverDigit()) + "\n";
  out += (send ? s.send_command : s.receive_command) + "\n";
  out += support::PrintableText(s.caller_name) + "\n";
  out += "\n";                                    // 7: the module's window row, its default
  out += std::string(kControlFileMarker) + "\n";  // 8
  out += std::string(5, '\n');                    // 9 to 13
  return out;
}

}  // namespace

std::string ExternalProgramPath(const std::string& dos_path) {
  std::error_code error;
  // The error_code overload reports failure without throwing; the resolved path then serves,
  // absolute or not.
  const std::filesystem::path absolute = std::filesystem::absolute(dosfs::ResolveDosPath(dos_path), error);
  return error ? dosfs::ResolveDosPath(dos_path) : absolute.string();
}

std::string ProtocolControlFileName(int task_number) {
  char name[32];
  // The remainder keeps the extension at three digits: task 7 gives .007, task 1234 gives .234.
  std::snprintf(name, sizeof name, "TWXYZCTL.%.3d", task_number > 0 ? task_number % 1000 : 0);
  return name;
}

std::string ProtocolControlFileName() { return ProtocolControlFileName(Session().task_number); }

bool IsTransferablePath(const std::string& path) { return !path.empty() && !HasControlCharacter(path); }

std::vector<std::string> TransferPaths(const std::string* path, bool send, const FileQueue* queue) {
  std::vector<std::string> paths;
  if (path != nullptr) paths.push_back(*path);
  if (send && queue != nullptr) {
    for (const FileQueueNode& entry : queue->entries) {
      if (entry.Live()) paths.push_back(entry.full_path);
    }
  }
  return paths;
}

bool WriteProtocolControlFile(const std::string* path, bool send, const FileQueue* queue) {
  // Deleting first keeps an earlier transfer's list from remaining when a path below is refused.
  DeleteProtocolControlFile();
  const bool internal = Session().protocol_internal;
  std::string text = internal ? HeaderLines(send) : std::string();
  for (const std::string& p : TransferPaths(path, send, queue)) {
    if (!IsTransferablePath(p)) return false;
    text += (internal ? p : ExternalProgramPath(p)) + "\n";
  }
  const std::string name = ProtocolControlFileName();
  if (dosfs::WriteWholeFile(name, text.data(), text.size())) return true;
  DeleteProtocolControlFile();
  return false;
}

// A control file that stays is rewritten whole before the next transfer.
void DeleteProtocolControlFile() { static_cast<void>(dosfs::RemoveFile(ProtocolControlFileName())); }

}  // namespace door
