// qvproto_dos: the DOS edition's protocol module, which the DOS door runs
// as QVMAIL.OVR; its line is a FOSSIL port.
#include "proto/fossil_line.h"
#include "proto/module_program.h"

int main(int argc, char** argv) {
  proto::FossilLine line;
  return proto::RunModuleProgram(argc, argv, "QVMAIL.OVR", "QVMAIL.OVR", false, [&line](int counted_port) { return line.Open(counted_port); });
}
