/*
 * Watches the carrier, the time limit and the caller's activity without threads, by being called
 * from input and output routines. DosGetInputKey() is the main loop: it tries the local keyboard,
 * then the line, and otherwise runs the carrier check, the clock check and the idle hook.
 * CheckClock() may start the inactivity countdown, which itself prints and checks the carrier. Two
 * flags keep these nested calls from re-entering the clock check or taking the key that answers
 * the countdown.
 */
#include "dos/door/polled_supervision.h"

#include <string>

#include "common/support/text_helpers.h"
#include "door/comm/comm_ops.h"
#include "door/comm/input_ring.h"
#include "door/console/caller_console.h"
#include "door/console/local_screen.h"
#include "door/console/status_bar.h"
#include "door/console/sysop_keys.h"
#include "door/log/door_log.h"
#include "door/runner/program_runner.h"
#include "door/state/program_exit.h"
#include "door/state/session_state.h"
#include "platform/os2/clock.h"

namespace door {

namespace {

constexpr int kXon = 17;
constexpr int kXoff = 19;
constexpr std::uint32_t kSecondMs = 1000;

// Stays set once the warning is shown, so a later change of the session's end does not bring it
// back.
bool warning_given = false;
bool in_clock_check = false;      // the clock's own output must not check it again
bool countdown_running = false;   // a key typed now is for the waiting input routine

// Sets a flag for a scope (also when the program ends inside it).
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  // Clears the flag rather than restoring it, so scopes on the same flag must not nest;
  // CheckClock() returns early for that reason.
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

std::int64_t Now() { return os2::NowSeconds(); }

bool Remote() { return Session().remote && Comm().readChar != nullptr; }

bool InputWaiting() {
  if (Local().KeyWaiting()) return true;
  return Remote() && Comm().inputWaiting() != 0;
}

// Reads one local key: true with the character when it is a plain key; an
// extended key runs as a sysop key.
bool TakeLocalKey(int* character) {
  const int code = Local().ReadKey();
  if ((code & 0xFF) != 0) {
    *character = code & 0xFF;
    return true;
  }
  // An extended key has a zero low byte and its scan code in the high one: 3B00h passes 3Bh on. A
  // code of 0 is no key.
  if (code != 0) HandleSysopKey((code >> 8) & 0xFF);
  return false;
}

void RedrawStatusBarKeepingCursor() {
  int row = 1;
  int column = 1;
  // The cursor is put back so that a refresh in the middle of output does not move the caller's
  // text.
  Local().GetCursor(row, column);
  DrawStatusBar();
  Local().SetCursor(row, column);
}

void Idle() {
  CheckCarrier();
  CheckClock();
  CallIdleHook();
}

}  // namespace

void CheckCarrier() {
  SessionState& s = Session();
  if (!s.remote || !s.carrier_watch || Comm().carrierDetect == nullptr) return;
  if (Comm().carrierDetect()) return;
  s.exit_reason.store(kExitCarrierLost);
  // Goes to the local screen only, as there is no line left to send it on.
  ShowLocal(12, "\r\n\nLOST CARRIER");
  LogLine("LOST CARRIER", '!');
  EndProgram(1);
}

void CheckClock() {
  if (in_clock_check) return;
  const FlagScope scope(in_clock_check);
  SessionState& s = Session();
  const std::int64_t now = Now();
  if (now > s.session_end.load()) {
    SetColor(12);
    PrintText("\r\n\nYour daily time limit has expired.\r\n");
    LogLine("TIME LIMIT EXPIRED", '!');
    s.exit_reason.store(kExitTimeLimit);
    EndProgram(1);
  }
  if (now > s.last_status_refresh.load() + kPolledStatusRefreshSeconds) {
    s.last_status_refresh.store(now);
    RedrawStatusBarKeepingCursor();
  }
  if (now > s.last_activity.load() + kPolledInactivitySeconds) InactivityCountdown();
  // With the session ending at second 1000, the warning comes from second 821 on, and the limit
  // itself strikes at 1001.
  if (now > s.session_end.load() - kPolledWarningSeconds && !warning_given) {
    warning_given = true;
    SetColor(12);
    PrintLine("\r\nYou only have 3 minutes remaining!\r\n");
  }
  // Whole minutes, rounded down: 179 seconds left give 2.
  s.minutes_left.store(static_cast<int>((s.session_end.load() - now) / 60));
}

void InactivityCountdown() {
  SessionState& s = Session();
  const FlagScope scope(countdown_running);
  PrintText("\r\n\n");
  SetColor(11);
  PrintText("Please respond!  ");
  SetColor(9);
  PrintText("Press [ENTER] to continue  ");
  SetColor(11);
  // Drops what the caller typed before the prompt, so that only an answer to it stops the
  // countdown.
  if (Remote()) Comm().purgeInput();
  for (int n = kCountdownSteps; n > 0; --n) {
    CheckCarrier();
    if (InputWaiting()) {
      // The key is left unread for the waiting input routine; renewing the activity time keeps the
      // countdown from starting again at once.
      s.last_activity.store(Now());
      return;
    }
    PrintText(std::to_string(n));
    os2::DosSleep(kSecondMs);
    if (InputWaiting()) {
      s.last_activity.store(Now());
      return;
    }
    // Wipes the number just printed, one digit below 10 and two from 10 to 20.
    PrintText(n < 10 ? "\b \b" : "\b \b\b \b");
  }
  s.last_activity.store(Now());
  PrintText("\r\n\nPlease come back when you wake up!\r\n");
  LogLine("INPUT TIMEOUT.", '!');
  os2::DosSleep(kSecondMs);
  s.exit_reason.store(kExitInactivity);
  EndProgram(0);
}

int DosGetInputKey() {
  SessionState& s = Session();
  s.last_activity.store(Now());
  int key = 0;
  for (;;) {
    if (Local().KeyWaiting()) {
      if (TakeLocalKey(&key)) break;
      // Looks at the keyboard again, so all waiting local keys are handled before the line is
      // read.
      continue;
    }
    if (Remote()) {
      const std::optional<std::uint8_t> byte = CallerKeyOfByte(static_cast<std::uint8_t>(Comm().readChar()));
      // The line read gives 0 when nothing has come, so this case falls through to the idle step.
      if (byte && *byte != 0) {
        if (*byte == kXon || *byte == kXoff) continue;
        key = *byte;
        break;
      }
    }
    Idle();
  }
  s.last_activity.store(Now());
  // The mask keeps characters above 7Fh positive where char is signed: 84h stays 132 instead of
  // becoming -124.
  return support::ToUpperAscii(static_cast<char>(key)) & 0xFF;
}

int PollKeyPolled() {
  if (Local().KeyWaiting()) return Local().ReadKey();
  // Goes on past XON, XOFF and zero bytes until a real key turns up or the line is empty.
  while (Remote() && Comm().inputWaiting() != 0) {
    const std::optional<std::uint8_t> byte = CallerKeyOfByte(static_cast<std::uint8_t>(Comm().readChar()));
    if (byte && *byte != 0 && *byte != kXon && *byte != kXoff) return support::ToUpperAscii(static_cast<char>(*byte)) & 0xFF;
  }
  return -1;
}

bool TakeWaitingKeyPolled() {
  if (Local().KeyWaiting()) return Local().ReadKey() != 0;
  while (Remote() && Comm().inputWaiting() != 0) {
    const int byte = Comm().readChar();
    if (byte != 0 && byte != kXon && byte != kXoff) return true;
  }
  return false;
}

void PollLocalKeys() {
  // During the countdown the key must stay in the keyboard, since a waiting key is what ends it.
  if (countdown_running || !Local().KeyWaiting()) return;
  int ignored = 0;
  TakeLocalKey(&ignored);
}

void ResetPolledSupervisionForTests() {
  // The other two flags are cleared by their own scopes.
  warning_given = false;
}

}  // namespace door
