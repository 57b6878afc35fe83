#include "door/comm/worker_gate.h"

#include <condition_variable>
#include <mutex>

#include "door/comm/os2_comm.h"
#include "platform/os2/clock.h"

namespace door {

namespace {

struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;  // started, neither parked nor ended
};

Gate& TheGate() {
  static Gate gate;
  return gate;
}

void AddRunning(int delta) {
  Gate& gate = TheGate();
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.running += delta;
  }
  gate.changed.notify_all();
}

}  // namespace

void WorkerStarting() { AddRunning(1); }

void WorkerEnded() { AddRunning(-1); }

bool WorkerWaitForComm() {
  const os2::Hev comm = Semaphores().comm;
  for (;;) {
    std::uint32_t posts = 0;
    if (os2::DosQueryEventSem(comm, &posts) != os2::kNoError) {
      WorkerEnded();
      return false;
    }
    if (posts > 0) return true;
    AddRunning(-1);
    if (os2::DosWaitEventSem(comm, os2::kSemIndefiniteWait) != os2::kNoError) return false;
    // Counted again before the next test, so a suspend that comes now waits.
    AddRunning(1);
  }
}

void WorkerPause(std::uint32_t ms) {
  os2::Clock& clock = os2::ActiveClock();
  const std::uint64_t end = clock.TickMs() + ms;
  for (;;) {
    // Taken before the test, so that a suspend's wake between the two is
    // not lost; other wakes (any semaphore posted) only test again.
    const std::uint64_t ticket = clock.Ticket();
    std::uint32_t posts = 0;
    if (os2::DosQueryEventSem(Semaphores().comm, &posts) != os2::kNoError || posts == 0) return;
    if (clock.TickMs() >= end) return;
    clock.NapUntil(ticket, end);
  }
}

void AwaitWorkersParked() {
  // After the comm semaphore's reset, so that a worker that wakes sees it.
  os2::ActiveClock().Wake();
  Gate& gate = TheGate();
  std::unique_lock<std::mutex> lock(gate.mutex);
  gate.changed.wait(lock, [&] { return gate.running <= 0; });
}

void ResetWorkerGateForTests() {
  std::lock_guard<std::mutex> lock(TheGate().mutex);
  TheGate().running = 0;
}

}  // namespace door
