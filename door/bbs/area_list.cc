/*
 * Builds the list of message areas open to one caller and reads back the full record of the
 * current one. Build walks the area index, reads each record, works out its access level and lets
 * ListArea apply the listing rules before a node is appended. A node keeps only an offset into the
 * index, so LoadCurrentArea goes through the index and data files again; both must stay open as
 * long as the list is used. AssignAreaIds compares names across the whole list and therefore
 * belongs after Build.
 */
#include "door/bbs/area_list.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>

#include "common/maximus/access_file.h"
#include "common/maximus/area_files.h"
#include "common/maximus/area_index.h"
#include "common/support/crc32.h"
#include "common/support/text_helpers.h"
#include "door/bbs/area_ids.h"
#include "door/console/caller_console.h"

namespace door {

namespace {

constexpr int kDefaultNameColor = 13;
constexpr int kDefaultDescriptionColor = 11;
constexpr int kNoMemoryColor = 12;

using records::AreaSelection;

// The caller's stored entries up to the end mark.
std::span<const AreaSelection> LiveSelections(std::span<const AreaSelection> all) {
  // The scan ends at the span's end, at the count limit or at the end mark, whichever comes first;
  // a mark in the first slot gives an empty list.
  std::size_t n = 0;
  while (n < all.size() && n < records::kAreaSelectionCount && all[n].tag_crc != records::kSelectionEndMark) {
    ++n;
  }
  return all.first(n);
}

bool HasEntry(std::span<const AreaSelection> live, std::uint32_t crc, std::uint8_t flag) {
  for (const AreaSelection& s : live) {
    if (s.tag_crc == crc && (s.flags & flag) != 0) return true;
  }
  return false;
}

// The level the area's access strings are tested with.
int AreaLevel(const AreaRecord& area, const AreaListCaller& caller) {
  if (area.access_file.empty()) return caller.level;
  // An empty table stands in for a null class pointer, which could not be dereferenced for the
  // call.
  static const maximus::ClassTable kNoClasses;
  return maximus::ReadAccessFile(area.access_file, caller.bbs_name, caller.level,
                                 caller.acs.classes != nullptr ? *caller.acs.classes : kNoClasses);
}

// What the list makes of one area: listed or not, and with which node
// flags and selection, in the order the rules apply.
struct Listing {
  bool listed = false;
  bool selected = false;
  std::uint8_t flags = 0;
};

// Works in two stages: first whether the area is listed at all, then its flags and selection.
// Assigning an empty Listing in the first stage also wipes a selection and flags already given, so
// a withheld area keeps nothing.
Listing ListArea(const AreaRecord& area, int level, const std::optional<records::AreaOverride>& override,
                 const AreaListCaller& caller, bool& default_area_exists) {
  const std::span<const AreaSelection> live = LiveSelections(caller.selections);
  const std::uint32_t crc = support::Crc32String(area.tag);
  Listing l;
  if (!area.tag.empty() && !area.name.empty() && !maximus::IsDivisionRecord(area.attributes) &&
      EvalAcs(area.read_acs, level, caller.acs)) {
    l.listed = true;
  } else if (!area.tag.empty() && HasEntry(live, crc, records::kSelectionForced)) {
    // A stored forced entry lists an area even when the read test refused it; only the tag must
    // not be empty.
    l = {true, true, kNodeStoredForced};
  }
  if (override && (override->flags & records::kOverrideLeftOut) != 0) l = {};
  // The sysop's block beats every other rule, an override's force included.
  if (HasEntry(live, crc, records::kSelectionBlocked)) l = {};
  if (!l.listed) return l;

  if (override) {
    if ((override->flags & records::kOverrideDefaultArea) != 0) {
      l.flags |= kNodeDefault;
      // Reached only for listed areas, so a default area that is withheld from this caller does
      // not count as existing.
      default_area_exists = true;
      if (caller.new_caller) l.selected = true;
    }
    if ((override->flags & records::kOverrideForced) != 0) {
      l.flags |= kNodeForced;
      l.selected = true;
    }
  }
  // Every entry for the tag counts, and the flags of duplicates add up. An entry without flags
  // still selects the area.
  for (const AreaSelection& s : live) {
    if (s.tag_crc != crc) continue;
    l.selected = true;
    if ((s.flags & records::kSelectionForced) != 0) l.flags |= kNodeStoredForced;
    if ((s.flags & records::kSelectionPersonal) != 0) l.flags |= kNodePersonal;
    if ((s.flags & records::kSelectionPersonalAndAll) != 0) l.flags |= kNodePersonalAndAll;
  }
  return l;
}

}  // namespace

StartupResult AreaList::Build(const AreaListSources& sources, const AreaListCaller& caller) {
  const std::string index_name = sources.area_base + ".IDX";
  // A file object of its own, so that this sequential read is separate from `sources.index`, which
  // LoadCurrentArea uses later. It is opened before the list is cleared, and a failed open leaves
  // the old list untouched.
  dosfs::File index = dosfs::File::Open(index_name, dosfs::kRead);
  if (!index.IsOpen()) return UnableToOpen(index_name);
  *this = AreaList{};
  sources_ = sources;
  if (sources.data == nullptr) return std::nullopt;  // no data file: no area can be read

  maximus::AreaIndexEntry entry;
  while (maximus::ReadNextAreaIndexEntry(index, entry)) {
    AreaRecord area;
    std::optional<records::AreaOverride> override;
    if (!ReadAreaRecord(area, *sources.data, entry.data_offset, sources.overrides, &override)) continue;
    area.name = support::UpperCased(area.name);

    const int level = AreaLevel(area, caller);
    const Listing l = ListArea(area, level, override, caller, default_area_exists_);
    if (!l.listed) continue;
    // Measured before the name is cut. A 12-character name makes this 12 although the node keeps
    // 9, and that excess is what tells AssignAreaIds to replace all names with numbers.
    longest_name_ = std::max(longest_name_, area.name.size());
    try {
      Append({.name = area.name.substr(0, kNodeNameMax),
              .index_offset = entry.index_offset,
              .selected = l.selected,
              .flags = l.flags,
              .level = level});
    } catch (const std::bad_alloc&) {
      return StartupFailure{.texts = {{kNoMemoryColor, kNoMemoryForAreas}}, .log_text = ""};
    }
  }
  // An index equal to the size means no current node, so LoadCurrentArea returns false until one
  // is set.
  current_ = nodes_.size();
  return std::nullopt;
}

void AreaList::AssignAreaIds() { door::AssignAreaIds(nodes_, longest_name_); }

bool AreaList::LoadCurrentArea(AreaRecord& record) const {
  // Cleared before the checks, so that a failed load never leaves the previous area in `record`.
  record = AreaRecord{};
  if (current_ >= nodes_.size() || sources_.index == nullptr || sources_.data == nullptr) return false;
  maximus::AreaIndexEntry entry;
  if (!maximus::ReadAreaIndexEntry(*sources_.index, nodes_[current_].index_offset, entry)) return false;
  return ReadAreaRecord(record, *sources_.data, entry.data_offset, sources_.overrides);
}

void AreaList::ShowDefaultAreas(std::vector<AreaSelection>& selections) {
  std::size_t shown = 0;
  for (std::size_t i = 0; i < nodes_.size() && shown < records::kAreaSelectionCount; ++i) {
    if ((nodes_[i].flags & kNodeDefault) == 0) continue;
    // LoadCurrentArea reads by the current node, so the loop has to move it; afterwards it stays
    // on the last default area tried.
    current_ = i;
    AreaRecord area;
    // An area that can no longer be read is passed over: the CRC of its
    // empty tag is the end mark, which would cut the caller's list short.
    if (!LoadCurrentArea(area) || area.tag.empty()) continue;
    char name[32];
    std::snprintf(name, sizeof name, "%9s   ", nodes_[i].name.c_str());
    SetColor(kDefaultNameColor);
    PrintText(name);
    SetColor(kDefaultDescriptionColor);
    PrintLine(area.description);
    // Existing slots are reused from the first one on, and the vector grows only when they run
    // out.
    if (shown == selections.size()) selections.emplace_back();
    selections[shown].tag_crc = support::Crc32String(area.tag);
    ++shown;
  }
  PrintLine("");
}

AreaList& Areas() {
  static AreaList list;
  return list;
}

AreaRecord& CurrentArea() {
  static AreaRecord record;
  return record;
}

bool LoadCurrentArea() { return Areas().LoadCurrentArea(CurrentArea()); }

}  // namespace door
