// How the door ends: a chain of exit routines run once, in the reverse order
// of their registration, by the thread that ends the program (always the
// main thread; workers only post the exit semaphore).
#pragma once

namespace door {

using ExitRoutine = void (*)();

// Records the calling thread as the main thread, the only one that ends
// the program.
void MarkMainThread();
// True on the thread MarkMainThread recorded.
bool OnMainThread();

// Adds a routine to the chain.
void RegisterExitRoutine(ExitRoutine routine);

// True while the exit routines run: the console's exit test is off then.
bool ExitRoutinesRunning();

// Runs the exit routines (once; a nested call only ends the process) and
// ends the process with `code`. Does not return.
[[noreturn]] void EndProgram(int code);

// Tests replace how the process finally ends (the routines still run, once
// per reset); the replacement must not return either.
using ProcessEnder = void (*)(int code);
void SetProcessEnderForTests(ProcessEnder ender);
void ResetExitChainForTests();

}  // namespace door
