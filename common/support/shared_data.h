// Where the shipped files (help files, the caller's text files) are: the
// environment variable QV_SHARE_DIR when it is set, else share/qvmail
// beside the program's own directory, as <prefix>/bin/<program> and
// <prefix>/share/qvmail lie in an installation (and <build>/<dir>/<program>
// and <build>/share/qvmail in the build tree).
#pragma once

#include <string>

namespace support {

// The shared directory as an absolute Linux path without a trailing "/";
// empty when neither the variable nor the program's own path is known.
std::string SharedDataDirectory();

}  // namespace support
