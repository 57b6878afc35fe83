// The protocol module's command line: "TWCONTROLFILE <n>" hands the job to
// the door's control file; otherwise switches and names give it.
#pragma once

#include <string>
#include <vector>

#include "proto/protocol_job.h"

namespace proto {

// Fills and completes `job` from the arguments (args[0] is the program's
// name and is not read); a usage error stops at the first fault.
UsageError ParseCommandLine(const std::vector<std::string>& args, ProtocolJob& job);

}  // namespace proto
