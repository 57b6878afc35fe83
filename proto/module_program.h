// The program around the protocol module, shared by both editions' module
// programs: signals, the banner stream, the local screen and the clock.
#pragma once

#include <functional>

namespace proto {

// Runs the module with the process's arguments, or answers --help and
// --version for `program` (the name it is installed under), which the door
// runs as `door_name`; `line_handle` maps the job's port to the line's
// descriptor (unset: the port is the descriptor). A refusal's reason goes
// to standard error when `refusals_on_stderr`, else after the banner on
// standard output. Returns the exit code.
int RunModuleProgram(int argc, char** argv, const char* program, const char* door_name, bool refusals_on_stderr,
                     std::function<int(int job_port)> line_handle = {});

}  // namespace proto
