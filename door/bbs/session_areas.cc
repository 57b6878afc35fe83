/*
 * Gathers the loaded BBS data and the caller's door record into the forms the area list and the
 * access tests take. Maximus() must be loaded before the build, since the sources point at its
 * files and class table.
 */
#include "door/bbs/session_areas.h"

#include "door/bbs/access_control.h"
#include "door/bbs/area_list.h"
#include "door/bbs/maximus_data.h"

namespace door {

StartupResult BuildSessionAreaList(const records::DoorUser& user, bool new_caller, OverrideLookup overrides) {
  MaximusData& bbs = Maximus();
  const maximus::BbsUser& caller = bbs.caller.user;
  // Set before `list_caller` below takes it as `acs`; `classes` points into Maximus(), so that
  // data must outlast its use.
  SessionAcsCaller() = {.keys = caller.keys,
                        .door_name = user.login_name,
                        .door_alias = user.alias,
                        .classes = &bbs.classes};
  const AreaListSources sources{.area_base = bbs.prm.message_area_base,
                                .index = &bbs.area_index,
                                .data = &bbs.area_data,
                                .overrides = std::move(overrides)};
  // Privilege and name come from the BBS record, the selections from the door record.
  const AreaListCaller list_caller{.level = caller.privilege,
                                   .bbs_name = caller.name,
                                   .new_caller = new_caller,
                                   .selections = user.selections,
                                   .acs = SessionAcsCaller()};
  return Areas().Build(sources, list_caller);
}

void ShowSessionDefaultAreas(records::DoorUser& user) { Areas().ShowDefaultAreas(user.selections); }

bool EvalSessionAcs(const std::string& acs, int level) { return EvalAcs(acs, level); }

}  // namespace door
