#include "proto/module_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "platform/os2/com_handle.h"
#include "platform/term/null_terminal.h"
#include "platform/term/real_terminal.h"
#include "proto/protocol_module.h"

namespace proto {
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
  return std::make_shared<term::NullTerminal>();
}

}  // namespace

int RunModuleProgram(int argc, char** argv, std::function<int(int job_port)> line_handle) {
  os2::InstallComSignals();
  ModuleDevices devices;
  devices.out = &std::cout;
  devices.open_terminal = OpenLocalScreen;
  devices.clock = &os2::SystemClock();
  devices.line_handle = std::move(line_handle);
  return ProtocolModuleMain(std::vector<std::string>(argv, argv + argc), devices);
}

}  // namespace proto
