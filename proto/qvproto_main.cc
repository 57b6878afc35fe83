// qvproto: the protocol module the door runs as QVMAIL2.OVR.
#include "proto/module_program.h"

int main(int argc, char** argv) { return proto::RunModuleProgram(argc, argv, "qvproto", "QVMAIL2.OVR", true); }
