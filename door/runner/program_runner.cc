// The OS/2 edition's program runner: the child is started beside the door
// while both workers are parked.
#include "door/runner/program_runner.h"

#include "door/comm/comm_ops.h"
#include "door/state/session_state.h"
#include "platform/os2/com_handle.h"
#include "platform/os2/exec_program.h"
#include "platform/os2/relayed_exec.h"

namespace door {

int RunProgram(const std::string& command, const std::string& display_name, const std::string& directory,
               bool line_as_stdio, const std::string& failure_line) {
  CommSuspend();
  os2::ExecRequest request;
  request.argv = ProgramWords(command, directory);
  request.working_directory = directory;
  request.comm_handle = Session().comm_handle;
  request.line_as_stdio = line_as_stdio;
  FreeLocalScreen();
  std::string failure;
  // A transfer program speaks its protocol on a plain line: on a telnet
  // line it gets a relay that frames what it sends and receives.
  const bool relayed = line_as_stdio && os2::ComIsTelnet(request.comm_handle);
  const int code = relayed ? os2::ExecProgramOnTelnetRelay(request, &failure) : os2::ExecProgram(request, &failure);
  if (code == -1 && !failure.empty()) LogStartFailure(request.argv, failure);
  FinishProgramRun("", display_name, code, failure_line);
  return code;
}

}  // namespace door
