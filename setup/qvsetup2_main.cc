// qvsetup2: the setup program of the OS/2 edition. The command line and
// PURGE run here in full; the configuration screens are not part of this
// build yet, so any other start says so and fails.
#include <cstdio>
#include <iostream>

#include "setup/startup/command_line.h"
#include "setup/startup/setup_state.h"

int main(int argc, char** argv) {
  setup::SetupState state;
  if (setup::ParseSetupCommandLine(argc, argv, state, std::cout) == 0) return 0;
  std::fprintf(stderr, "qvsetup2: the configuration screens are not available in this build (%s).\n",
               state.config_name.c_str());
  return 1;
}
