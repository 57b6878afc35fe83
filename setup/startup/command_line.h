// The setup program's command line: a configuration file name, or PURGE with
// a number of days, which runs without any screen.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string_view>

#include "setup/startup/setup_state.h"

namespace setup {

inline constexpr int kMinimumPurgeDays = 30;
// A name given on the command line keeps this many characters before ".PRM"
// may be added.
inline constexpr std::size_t kConfigNameArgumentLength = 95;

// Seconds since 1970.
using SetupClock = std::function<std::int64_t()>;
std::int64_t SystemSeconds();

// The first argument as the configuration name: upper-cased (unless paths
// are kept as typed), cut to 95
// characters, ".PRM" appended when it holds no '.'.
std::string ConfigNameFromArgument(std::string_view argument);

// A decimal number as the C library's atoi reads it (leading blanks, a sign,
// digits up to the first other character; no digits give 0), saturated at
// the limits of int instead of overflowing.
int ParseDays(std::string_view text);

// What ParseSetupCommandLine returns for PURGE.
inline constexpr int kPurgeDone = 0;
inline constexpr int kPurgeFailed = -1;
// What it returns for a first argument that is a switch it does not know
// (it begins with "-"): the program prints UnknownSwitchText and ends with 1.
inline constexpr int kUnknownSwitch = -2;

// Sets the configuration name ("QVMAIL.PRM", or the first argument) and
// returns 1 to go on with the screens; for PURGE (case-blind) prints to
// `out`, runs PurgeUserFile when the days are 30 or more, and returns
// kPurgeDone, or kPurgeFailed after a command-line error or a user file
// that could not be rebuilt (the program then ends with exit code 1).
int ParseSetupCommandLine(int argc, const char* const* argv, SetupState& state, std::ostream& out,
                          const SetupClock& now = SystemSeconds);

}  // namespace setup
