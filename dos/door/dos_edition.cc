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
const char kBbsName[] = "Maximus/2";
const char kSetupProgramText[] = "QVSETUP.EXE";
const char* const kNoLineAdvice[3] = {
    "You MUST pass the comm port handle from Maximus/2 using the %P MECCA token.\r\n\r\n",
    "If you are performing a local login, please consult the Quorvane door\r\n"
    "documentation for information on using the /K command line parameter.\r\n\r\n",
    "If you are trying to run Quorvane from Maximus/2 with a user online,\r\n"
    "please consult the Maximus/2 documentation for information on running\r\n"
    "external programs.  Then, consult the Quorvane documentation for the\r\n"
    "proper use of the '/p<ComPortHandle>' command line parameter.\r\n",
};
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
