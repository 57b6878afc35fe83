// The tables that the console and either edition's binding share. The OS/2
// semaphores and worker hooks stay empty in the DOS edition, which has no
// threads.
#include "door/comm/comm_ops.h"

#include "door/comm/door_threads.h"
#include "door/comm/os2_comm.h"

namespace door {

namespace {

LocalFailureSink failure_sink = nullptr;

}  // namespace

CommOps& Comm() {
  static CommOps ops;
  return ops;
}

CommSemaphores& Semaphores() {
  static CommSemaphores semaphores;
  return semaphores;
}

WorkerHooks& Hooks() {
  static WorkerHooks hooks;
  return hooks;
}

void SetLocalFailureSink(LocalFailureSink sink) { failure_sink = sink; }

void ReportLocalFailure(const char* text) {
  if (failure_sink != nullptr) failure_sink(text);
}

}  // namespace door
