// The line of the DOS protocol module (QVMAIL.OVR): the control file names
// a FOSSIL port counted from 1, as the DOS door writes it; the emulated
// PC's FOSSIL driver serves that port over the descriptor of the same
// number, which the door handed on to the module.
#pragma once

#include <memory>

#include "platform/term/null_terminal.h"

namespace dos {
class Machine;
}

namespace proto {

class FossilLine {
 public:
  FossilLine();
  ~FossilLine();
  FossilLine(const FossilLine&) = delete;
  FossilLine& operator=(const FossilLine&) = delete;

  // Claims the port of the control file's first line (counted from 1)
  // through the driver; returns the descriptor the driver serves it over,
  // or -1 when no driver answers for that port (a local logon's "8" among
  // them).
  int Open(int counted_port);

 private:
  term::NullTerminal screen_;  // the PC draws nothing of its own
  std::unique_ptr<dos::Machine> pc_;
  int port_ = -1;
};

}  // namespace proto
