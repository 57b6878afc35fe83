// The door's own records at start-up: the configuration and its checks, the
// node tokens in its paths, the caller's record in the user file (added for
// a new caller), and the session settings derived from them.
#pragma once

#include <cstdint>
#include <string>

#include "door/state/door_records.h"
#include "door/state/startup_failure.h"

namespace door {

// The setup program the edition names (kSetupProgramText) follows "run ".
inline constexpr char kConfigSizeTextStart[] = "Configuration file is not the proper size.\r\nPlease run ";
inline constexpr char kConfigSizeTextEnd[] = " to correct the problem.\r\n";

// Loads and checks the configuration, requires the protocol module file in
// the current directory, applies the command line's directories and copies
// the options, BBS name and log switches into the session.
StartupResult LoadDoorConfig();

// Local directories for a local caller, then "%T" (task in two hex digits)
// and "%N" (decimal) in the paths; configures the log.
void ExpandNodeTokens();

// Finds the caller's record by name, or creates the file or appends a new
// record with the defaults.
void FindDoorUser();

// A new caller's record: names, defaults, the default archiver and protocol.
void InitDoorUser();

// Derives the session settings; makes the work, download and upload
// directories when missing.
StartupResult SetupSession();

// Decides the access strings of the configuration (the evaluator of the
// BBS's access syntax installs itself here); without one, nothing is
// granted.
using AccessEvaluator = bool (*)(const std::string& acs, int privilege);
void SetAccessEvaluator(AccessEvaluator evaluator);

}  // namespace door
