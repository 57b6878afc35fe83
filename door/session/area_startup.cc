/*
 * Connects the caller's records to the access evaluator and to the area list, both of which are
 * shared session state. The caller's keys, names and classes go to the evaluator first; the list
 * is then built, given its ids and, for a new caller, shown. BuildAreaList has to succeed before
 * the later steps, which work on the list it made.
 */
#include "door/session/area_startup.h"

#include "door/bbs/access_control.h"
#include "door/bbs/area_list.h"
#include "door/bbs/maximus_data.h"
#include "door/bbs/session_areas.h"
#include "door/session/door_records.h"
#include "door/session/session_files.h"
#include "door/state/session_state.h"

namespace door {

void InstallSessionAccess() {
  const MaximusData& bbs = Maximus();
  const records::DoorUser& user = Records().user;
  // The configuration's strings are tested before the area list exists, so
  // the caller must be known here already.
  SessionAcsCaller() = {.keys = bbs.caller.user.keys,
                        .door_name = user.login_name,
                        .door_alias = user.alias,
                        .classes = &bbs.classes};
  SetAccessEvaluator(EvalSessionAcs);
}

StartupResult BuildAreaList() {
  if (auto failure = BuildSessionAreaList(Records().user, Startup().new_caller, SessionOverrideLookup())) {
    return failure;
  }
  Startup().default_area_exists = Areas().default_area_exists();
  return std::nullopt;
}

void AssignAreaIds() { Areas().AssignAreaIds(); }

void ShowDefaultAreas() { ShowSessionDefaultAreas(Records().user); }

}  // namespace door
