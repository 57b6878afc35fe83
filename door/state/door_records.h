// The door's own records for the session: the configuration as loaded (with
// the command line's overrides) and the caller's record in the user file.
// One instance per process, below every door library that reads them; the
// session's start-up fills it (door/session/door_records.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/records/door_config.h"
#include "common/records/door_user.h"

namespace door {

struct DoorRecords {
  // The configuration; its path fields carry the command line's overrides,
  // trailing backslashes and expanded tokens, kept whole in memory.
  records::DoorConfig config;
  records::DoorUser user;
  std::int64_t user_offset = 0;  // the record's byte offset in QVMAIL.USR
  std::size_t archiver_index = 0;
};

// The process's records, owned here and used by the main thread only.
DoorRecords& Records();

}  // namespace door
