// The countdown logoff.
#include "door/console/auto_logoff.h"

#include <string>

#include "door/comm/comm_ops.h"
#include "door/console/caller_console.h"
#include "door/log/door_log.h"
#include "door/state/program_exit.h"
#include "door/state/session_state.h"
#include "platform/os2/clock.h"

namespace door {

namespace {

// Shows a countdown on both screens and, unless a key stops it, thanks the caller and clears
// keep_dtr before any EndProgram, so that the exit sees the line as one to drop. An abort leaves
// keep_dtr untouched.
constexpr int kCountdownFrom = 10;
constexpr std::uint32_t kSecondMs = 1000;

// True when a key stopped the countdown.
bool CountDown() {
  for (int n = kCountdownFrom; n >= 1; --n) {
    // Tested before each number, so a key takes effect when the second under way is over.
    if (TakeWaitingKey()) return true;
    PrintText(std::to_string(n));
    os2::DosSleep(kSecondMs);
    // Each "\b \b" wipes one column; 10 fills two, so it needs the pair.
    PrintText(n >= 10 ? "\b \b\b \b" : "\b \b");
  }
  return false;
}

}  // namespace

void AutoLogoff(bool end_program) {
  SessionState& s = Session();
  LogLine("Auto-Logoff requested... ", '=');
  SetColor(11);
  PrintText("\r\n\nAuto-Logoff requested... ");
  SetColor(9);
  PrintText("Press [ENTER] to abort logoff  ");
  SetColor(11);
  // Without this, keys the caller typed ahead would abort the countdown at once.
  if (s.remote && Comm().purgeInput != nullptr) Comm().purgeInput();
  const bool aborted = CountDown();
  s.last_activity.store(os2::NowSeconds());
  if (aborted) {
    LogLine("Auto-Logoff Aborted.", '=');
    return;
  }
  SetColor(11);
  PrintText("\r\nThank you for using The Quorvane Mail Door, ");
  PrintText(s.caller_name);
  PrintLine(".");
  PrintLine("Please call again soon!");
  s.keep_dtr.store(0);
  os2::DosSleep(kSecondMs);
  if (end_program) EndProgram(0);
}

}  // namespace door
