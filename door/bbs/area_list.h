// The caller's list of message areas, built once at start-up in the order
// of the BBS's area index: which areas the caller may select, which are
// selected (stored selections, new-caller defaults, forced areas) and which
// are withheld (no access, left out by an override, blocked by the sysop).
// A current node picks the area that LoadCurrentArea reads in full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/maximus/access_dat.h"
#include "common/records/door_user.h"
#include "door/bbs/access_control.h"
#include "door/bbs/area_node.h"
#include "door/bbs/area_record.h"
#include "door/state/startup_failure.h"
#include "platform/fs/dos_fs.h"

namespace door {

// Where the areas come from. The files stay the caller's; the list keeps
// pointers to them for LoadCurrentArea.
struct AreaListSources {
  std::string area_base{};        // message-area base of MAX.PRM; ".IDX" is added
  dosfs::File* index = nullptr;   // the area index, kept open for the session
  dosfs::File* data = nullptr;    // the area data file, likewise
  OverrideLookup overrides{};     // empty: no override files
};

// The caller as the list sees them.
struct AreaListCaller {
  int level = 0;             // privilege level of the BBS record
  std::string bbs_name{};      // matched by the areas' access files
  bool new_caller = false;   // default areas are selected for a new caller
  // The stored selections of the door record, up to its end mark.
  std::span<const records::AreaSelection> selections{};
  AcsCaller acs{};           // keys, door name and alias, classes
};

inline constexpr char kNoMemoryForAreas[] =
    "Not enough memory available to build list of message areas!\r\n";

class AreaList {
 public:
  // Builds the list from the area index named by `sources.area_base`;
  // "Unable to open '<name>'; aborting." when the index cannot be opened.
  // Records that cannot be read are skipped.
  StartupResult Build(const AreaListSources& sources, const AreaListCaller& caller);

  // Links a node at the tail.
  void Append(AreaNode node) { nodes_.push_back(std::move(node)); }

  // Renames or numbers the areas and makes their short ids (area_ids.h).
  void AssignAreaIds();

  // Reads the current node's area into `record` through the kept index and
  // data files; false when there is no current node or the area cannot be
  // read.
  bool LoadCurrentArea(AreaRecord& record) const;

  // For a new caller: shows each default area (name, then description; up
  // to 512) and stores it as the next of `selections`, from the first, with
  // a plain flag byte. Ends with an empty line.
  void ShowDefaultAreas(std::vector<records::AreaSelection>& selections);

  std::vector<AreaNode>& nodes() { return nodes_; }
  const std::vector<AreaNode>& nodes() const { return nodes_; }
  // The index of the current node; nodes().size() when none.
  std::size_t current() const { return current_; }
  void SetCurrent(std::size_t index) { current_ = index; }
  // The longest area name seen while building (the scan table's name column).
  std::size_t longest_name_length() const { return longest_name_; }
  // Some listed area is a default area for new callers.
  bool default_area_exists() const { return default_area_exists_; }

 private:
  std::vector<AreaNode> nodes_;
  std::size_t current_ = 0;
  std::size_t longest_name_ = 0;
  bool default_area_exists_ = false;
  AreaListSources sources_;
};

// The session's one list and its current area record.
AreaList& Areas();
AreaRecord& CurrentArea();

// Loads the session list's current area into CurrentArea().
bool LoadCurrentArea();

}  // namespace door
