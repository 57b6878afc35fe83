// The DOS edition's program runner: the runner's steps around a child
// that runs through the swapper (or beside the door with SwapMethod 4).
#pragma once

#include <string>

namespace door {

// RunProgram of the DOS edition: the FOSSIL port is closed with DTR up,
// "\r\nSwapping...\r\n" is shown locally unless swapping is off, and the
// exit code is logged as "DOS Exit Code From %s=%d".
int DosRunProgram(const std::string& command, const std::string& display_name, const std::string& directory,
                  bool line_as_stdio = false, const std::string& failure_line = "");

// The same run without the port hand-over, the log lines and the screen.
int DosRunProgramQuiet(const std::string& command, const std::string& directory);

}  // namespace door
