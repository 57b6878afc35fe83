// Where an installed program finds its companions: the shared files (help
// files, the caller's text files, the sample configuration) and the other
// programs of the system. Installed, a program lives in <prefix>/bin and
// the shared files in <prefix>/share/qvmail; the build tree mirrors that
// layout (<build>/bin, <build>/share/qvmail).
#pragma once

#include <string>

namespace support {

// The directory of the running program (symbolic links resolved); empty
// when it cannot be read.
std::string ProgramDirectory();

// The shared directory: $QV_SHARE_DIR when set and not empty, else
// <program directory>/../share/qvmail, without a trailing slash. The
// directory need not exist.
std::string SharedDirectory();

// The directory of the installed programs: <program directory>/../bin,
// normalized, without a trailing slash.
std::string InstalledProgramDirectory();

}  // namespace support
