#include "door/transfer/transfer_run.h"

#include "door/runner/program_runner.h"
#include "door/state/session_state.h"
#include "door/transfer/control_file.h"
#include "door/transfer/protocol_command.h"

namespace door {

namespace {

TransferResult Run(const std::string& command, const std::string& directory) {
  const SessionState& s = Session();
  // External programs speak over their standard input and output; the
  // protocol module takes the handle from the control file and keeps the
  // terminal for its status window.
  const int code = RunProgram(command, s.protocol_name, directory, !s.protocol_internal);
  DeleteProtocolControlFile();
  return code == 0 ? TransferResult::kDone : TransferResult::kFailed;
}

}  // namespace

TransferResult SendFiles(const std::string* path, FileQueue* queue, const std::string& upload_directory) {
  if (!Session().remote) return TransferResult::kLocal;
  if (queue != nullptr) CancelMissingQueueFiles(*queue);
  if (!WriteProtocolControlFile(path, true, queue)) return TransferResult::kFailed;
  std::string command;
  if (!BuildProtocolCommand(command, path, queue, upload_directory)) {
    DeleteProtocolControlFile();
    return TransferResult::kFailed;
  }
  return Run(command, "");
}

TransferResult ReceivePacket(const std::string& upload_directory, const std::string& packet_id) {
  if (!Session().remote) return TransferResult::kLocal;
  const std::string target = upload_directory + packet_id + ".NEW";
  if (!WriteProtocolControlFile(&target, false, nullptr)) return TransferResult::kFailed;
  std::string command;
  if (!BuildReceiveCommand(command, upload_directory, packet_id)) {
    DeleteProtocolControlFile();
    return TransferResult::kFailed;
  }
  return Run(command, Session().protocol_internal ? std::string() : upload_directory);
}

}  // namespace door
