// The door on a manual clock, for tests of inactivity and the time limit:
// every sleep passes at once, and once the line is open a thread moves
// virtual time on by 100 ms every real millisecond, so four minutes pass
// in under three seconds. Start-up runs before that, so a slow start on a busy
// machine does not count as the caller's inactivity.
#include <atomic>
#include <chrono>
#include <thread>

#include "door/comm/os2_comm.h"
#include "door/session/door_main.h"
#include "platform/os2/clock.h"

int main(int argc, char** argv) {
  static os2::ManualClock clock;
  static os2::ScopedClock scoped(clock);
  std::thread([] {
    // The exit semaphore exists from the moment the line is open.
    std::atomic_ref<os2::Hev> exit_semaphore(door::Semaphores().exit);
    while (exit_semaphore.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (;;) {
      clock.Advance(100);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }).detach();
  door::DoorMain(argc, argv);
}
