// Parking of the two worker threads while the comm semaphore is reset, so
// that a suspend can wait until neither worker touches the port any more.
#pragma once

namespace door {

// A worker is about to start (called before the thread exists).
void WorkerStarting();
// A worker ends for good.
void WorkerEnded();
// At the top of a worker's loop: waits while the comm semaphore is reset.
// False when the semaphore has gone (the line was closed): the worker ends
// (and counts as ended).
bool WorkerWaitForComm();
// Blocks until every started worker is parked or has ended.
void AwaitWorkersParked();
// Forgets the count (tests).
void ResetWorkerGateForTests();

}  // namespace door
