// The door's command line as the BBS passes it through the door command
// file: switches introduced by "-" or "/", tested as prefixes in a fixed
// order so that the longer words win over the one-letter switches.
#pragma once

#include <string>
#include <vector>

namespace door {

inline constexpr char kAutoDownloadNotice[] =
    "\r\nExecuting The Quorvane Mail Door in Tachyra<tm> AutoDownload Mode!\r\n";
inline constexpr char kAutoUploadNotice[] = "\r\nExecuting The Quorvane Mail Door in Auto-Upload Mode.";
inline constexpr char kInvalidUserNumber[] = "Invalid user number requested.  Aborting.\r\n\r\n";

struct CommandLineResult {
  bool invalid_user_number = false;  // "-K" with a number below 0
  std::vector<std::string> local_notices;  // texts for the local screen, in order
  std::string unknown_switch;  // the first switch no row takes, as given
};

// Applies the arguments (without the program name) to Startup() and
// Session(). Each argument is upper-cased, except the paths of the switches
// that take one when the program keeps paths as typed; arguments that do
// not begin with "-" or "/" are ignored; the first switch that none of the
// table's takes is returned in `unknown_switch`.
CommandLineResult ParseCommandLine(const std::vector<std::string>& args);

}  // namespace door
