/*
 * Builds the command line for a send or a receive from the protocol held in the session. A
 * built-in protocol gets the module's name and the task number, since its paths travel in the
 * control file; an external one gets its template filled in by ExpandProtocolTemplate. For a send
 * of several files that template names the control file as a list, so WriteProtocolControlFile
 * must have run with the same path and queue before the program starts.
 */
#include "door/transfer/protocol_command.h"

#include <cstdio>

#include "door/state/session_state.h"
#include "door/transfer/control_file.h"
#include "platform/fs/dos_fs.h"

namespace door {

namespace {

// Each edition starts its own protocol module (the edition layer names it)
// with the same control-file argument.
constexpr char kControlFileArgument[] = " TWCONTROLFILE %d";

std::string LinuxDirectory(const std::string& dos_directory) {
  // An empty directory stays empty, so "%U" expands to nothing rather than to a slash.
  if (dos_directory.empty()) return dos_directory;
  std::string path = ExternalProgramPath(dos_directory);
  if (path.back() != '/') path += '/';
  return path;
}

std::string PortText() {
  const SessionState& s = Session();
  return std::to_string(s.comm_kind == kCommKindFossil ? s.comm_handle + 1 : s.comm_handle);
}

std::string ModuleCommand() {
  char argument[32];
  const int task = Session().task_number;
  std::snprintf(argument, sizeof argument, kControlFileArgument, task > 0 ? task : 0);
  return kProtocolModuleFile + std::string(argument);
}

}  // namespace

std::string ExpandProtocolTemplate(const std::string& command_template, const TemplateValues& values) {
  const SessionState& s = Session();
  std::string out;
  for (std::size_t i = 0; i < command_template.size(); ++i) {
    const char c = command_template[i];
    // A "%" at the very end has no token letter to look at and is copied.
    if (c != '%' || i + 1 == command_template.size()) {
      out += c;
      continue;
    }
    switch (command_template[i + 1]) {
      case 'F':
        out += values.file;
        break;
      case 'B':
        out += std::to_string(s.connect_rate);
        break;
      case 'L':
        out += std::to_string(s.locked_rate);
        break;
      case 'P':
        out += PortText();
        break;
      case 'U':
        out += values.upload_directory;
        break;
      default:
        out += c;
        // Only the "%" is consumed here, so the next character is looked at again: in "%%F" the
        // first "%" is copied and "%F" is still replaced.
        continue;
    }
    ++i;
  }
  return out;
}

bool BuildProtocolCommand(std::string& command, const std::string* path, const FileQueue* queue,
                          const std::string& upload_directory) {
  const SessionState& s = Session();
  if (s.protocol_internal) {
    command = ModuleCommand();
    return true;
  }
  const std::vector<std::string> paths = TransferPaths(path, true, queue);
  for (const std::string& p : paths) {
    if (!IsTransferablePath(p)) return false;
  }
  TemplateValues values;
  // With no path at all, "%F" becomes empty.
  if (paths.size() == 1) {
    values.file = ExternalProgramPath(paths.front());
  } else if (paths.size() > 1) {
    // The list file is the control file itself, written with the paths alone.
    values.file = "@" + ExternalProgramPath(ProtocolControlFileName());
  }
  values.upload_directory = LinuxDirectory(upload_directory);
  command = ExpandProtocolTemplate(s.send_command, values);
  return true;
}

bool BuildReceiveCommand(std::string& command, const std::string& upload_directory, const std::string& packet_id) {
  const SessionState& s = Session();
  if (s.protocol_internal) {
    command = ModuleCommand();
    return true;
  }
  // No separator is added: the directory must end in one, as in "C:\UP\" with "ABC" for
  // "C:\UP\ABC.NEW".
  const std::string target = upload_directory + packet_id + ".NEW";
  if (!IsTransferablePath(target)) return false;
  TemplateValues values;
  values.file = ExternalProgramPath(target);
  values.upload_directory = LinuxDirectory(upload_directory);
  command = ExpandProtocolTemplate(s.receive_command, values);
  return true;
}

}  // namespace door
