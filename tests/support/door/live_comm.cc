/*
 * Runs the door's comm layer inside the test process on a DoorLine. The constructor resets the
 * global state, installs a recording screen, fills in the session and opens the line; the
 * destructor closes, waits for the workers and resets again. That state is shared by the whole
 * process, so only one LiveComm may exist at a time.
 */
#include "tests/support/door/live_comm.h"

#include "door/comm/comm_ops.h"
#include "door/comm/door_threads.h"
#include "door/comm/input_ring.h"
#include "door/comm/os2_comm.h"
#include "door/comm/worker_gate.h"
#include "door/console/sysop_side.h"
#include "door/state/program_exit.h"
#include "door/state/session_state.h"

namespace qvtest {

void ResetDoorProcessState() {
  door::ResetOs2CommForTests();
  door::ResetWorkerGateForTests();
  door::ResetWorkerStateForTests();
  door::ResetExitChainForTests();
  door::ClearInputRing();
  door::InitSessionState(25);
  door::InitGlobals();
}

LiveComm::LiveComm(bool remote, int graphics_kind, DoorLineKind kind) : line_(kind) {
  ResetDoorProcessState();
  auto screen = std::make_unique<door::RecordingLocalScreen>();
  // The pointer is taken before the move empties screen; the destructor's SetLocalScreen(nullptr)
  // ends its use.
  local_ = screen.get();
  door::SetLocalScreen(std::move(screen));
  door::InstallConsoleHooks();
  door::SessionState& s = door::Session();
  s.remote = remote;
  s.comm_handle = remote ? line_.door_fd() : -1;
  s.graphics_kind = graphics_kind;
  s.comm_kind = door::kCommKindOs2;
  s.session_end.store(s.session_end.load() + 3600);
  // CommOpen comes after the session fields are set, and an empty result means success.
  opened_ = !door::CommOpen().has_value();
}

void LiveComm::Close(int keep_dtr) {
  if (closed_ || !opened_) return;
  closed_ = true;
  door::CommClose(keep_dtr);
  door::WaitWorkerThreadsForTests();
}

LiveComm::~LiveComm() {
  Close(1);
  // Waits even when Close returned early, so the reset does not run under a live worker. line_ is
  // destroyed after this body, which keeps its descriptors open until then.
  door::WaitWorkerThreadsForTests();
  ResetDoorProcessState();
  door::SetLocalScreen(nullptr);
}

}  // namespace qvtest
