// Parking of the two worker threads while the comm semaphore is reset, so
// that a suspend can wait until neither worker touches the port any more.
#pragma once

#include <cstdint>

namespace door {

// A worker is about to start (called before the thread exists).
void WorkerStarting();
// A worker ends for good.
void WorkerEnded();
// At the top of a worker's loop: waits while the comm semaphore is reset.
// False when the semaphore has gone (the line was closed): the worker ends
// (and counts as ended).
bool WorkerWaitForComm();
// A worker's pause of `ms` between its rounds. A suspend or a close (the
// comm semaphore reset) ends it at once, so that they need not wait out a
// worker's round before a program can use the port.
void WorkerPause(std::uint32_t ms);
// Blocks until every started worker is parked or has ended; wakes the
// workers that pause between rounds, so they park now.
void AwaitWorkersParked();
// Forgets the count (tests).
void ResetWorkerGateForTests();

}  // namespace door
