// A TCP connection over 127.0.0.1, made in the test process: the accepted
// end stays inheritable (a child program gets it as its line), the
// connecting end is close-on-exec.
#pragma once

namespace qvtest {

struct LoopbackTcp {
  int accepted = -1;    // inheritable
  int connecting = -1;  // close-on-exec
  bool ok() const { return accepted >= 0 && connecting >= 0; }
};

// Connects a pair; `connecting_receive_buffer` (when above 0) is set on the
// connecting end before the connection, so the window it offers stays that
// small. Both ends -1 when the system refused a step.
LoopbackTcp ConnectLoopbackTcp(int connecting_receive_buffer = 0);

}  // namespace qvtest
