// The work directory as the place a caller's archive is unpacked into: it
// must be empty and the door's alone before the archiver runs, since the
// archive may hold symbolic links, directories and names of any kind.
#pragma once

#include <string>

namespace door {

// Empties `directory` for an unpack: its files go (logged), and so do the
// links an earlier archive left. Refuses (false, logged, nothing deleted)
// a directory that holds a subdirectory or anything but files and links,
// which is not the door's own work directory; false too when something
// cannot be removed. The directory is made private to the door's user.
bool PrepareUnpackDirectory(std::string& directory);

// Removes what an unpack left that is neither a plain file nor needed
// later: symbolic links and directories (with everything in them, never
// following a link). Only for a directory that PrepareUnpackDirectory
// emptied before the unpack.
void RemoveUnpackedLeftovers(const std::string& directory);

}  // namespace door
