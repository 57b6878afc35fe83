// The dispatchers over the comm-operations table.
#include "door/comm/comm_ops.h"

#include "door/comm/os2_comm.h"
#include "door/state/session_state.h"

namespace door {

CommOps& Comm() {
  static CommOps ops;
  return ops;
}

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

}  // namespace door
