// The terminal device that the VIO, KBD and MOU stand-ins draw on and read.
#pragma once

#include "platform/term/terminal.h"

namespace video::os2 {

// Makes terminal the device of the stand-ins (tests and tools), with or
// without a mouse; null lets the library open its own again.
void UseTerminal(term::Terminal* terminal, bool has_mouse);
// Opens the device when none is in use: the real terminal on stdin and
// stdout when both are ttys, else a device without screen or keys. The
// shadow takes the logical size: the terminal's, at most 132 x 60.
void OpenTerminal();
// The device in use (opened when needed).
term::Terminal& LinkedTerminal();
// True when the device takes keys and shows the screen: one of UseTerminal
// or the real terminal.
bool TerminalIsInteractive();
// True when the device can report a mouse.
bool TerminalHasMouse();
// Gives back a terminal the library opened; a device of UseTerminal stays.
void CloseTerminal();

}  // namespace video::os2
