// The work directory as the place a caller's archive is unpacked into: it
// must be empty and the door's alone before the archiver runs, since the
// archive may hold symbolic links, directories and names of any kind.
#pragma once

#include <cstdint>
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

// Bytes that the files below `directory` take, links not followed: of each
// file the larger of its length and its blocks on disk, so that neither a
// sparse file nor a dense one passes unseen.
std::uint64_t UnpackedBytes(const std::string& directory);

// Free space kept back from an unpack for the message bases and the logs.
inline constexpr std::uint64_t kUnpackSpaceReserve = 8ull << 20;

// What an unpack into `directory` may use: at most `limit_bytes`, and no
// more than leaves kUnpackSpaceReserve free on its file system.
class UnpackBudget {
 public:
  enum class Breach { kNone, kLimit, kDiskSpace };

  UnpackBudget(std::string directory, std::uint64_t limit_bytes);
  // Measures the directory: true while the unpack is within both bounds;
  // the first breach is kept.
  bool Check();
  Breach breach() const { return breach_; }
  std::uint64_t limit_bytes() const { return limit_; }
  // What the last Check measured.
  std::uint64_t measured_bytes() const { return measured_; }

 private:
  std::string directory_;
  std::uint64_t limit_;
  std::uint64_t measured_ = 0;
  Breach breach_ = Breach::kNone;
};

}  // namespace door
