// The session globals and their defaults.
#include "door/state/session_state.h"

#include "platform/os2/clock.h"

namespace door {

namespace {

void IdleSleep() { os2::DosSleep(1); }

}  // namespace

SessionState& Session() {
  static SessionState state;
  return state;
}

StartupFlags& Startup() {
  static StartupFlags flags;
  return flags;
}

void InitSessionState(int screen_rows) {
  SessionState& s = Session();
  // Goes first, since it resets every field; anything set earlier is lost, including the strings
  // InitGlobals builds, so that must be called afterwards.
  s = SessionState{};
  const std::int64_t now = os2::NowSeconds();
  s.session_end.store(now);
  s.last_activity.store(now);
  s.last_status_refresh.store(now);
  s.message_id_serial = now;
  s.screen_rows = screen_rows;
  s.idle_hook = IdleSleep;
}

void InitGlobals() {
  SessionState& s = Session();
  // The suffix is a single space, so the three texts built from it end in "3.20 ".
  s.program_id = std::string(kProgramName) + " v" + kDoorVersion + kDoorVersionSuffix;
  s.short_program_id = std::string(kShortProgramName) + " v" + kDoorVersion + kDoorVersionSuffix;
  s.edition_id = std::string(kEditionName) + " " + kDoorVersion + kDoorVersionSuffix;
  s.bbs_edition = kBbsEditionText;
  // Also drops flags already taken from the command line, so parsing must come later.
  Startup() = StartupFlags{};
}

}  // namespace door
