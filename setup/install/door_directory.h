// The Linux edition's installation readies the door directory (the setup
// program's current directory) so that a BBS can start the door there at
// once: the work, download and upload directories, the protocol module
// under the name the door runs it by, and the shared help and caller files.
// Nothing that exists already is changed.
#pragma once

#include <string>
#include <vector>

#include "setup/install/edition_presets.h"

namespace setup {

// Where the installed files come from.
struct InstallSources {
  std::string program_directory;  // the installed programs (qvproto)
  std::string shared_directory;   // QVSETUP.HLP, door/ with the caller's files

  // The directories of the running program's installation.
  static InstallSources OfRunningProgram();
};

// The per-node directory names of a new configuration, below the door
// directory; "%N" stands for the node number.
inline constexpr char kWorkDirectoryName[] = "WORK%N";
inline constexpr char kDownloadDirectoryName[] = "DOWN%N";
inline constexpr char kUploadDirectoryName[] = "UP%N";
// The node whose directories the installation makes; the door makes any
// other node's when it starts there.
inline constexpr int kFirstNode = 1;

struct DoorDirectoryResult {
  bool directories_made = false;  // all three exist now
  // False when the protocol module is neither there already nor could be
  // linked to (or copied from) the installed one.
  bool protocol_module = false;
  std::vector<std::string> copied;  // the shared files copied, by name
};

// The name with "%N" replaced by the node number.
std::string NodeDirectoryName(const char* name, int node);

// Readies the current directory for `edition` (editions that do not
// prepare their door directory get nothing). The protocol module file
// becomes a symbolic link to the installed module (a copy where links
// cannot be made); an empty file of that name, a placeholder, is replaced.
// Shared files are copied only where the door directory has no file of
// that name (case-blind); missing shared files are no error.
DoorDirectoryResult PrepareDoorDirectory(const SetupEdition& edition, const InstallSources& sources);

}  // namespace setup
