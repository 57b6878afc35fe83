/*
 * Runs one send or receive from start to finish and reduces it to a TransferResult. Both entry
 * points turn a local caller away first, write the control file, build the command and pass it to
 * Run, which deletes the file once RunProgram has returned. Session state such as the protocol and
 * task number is read at several of these steps and must not change in between.
 */
#include "door/transfer/transfer_run.h"

#include "door/log/door_log.h"
#include "door/runner/program_runner.h"
#include "door/state/session_state.h"
#include "door/transfer/control_file.h"
#include "door/transfer/protocol_command.h"

namespace door {

namespace {

TransferResult Run(const std::string& command, const std::string& directory, const std::string& failure_line) {
  const SessionState& s = Session();
  // External programs speak over their standard input and output; the
  // protocol module takes the handle from the control file and keeps the
  // terminal for its status window.
  const int code = RunProgram(command, s.protocol_name, directory, !s.protocol_internal, failure_line);
  DeleteProtocolControlFile();
  return code == 0 ? TransferResult::kDone : TransferResult::kFailed;
}

// A transfer that fails before its program runs.
TransferResult FailedBeforeRun(const std::string& failure_line) {
  if (!failure_line.empty()) LogLine(failure_line, '!');
  return TransferResult::kFailed;
}

}  // namespace

TransferResult SendFiles(const std::string* path, FileQueue* queue, const std::string& upload_directory,
                         const std::string& failure_line) {
  if (!Session().remote) return TransferResult::kLocal;
  // This comes before both later steps because each reads the live entries for itself, and they
  // must agree on the paths.
  if (queue != nullptr) CancelMissingQueueFiles(*queue);
  if (!WriteProtocolControlFile(path, true, queue)) return FailedBeforeRun(failure_line);
  std::string command;
  if (!BuildProtocolCommand(command, path, queue, upload_directory)) {
    DeleteProtocolControlFile();
    return FailedBeforeRun(failure_line);
  }
  return Run(command, "", failure_line);
}

TransferResult ReceivePacket(const std::string& upload_directory, const std::string& packet_id) {
  if (!Session().remote) return TransferResult::kLocal;
  // BuildReceiveCommand forms the same name for itself; the two must stay alike.
  const std::string target = upload_directory + packet_id + ".NEW";
  if (!WriteProtocolControlFile(&target, false, nullptr)) return TransferResult::kFailed;
  std::string command;
  if (!BuildReceiveCommand(command, upload_directory, packet_id)) {
    DeleteProtocolControlFile();
    return TransferResult::kFailed;
  }
  return Run(command, Session().protocol_internal ? std::string() : upload_directory, "");
}

}  // namespace door
