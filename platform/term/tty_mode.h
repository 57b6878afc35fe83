// Raw mode for a tty and the restore that gives it back as it was found,
// also when the program ends by exit() or by SIGTERM, SIGHUP, SIGINT or
// SIGQUIT.
#pragma once

#include <termios.h>

#include <string_view>

namespace term {

// The bytes that undo what a full-screen session switches on: colours,
// mouse reports, cursor shape and visibility, the alternate screen.
inline constexpr std::string_view kTerminalResetBytes =
    "\x1b[0m\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[0 q\x1b[?25h\x1b[?1049l";

// Saves the tty's modes into saved and switches it to raw input and output
// (no echo, no line editing, no signals from keys, no output processing).
// False when fd is not a tty.
bool EnterRawMode(int fd, termios* saved);

// Arms the restore for one tty: on RestoreTerminal() (and at exit() and on
// the signals above) reset_bytes are written to out_fd and saved is set on
// in_fd. Installs the exit and signal hooks on first use (a handler that was
// there before runs after the restore; an ignored signal stays ignored; a
// program that sets its own handler later should call RestoreTerminal).
// One tty at a time; a second arm replaces the first. reset_bytes longer
// than 256 are cut.
void ArmTerminalRestore(int in_fd, int out_fd, const termios& saved, std::string_view reset_bytes);

// Restores the armed tty and disarms; does nothing when none is armed.
// Safe to call from a signal handler.
void RestoreTerminal();

// Forgets the armed tty without touching it.
void DisarmTerminalRestore();

}  // namespace term
