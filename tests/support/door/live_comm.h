// The door's comm layer started in the test process over a DoorLine: the
// session set up as for a remote (or local) caller, the OS/2 binding opened
// with both worker threads running, and everything torn down again.
#pragma once

#include <memory>

#include "door/console/local_screen.h"
#include "tests/support/door/door_line.h"

namespace qvtest {

class LiveComm {
 public:
  // Opens the line for a remote caller (or, with `remote` false, a local
  // one) with the graphics kind given. Check opened() before use.
  explicit LiveComm(bool remote = true, int graphics_kind = 1,
                    DoorLineKind kind = DoorLineKind::kSocketPair);
  // Closes the line keeping DTR (unless closed already) and waits for the
  // workers to end.
  ~LiveComm();

  bool opened() const { return opened_; }
  DoorLine& line() { return line_; }
  // The recording local screen installed for the test.
  door::RecordingLocalScreen& local() { return *local_; }
  // Closes the line as the exit handler would.
  void Close(int keep_dtr);

 private:
  DoorLine line_;
  door::RecordingLocalScreen* local_ = nullptr;
  bool opened_ = false;
  bool closed_ = false;
};

// Clears the door's process-wide session, comm and exit state (between
// tests).
void ResetDoorProcessState();

}  // namespace qvtest
