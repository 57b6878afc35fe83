// What makes the door its DOS edition: the names, the FOSSIL line behind
// the dispatchers (fossil_comm.cc), the polled supervision as the console's
// exit test and the polling key wait as its key source.
#include "door/comm/door_threads.h"
#include "door/comm/edition.h"
#include "door/console/sysop_keys.h"
#include "door/state/program_exit.h"
#include "door/state/session_state.h"
#include "dos/door/dos_session.h"
#include "dos/door/polled_supervision.h"

namespace door {

const char kProgramName[] = "The Quorvane Mail Door/Maximus";
const char kShortProgramName[] = "Quorvane/Maximus";
const char kEditionName[] = "QVMAX";
const char kBbsEditionText[] = "Maximus v3.x";
const char kProtocolModuleFile[] = "QVMAIL.OVR";

int EditionCommKind() { return kCommKindFossil; }

void InitEditionSession() { DosInitSessionState(); }

SysopShell EditionShell() { return kDosShell; }

void SuperviseConsole(ConsoleStep step) {
  switch (step) {
    case ConsoleStep::kLine:
      CheckClock();
      PollLocalKeys();
      CheckCarrier();
      return;
    case ConsoleStep::kText:
      PollLocalKeys();
      return;
    case ConsoleStep::kColor:
      CheckCarrier();
      return;
    case ConsoleStep::kTest:
      CheckCarrier();
      CheckClock();
      return;
  }
}

int ReadConsoleKey() { return DosGetInputKey(); }

bool TakeWaitingConsoleKey() { return TakeWaitingKeyPolled(); }

int PollConsoleKey() { return PollKeyPolled(); }

bool SessionEndPending() { return false; }

void HoldEditionInput(bool) {}

// One thread: the session ends at once (the sysop's hang-up key).
void SignalSessionEnd(int exit_reason) {
  Session().exit_reason.store(exit_reason);
  EndProgram(0);
}

}  // namespace door
