// The sysop's per-area overrides: OVERRIDE.QV, a flat file of 1024-byte
// AreaOverride records, found through OVERRIDE.IDX by the upper-cased area
// tag (value: the record's byte offset). The door only looks records up;
// the setup program's editor appends, rewrites, deletes and undeletes them
// and packs both files when it is done. The Index library must be started
// (5 buffers of 512 bytes) before any of this is used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/records/area_override.h"
#include "indexlib/index_library.h"
#include "platform/fs/dos_fs.h"

namespace overrides {

inline constexpr char kOverrideDataName[] = "OVERRIDE.QV";
inline constexpr char kOverrideIndexName[] = "OVERRIDE.IDX";
// The pack's new files, renamed into place once they are complete.
inline constexpr char kOverridePackName[] = "OVERRIDE.NEW";
inline constexpr char kOverridePackIndexName[] = "OVERRIDE.INX";

// "dir" + name with a separator between them; an empty dir is the current
// directory.
std::string OverridePath(std::string_view dir, std::string_view name);

// What a new override is made from: one message area as the area file
// gives it, and the configuration's default origin line.
struct OverrideArea {
  std::string name;
  std::string tag;
  std::string description;
  std::string origin;
  std::string read_acs;
};

// A new override of an area: no flags, the area number from the area's
// name (upper case, at most 9 characters), the tag in upper case, the
// description, the origin (the default origin when the area has none) and
// the read access string, each cut to its field; no write access string.
records::AreaOverride BlankOverride(const OverrideArea& area, std::string_view default_origin);

// An open pair of override files.
class OverrideFile {
 public:
  OverrideFile() = default;
  ~OverrideFile() { Close(); }
  OverrideFile(const OverrideFile&) = delete;
  OverrideFile& operator=(const OverrideFile&) = delete;

  // The door's open: both files read-only (either may be missing: false,
  // and the door runs without overrides).
  bool OpenForReading(std::string_view dir);
  // The editor's open: the index opened or else created (block 512), the
  // data file opened for reading and writing or else created. `created`
  // tells whether the data file is new.
  bool OpenForEditing(std::string_view dir, bool* created = nullptr);
  bool IsOpen() const { return index_ != nullptr && data_.IsOpen(); }
  void Close();

  // Looks a tag up (case-blind); true with the record and its offset when
  // the index has it and the record could be read.
  bool Lookup(std::string_view tag, records::AreaOverride& out, std::int32_t* offset = nullptr);
  // Reads the record at `offset`; false at the end of the file or on a
  // short read.
  bool ReadAt(std::int32_t offset, records::AreaOverride& out);
  // Appends the record at the end of OVERRIDE.QV and indexes its tag
  // (no duplicates). The offset, or -1 (nothing is appended when the tag
  // is indexed already).
  std::int32_t Append(const records::AreaOverride& record);
  // Writes the record back at its offset.
  bool Rewrite(std::int32_t offset, const records::AreaOverride& record);
  // Flips the deleted mark: a live record's key leaves the index, a
  // deleted one's comes back. The record reaches the file with the next
  // Rewrite. False (and nothing changed) when the index refuses.
  bool ToggleDeleted(std::int32_t offset, records::AreaOverride& record);

 private:
  indexlib::IndexHandle* index_ = nullptr;
  dosfs::File data_;
};

// Packs the override files in `dir` once the editor has closed them: keeps
// one record per area (the last live one of the file), in the order of
// `area_tag_crcs` (the CRC-32 of each area's upper-cased tag, in the
// order of the Maximus area file), and drops deleted records, records
// without tag or description and records of areas that no longer exist.
// Records are matched to areas by their tag, never by the editable area
// number. The new files are built under temporary names and renamed into
// place, so a failed pack leaves the old ones as they were, and a door that
// still holds the old files open keeps reading them. When no record is
// left both files are removed. 1 when packed, 0 when there is no
// OVERRIDE.QV, -1 on failure.
int PackOverrideFile(std::string_view dir, const std::vector<std::uint32_t>& area_tag_crcs);

}  // namespace overrides
