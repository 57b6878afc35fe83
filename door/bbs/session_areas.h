// The session's area list and access tests over the records loaded at
// start-up: the BBS's data (Maximus()), the caller's door record and the
// open override files.
#pragma once

#include <string>

#include "common/records/door_user.h"
#include "door/bbs/area_record.h"
#include "door/state/startup_failure.h"

namespace door {

// Fills SessionAcsCaller() from the caller's BBS record, the door record's
// names and the classes of ACCESS.DAT, then builds Areas() from the area
// files kept open by the Maximus loader (Areas().AssignAreaIds() numbers
// it next). Fails only when the area index cannot be opened.
StartupResult BuildSessionAreaList(const records::DoorUser& user, bool new_caller, OverrideLookup overrides);

// Shows the session list's default areas and stores them in `user`.
void ShowSessionDefaultAreas(records::DoorUser& user);

// EvalAcs for the session's caller, in the form the configuration's access
// checks take.
bool EvalSessionAcs(const std::string& acs, int level);

}  // namespace door
