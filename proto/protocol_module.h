// The protocol module's run: parse the job, open the inherited line, show
// the status window, run the one send or receive, report, exit code.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/os2/clock.h"
#include "platform/serial/greenleaf_port.h"
#include "platform/term/terminal.h"
#include "proto/protocol_job.h"

namespace proto {

// Exit codes of the module.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;

// Pauses that let the sysop read the last message (milliseconds).
inline constexpr int kPauseNoCarrier = 2000;
inline constexpr int kPauseFailed = 3000;
inline constexpr int kPauseComplete = 1500;

struct ModuleDevices {
  // The banner and the errors before the window is up.
  std::ostream* out = nullptr;
  // The reason of a refusal before the window is up; null: `out` (the DOS
  // edition). The Linux edition sends it to standard error.
  std::ostream* refusals = nullptr;
  // The local screen, opened once the port is open; it is given the line's
  // handle so that it never takes the caller's line for the local tty.
  // Null when there is none: the window is kept in memory only and the
  // pauses that let the sysop read its last message are skipped.
  std::function<std::shared_ptr<term::Terminal>(int line_handle)> open_terminal;
  // Times and pauses of the window.
  os2::Clock* clock = nullptr;
  // The descriptor of the line the job's port names, -1 when none answers
  // (the DOS module's FOSSIL port); unset: the port is the descriptor.
  std::function<int(int job_port)> line_handle;
  // Applied to the port before the transfer (tests shorten time-outs).
  std::function<void(serial::GreenleafPort&)> tune_port;
};

// The banner, as lines to `out`.
void ShowModuleBanner(std::ostream& out);
// The banner to `out` and "Invalid command line <message>" to `refusals`;
// returns kExitFailure.
int ReportUsageError(std::ostream& out, std::ostream& refusals, const std::string& message);

// The largest Zmodem subpacket for a protocol at a connect rate.
int LargestZmodemBlock(int protocol, long connect_rate);

// Runs one job from the arguments (args[0] is the program's name); returns
// the exit code.
int ProtocolModuleMain(const std::vector<std::string>& args, const ModuleDevices& devices);

}  // namespace proto
