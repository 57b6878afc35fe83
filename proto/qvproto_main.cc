// qvproto: the protocol module the door runs as QVMAIL2.OVR.
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "platform/os2/com_handle.h"
#include "platform/term/real_terminal.h"
#include "proto/protocol_module.h"

namespace {

// The door may hand a transfer program the caller's line as its standard
// input and output; that tty is the caller's, never the local screen.
bool IsSameFile(int a, int b) {
  struct stat sa {}, sb {};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::shared_ptr<term::Terminal> OpenLocalScreen(int line_handle) {
  if (!IsSameFile(STDIN_FILENO, line_handle) && !IsSameFile(STDOUT_FILENO, line_handle))
    if (auto real = term::RealTerminal::Open(STDIN_FILENO, STDOUT_FILENO)) return real;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  os2::InstallComSignals();
  proto::ModuleDevices devices;
  devices.out = &std::cout;
  devices.open_terminal = OpenLocalScreen;
  devices.clock = &os2::SystemClock();
  return proto::ProtocolModuleMain(std::vector<std::string>(argv, argv + argc), devices);
}
