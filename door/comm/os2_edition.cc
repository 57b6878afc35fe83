// What makes the door its OS/2 edition: the names, the COM-handle line
// behind the dispatchers, the exit semaphore as the console's exit test and
// the key ring as its key source.
#include <cstdint>

#include "door/comm/comm_ops.h"
#include "door/comm/door_threads.h"
#include "door/comm/edition.h"
#include "door/comm/input_ring.h"
#include "door/comm/os2_comm.h"
#include "door/console/caller_console.h"
#include "door/console/sysop_keys.h"
#include "door/state/program_exit.h"
#include "door/state/session_state.h"
#include "platform/os2/clock.h"
#include "platform/os2/event_sem.h"

namespace door {

// The words of the Linux edition, which this is; kEditionName stays, for
// the kludges other programs read.
const char kProgramName[] = "The Quorvane Mail Door for Maximus on Linux";
const char kShortProgramName[] = "Quorvane for Maximus on Linux";
const char kEditionName[] = "QVMAX2";
const char kBbsEditionText[] = "Maximus v3.x on Linux";
const char kBbsName[] = "Maximus";
const char kSetupProgramText[] = "qvsetup2";
const char* const kNoLineAdvice[3] = {
    "The door needs the caller's line: start it with -P<fd>, where <fd> is the\r\n"
    "number of a descriptor the door inherits open on the line.\r\n\r\n",
    "For a local session at this terminal, start it with -K instead\r\n"
    "(qvmail2 --help lists every switch).\r\n\r\n",
    "A BBS hands the door its caller's socket, pty or tty that way: it runs\r\n"
    "the door command file as, for example, 'QVDOOR.CMD -P5 -T1' with the\r\n"
    "caller's connection open as descriptor 5, and -T giving the node.\r\n",
};
const char kProtocolModuleFile[] = "QVMAIL2.OVR";

int EditionCommKind() { return kCommKindOs2; }

void InitEditionSession() { WatchTerminationSignal(); }

SysopShell EditionShell() { return kOs2Shell; }

StartupResult CommOpen() {
  if (Session().comm_kind == kCommKindOs2) {
    if (StartOs2Comm()) return std::nullopt;
    StartupFailure failure;  // StartOs2Comm has shown its own text
    return failure;
  }
  StartupFailure failure;
  failure.texts.push_back({12, "\r\nNo communications type defined!\r\n"});
  failure.pause_ms = 0;
  return failure;
}

namespace {

int Dispatch(void (*op)()) {
  if (Session().comm_kind == kCommKindOs2 && op != nullptr) op();
  return 0;
}

}  // namespace

int CommClose(int keep_dtr) {
  if (Session().comm_kind == kCommKindOs2 && Comm().close != nullptr) Comm().close(keep_dtr);
  return 0;
}

int CommSuspend() { return Dispatch(Comm().suspend); }

int CommResume() { return Dispatch(Comm().resume); }

void SuperviseConsole(ConsoleStep) {
  if (SessionEndPending()) EndProgram(0);
}

int ReadConsoleKey() {
  for (;;) {
    os2::DosWaitEventSem(Semaphores().input, os2::kSemIndefiniteWait);
    ExitTest();
    if (Ring().count.load() < 1) {
      // The input thread resets the semaphore once the ring is empty.
      os2::DosSleep(1);
      continue;
    }
    const std::uint8_t key = TakeRingByte();
    if (key != 0) return key;
    if (Ring().count.load() >= 1) return TakeRingByte() << 8;
  }
}

bool TakeWaitingConsoleKey() {
  if (Ring().count.load() < 1) return false;
  if (TakeRingByte() == 0 && Ring().count.load() >= 1) TakeRingByte();
  return true;
}

int PollConsoleKey() {
  if (Ring().count.load() < 1) return -1;
  const std::uint8_t key = TakeRingByte();
  if (key != 0 || Ring().count.load() < 1) return key;
  return TakeRingByte() << 8;
}

bool SessionEndPending() {
  return os2::DosWaitEventSem(Semaphores().exit, os2::kSemImmediateReturn) != os2::kErrorTimeout;
}

void HoldEditionInput(bool hold) {
  if (hold) {
    os2::DosResetEventSem(Semaphores().chat, nullptr);
  } else {
    os2::DosPostEventSem(Semaphores().chat);
  }
}

}  // namespace door
