// The door program: start-up in its fixed order, the automatic modes, the
// new-caller and returning-caller paths, and the main loop.
#pragma once

#include "door/state/startup_failure.h"

namespace door {

// Runs the whole door; every end goes through EndProgram, so this does not
// return.
[[noreturn]] void DoorMain(int argc, char** argv);

// Shows a start-up failure on the local screen, logs it when it says so,
// pauses and ends the program with its exit code.
[[noreturn]] void ReportStartupFailure(const StartupFailure& failure);

}  // namespace door
