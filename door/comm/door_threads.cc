// The carrier and input threads.
#include "door/comm/door_threads.h"

#include <signal.h>

#include <atomic>

#include "common/support/text_helpers.h"
#include "door/comm/input_ring.h"
#include "door/comm/os2_comm.h"
#include "door/comm/worker_gate.h"
#include "door/log/door_log.h"
#include "door/state/session_state.h"
#include "platform/os2/clock.h"
#include "platform/os2/com_handle.h"
#include "platform/os2/thread.h"

namespace door {

namespace {

constexpr std::uint32_t kWorkerStack = 4096;
constexpr std::uint32_t kCarrierRoundMs = 5;
constexpr std::uint32_t kIdleInputMs = 2;
constexpr std::uint32_t kReadPiece = 80;

std::atomic<bool> warning_given{false};
std::atomic<bool> termination_requested{false};
os2::Tid carrier_tid = 0;
os2::Tid input_tid = 0;

// Only sets a flag, as little else may be done inside a signal handler; the carrier thread acts on
// it in its next round.
void OnTermination(int) { termination_requested.store(true); }

// Polls without waiting. Any result but a time-out counts as posted, so a wait that fails, as on a
// closed semaphore, also ends the worker.
bool ExitPosted() {
  return os2::DosWaitEventSem(Semaphores().exit, os2::kSemImmediateReturn) != os2::kErrorTimeout;
}

// Skips a hook nobody filled; calling an empty std::function would throw.
template <typename F, typename... Args>
void Call(const F& hook, Args... args) {
  if (hook) hook(args...);
}

// The log line and the notice come before the signal, because the main thread may end the session
// as soon as the semaphore is posted. The calling thread must return right afterwards, having
// reported itself ended.
void EndFromCarrierThread(const char* text, int reason, bool tell_caller) {
  LogLine(text, '!');
  if (tell_caller) {
    Call(Hooks().announce_end, text);
  } else {
    Call(Hooks().announce_local, text);
  }
  SignalSessionEnd(reason);
  WorkerEnded();
}

// A local caller's line is the terminal: a hang-up or an input that ended
// loses it.
bool LocalTerminalGone() {
  return os2::HangupSignalled() || (Hooks().local_terminal_gone && Hooks().local_terminal_gone());
}

void CarrierThread() {
  SessionState& s = Session();
  for (;;) {
    if (!WorkerWaitForComm()) return;
    if (ExitPosted()) {
      WorkerEnded();
      return;
    }
    // Tested before the carrier, so a termination request that coincides with a lost line is
    // logged as the system's end.
    if (termination_requested.load()) {
      EndFromCarrierThread(kEndedBySystemText, kExitEndedBySystem, true);
      return;
    }
    // A remote session asks the line for its carrier, a local one its terminal. The caller is not
    // told, since there is no line left to write to.
    if (s.remote ? !Os2CarrierDetect() : LocalTerminalGone()) {
      EndFromCarrierThread(kLostCarrierText, kExitCarrierLost, false);
      return;
    }
    const std::int64_t now = os2::NowSeconds();
    // Before the limits: a round that comes late (a busy machine, workers
    // parked across the window) still owes the caller the warning.
    if (ThreeMinuteWarningDue(now, s.session_end.load())) Call(Hooks().warn_three_minutes);
    switch (CheckSessionLimits(now, s.last_activity.load(), s.session_end.load())) {
      case SessionLimit::kInactivity:
        EndFromCarrierThread(kInactivityText, kExitInactivity, true);
        return;
      case SessionLimit::kTimeLimit:
        EndFromCarrierThread(kTimeLimitText, kExitTimeLimit, true);
        return;
      case SessionLimit::kNone:
        break;
    }
    // With the last refresh at 100, the next comes at 111. The time is stored first, so the
    // interval runs from the start of the drawing.
    if (s.last_status_refresh.load() + kStatusRefreshSeconds < now) {
      s.last_status_refresh.store(now);
      Call(Hooks().draw_status_bar);
    }
    WorkerPause(kCarrierRoundMs);
  }
}

// Splits the key word: 0x1E61 has character 0x61 and is queued as 'A'; 0x2E00 has character 0 and
// scan 0x2E, so it is queued as the pair 0, 0x2E. Other extended keys run here at once and never
// enter the ring.
void TakeLocalKey() {
  const int key = Hooks().read_local_key ? Hooks().read_local_key() : 0;
  const int character = key & 0xFF;
  const int scan = (key >> 8) & 0xFF;
  if (character != 0) {
    PutRingByte(static_cast<std::uint8_t>(support::ToUpperAscii(static_cast<char>(character))));
  } else if (scan == kScanAltC || scan == kScanAltD || scan == kScanEnd || scan == kScanDelete) {
    PutRingByte(0);
    PutRingByte(static_cast<std::uint8_t>(scan));
  } else if (scan != 0) {
    Call(Hooks().handle_sysop_key, scan);
  }
}

void InputThread() {
  ClearInputRing();
  const CommSemaphores& sem = Semaphores();
  // Mirrors the input semaphore, which is created unposted: true while it is reset, false once
  // this thread has posted it.
  bool input_reset = true;
  for (;;) {
    const std::uint32_t held = Ring().count.load();
    // Posts once when the ring gains bytes and resets once it is empty. As this thread is the only
    // producer, nothing can be added between the count and the reset.
    if (input_reset && held > 0) {
      os2::DosPostEventSem(sem.input);
      input_reset = false;
    } else if (!input_reset && held == 0) {
      const os2::ApiRet rc = os2::DosResetEventSem(sem.input, nullptr);
      // Any other result leaves the flag false, so the reset is tried again next round.
      input_reset = rc == os2::kNoError || rc == os2::kErrorAlreadyReset;
    }
    if (!WorkerWaitForComm()) return;
    // Parks here while the chat semaphore is reset. The exit test follows the wait because the end
    // may have been posted meanwhile.
    if (os2::DosWaitEventSem(sem.chat, os2::kSemIndefiniteWait) != os2::kNoError || ExitPosted()) {
      // Wakes a main thread waiting for a key that will no longer come; if the flag is false, the
      // semaphore is posted already.
      if (input_reset) os2::DosPostEventSem(sem.input);
      WorkerEnded();
      return;
    }
    const bool local = Hooks().local_key_waiting && Hooks().local_key_waiting();
    const bool remote = !local && Session().remote && Os2InputWaiting() > 0;
    if (!local && !remote) {
      WorkerPause(kIdleInputMs);
      continue;
    }
    // Leaves room for two bytes, as an extended key needs: at 2046 held the pair still fits, at
    // 2047 the key waits unread.
    if (Ring().count.load() >= kInputRingSize - 1) {
      WorkerPause(kIdleInputMs);
      continue;
    }
    if (local) {
      TakeLocalKey();
      continue;
    }
    if (ExitPosted()) continue;  // ends at the top of the next round
    std::uint8_t piece[kReadPiece];
    std::uint32_t actual = 0;
    if (os2::DosRead(Session().comm_handle, piece, kReadPiece, &actual) == os2::kNoError && actual > 0) {
      QueueRemoteInput(piece, actual);
    }
  }
}

}  // namespace

// With the last activity at 1000, 1240 is still allowed and 1241 is inactivity. The session end
// itself is likewise still within the limit.
SessionLimit CheckSessionLimits(std::int64_t now, std::int64_t last_activity, std::int64_t session_end) {
  if (last_activity + kInactivitySeconds < now) return SessionLimit::kInactivity;
  if (now > session_end) return SessionLimit::kTimeLimit;
  return SessionLimit::kNone;
}

bool ThreeMinuteWarningDue(std::int64_t now, std::int64_t session_end) {
  if (warning_given.load() || session_end - kWarningSeconds >= now) return false;
  // The exchange lets just one call return true, even if two pass the test above together. For an
  // end at 10000 the first due second is 9821.
  return !warning_given.exchange(true);
}

void SignalSessionEnd(int exit_reason) {
  // Stored before the post, so that whoever the semaphore wakes finds the reason set.
  Session().exit_reason.store(exit_reason);
  os2::DosPostEventSem(Semaphores().exit);
}

bool StartWorkerThreads(const char** failure) {
  // Counted before the thread exists, so its own WorkerEnded() cannot come first; a failed
  // creation takes the count back.
  WorkerStarting();
  if (os2::DosCreateThread(&carrier_tid, CarrierThread, kWorkerStack) != os2::kNoError) {
    WorkerEnded();
    *failure = "Could not create carrier thread.  Aborting.\r\n";
    return false;
  }
  WorkerStarting();
  if (os2::DosCreateThread(&input_tid, InputThread, kWorkerStack) != os2::kNoError) {
    WorkerEnded();
    *failure = "Could not create input thread.  Aborting.\r\n";
    // The carrier thread stops once its semaphores are closed.
    return false;
  }
  return true;
}

void WatchTerminationSignal() {
  struct sigaction action {};
  action.sa_handler = OnTermination;
  // Lets system calls that the signal interrupts resume where possible instead of failing.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
}

void ResetWorkerStateForTests() {
  warning_given.store(false);
  termination_requested.store(false);
}

void WaitWorkerThreadsForTests() {
  for (os2::Tid* tid : {&carrier_tid, &input_tid}) {
    if (*tid != 0) os2::DosWaitThread(*tid);
    *tid = 0;
  }
}

}  // namespace door
