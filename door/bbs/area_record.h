// The door's one current message area: the BBS's area record with the
// sysop's override for the area applied. Loaded on demand; every field is
// cleared before each load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/overrides/override_file.h"
#include "common/records/area_override.h"
#include "common/support/fido_address.h"
#include "platform/fs/dos_fs.h"

namespace door {

// The write access string comes only from an override and has its field.
inline constexpr std::size_t kAreaWriteAcsMax = 40;

// Finds the override of an upper-cased tag; none when the area has none.
// An empty lookup stands for "no override files".
using OverrideLookup = std::function<std::optional<records::AreaOverride>(std::string_view tag)>;

// The lookup over the session's open override files; empty when they are
// not open.
OverrideLookup LookupIn(overrides::OverrideFile& file);

struct AreaRecord {
  std::string name{};  // the override's area number when there is one
  std::string read_acs{};
  std::string write_acs{};  // empty unless an override supplies it
  std::string path{};
  std::string tag{};  // upper-cased
  std::string description{};
  std::string origin{};
  std::string access_file{};  // empty: none
  support::FidoAddress address{};
  std::uint16_t attributes = 0;
  std::uint16_t base_type = 0;  // 1: *.MSG directory, else Squish
  std::int32_t override_flags = 0;  // the override's kOverrideCarriedFlag, or 0
};

// Reads the BBS's area record at `offset` of the area data file into
// `record` and applies the area's override (none for a division record).
// Strings are cut to their fields, override texts included. False when the
// record cannot be read whole; `record` is then cleared. `applied`, when
// given, receives the override that was applied.
bool ReadAreaRecord(AreaRecord& record, dosfs::File& data, std::int64_t offset,
                    const OverrideLookup& overrides,
                    std::optional<records::AreaOverride>* applied = nullptr);

}  // namespace door
