/*
 * Produces the area record the door works with: the BBS's own record at a given offset, with the
 * sysop's override laid over it. ReadAreaRecord copies the fields and then asks the lookup for the
 * tag; a hit goes through ApplyOverride. An empty lookup, as LookupIn returns for files that are
 * not open, skips that step.
 */
#include "door/bbs/area_record.h"

#include "common/maximus/area_files.h"

namespace door {

namespace {

// Texts are replaced without a look at their content, so an empty one in the override blanks the
// area's own.
void ApplyOverride(const records::AreaOverride& o, AreaRecord& record) {
  record.name = o.area_number.substr(0, maximus::kAreaNameMax);
  // The override's description field is longer than the area's.
  record.description = o.description.substr(0, maximus::kAreaDescriptionMax);
  record.origin = o.origin.substr(0, maximus::kAreaOriginMax);
  record.read_acs = o.read_acs.substr(0, maximus::kAreaAcsMax);
  record.write_acs = o.write_acs.substr(0, kAreaWriteAcsMax);
  record.override_flags = o.flags & records::kOverrideCarriedFlag;
}

}  // namespace

// The returned function holds a reference to `file`, which must outlive it.
OverrideLookup LookupIn(overrides::OverrideFile& file) {
  if (!file.IsOpen()) return {};
  return [&file](std::string_view tag) -> std::optional<records::AreaOverride> {
    records::AreaOverride found;
    if (!file.Lookup(tag, found)) return std::nullopt;
    return found;
  };
}

bool ReadAreaRecord(AreaRecord& record, dosfs::File& data, std::int64_t offset,
                    const OverrideLookup& overrides, std::optional<records::AreaOverride>* applied) {
  // Both outputs are cleared first, so a caller that reuses them in a loop never sees the previous
  // area's override.
  record = AreaRecord{};
  if (applied != nullptr) applied->reset();
  maximus::MaxAreaRecord bbs;
  if (!maximus::ReadMaxAreaRecord(data, offset, bbs)) return false;
  record.name = bbs.name;
  record.read_acs = bbs.read_acs;
  record.path = bbs.path;
  record.tag = bbs.tag;
  record.description = bbs.description;
  record.origin = bbs.origin;
  record.access_file = bbs.access_file;
  record.address = bbs.address;
  record.attributes = bbs.attributes;
  record.base_type = bbs.base_type;

  if (maximus::IsDivisionRecord(record.attributes) || !overrides) return true;
  std::optional<records::AreaOverride> found = overrides(record.tag);
  if (!found) return true;
  ApplyOverride(*found, record);
  if (applied != nullptr) *applied = std::move(found);
  return true;
}

}  // namespace door
