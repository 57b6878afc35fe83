// What each edition of the door provides under one set of names. A program
// links exactly one edition layer: the OS/2 one (door/comm's driver and
// threads, door/runner's runner) or the DOS one (dos/door). The shared code
// calls these and never asks which edition it is.
#pragma once

namespace door {

struct SysopShell;

// The comm kind main sets before CommOpen.
int EditionCommKind();

// The edition's own session defaults, run right after InitSessionState
// (the DOS edition finds its multitasker and chooses its idle hook there).
void InitEditionSession();

// The sysop shell's texts and runner.
SysopShell EditionShell();

// The console call that the edition supervises before it writes.
enum class ConsoleStep {
  kLine,   // PrintLine
  kText,   // PrintText
  kColor,  // SetColor
  kTest,   // the plain exit test of loops that wait
};

// OS/2: ends the program when the exit semaphore is posted. DOS: the
// polled carrier, clock and local-keyboard checks of that call.
void SuperviseConsole(ConsoleStep step);

// Waits for the next key: a character in the low byte, or 0 there and a
// scan code in bits 8-15 for an extended key.
int ReadConsoleKey();

// Takes a key that is waiting without running it (an extended key whole);
// false when none waits. OS/2: from the key ring; DOS: the local keyboard,
// then the caller's line.
bool TakeWaitingConsoleKey();
// The next key that is waiting, as ReadConsoleKey gives it, or -1 at once
// when none waits; for a reader that must not wait beyond its own limit.
int PollConsoleKey();

// For loops that read the keyboard and the line themselves (sysop chat):
// whether the session must end now (OS/2: the exit semaphore is posted;
// DOS: never, its polled checks end the program themselves), and holding
// the edition's own reader off meanwhile (OS/2: the chat semaphore).
bool SessionEndPending();
void HoldEditionInput(bool hold);

}  // namespace door
