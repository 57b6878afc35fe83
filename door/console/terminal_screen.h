// The local screen on the door's own terminal: an 80x25 cell screen with a
// text window, drawn through the terminal device, and its keyboard as PC
// key codes (the grey cursor keys given as extended keys, like the keypad's).
#pragma once

#include <memory>

#include "door/console/local_screen.h"

namespace term {
class Terminal;
}

namespace door {

// A screen over a terminal device (which it owns).
std::unique_ptr<LocalScreen> MakeTerminalScreen(std::unique_ptr<term::Terminal> device);

// The terminal on stdin/stdout when both are one; a null screen otherwise.
std::unique_ptr<LocalScreen> OpenTerminalScreen();

}  // namespace door
