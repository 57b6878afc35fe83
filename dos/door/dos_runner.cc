/*
 * Runs a child program either directly, when the swap method is kSwapNone, or through
 * SwapLaunch(), which moves the door's memory out around the run. Both public runs end in
 * RunWords(). The full run first gives up the line and the local screen and then hands the exit
 * code to FinishProgramRun(), while the quiet run does neither.
 */
#include "dos/door/dos_runner.h"

#include <vector>

#include "door/comm/comm_ops.h"
#include "door/console/caller_console.h"
#include "door/runner/program_runner.h"
#include "door/state/session_state.h"
#include "dos/door/swapper.h"
#include "platform/os2/exec_program.h"

namespace door {

namespace {

int RunWords(const std::vector<std::string>& words, const SwapChild& child, bool show_swapping) {
  // An empty command starts nothing and gives -1; the swap path below also relies on words[0]
  // being there.
  if (words.empty()) return -1;
  if (Session().swap_method == kSwapNone) {
    os2::ExecRequest request;
    request.argv = words;
    request.working_directory = child.working_directory;
    request.comm_handle = child.comm_handle;
    request.line_as_stdio = child.line_as_stdio;
    std::string failure;
    const int code = os2::ExecProgram(request, &failure);
    if (code == -1 && !failure.empty()) LogStartFailure(words, failure);
    return code;
  }
  if (show_swapping) ShowLocal(7, "\r\nSwapping...\r\n");
  // The first word is searched for as the program, while the command tail is built from the words
  // after it.
  return SwapLaunch(Session().swap_path, words[0], words, child);
}

}  // namespace

int DosRunProgram(const std::string& command, const std::string& display_name, const std::string& directory,
                  bool line_as_stdio, const std::string& failure_line) {
  // With FOSSIL in use this closes the port but leaves DTR up, so the caller stays connected while
  // the child has the line.
  CommSuspend();
  const std::vector<std::string> words = ProgramWords(command, directory);
  FreeLocalScreen();
  const int code = RunWords(words, {directory, Session().comm_handle, line_as_stdio}, true);
  FinishProgramRun("DOS", display_name, code, failure_line);
  return code;
}

int DosRunProgramQuiet(const std::string& command, const std::string& directory) {
  return RunWords(ExpandWildcardWords(SplitCommandWords(command, nullptr), directory),
                  {directory, Session().comm_handle, false}, false);
}

int RunProgram(const std::string& command, const std::string& display_name, const std::string& directory,
               bool line_as_stdio, const std::string& failure_line) {
  return DosRunProgram(command, display_name, directory, line_as_stdio, failure_line);
}

}  // namespace door
