// The caller console: every text goes to the caller's terminal through the
// comm-operations table (when a caller is on the line) and to the local
// screen; colours are PC attributes turned into ANSI or AVATAR codes for
// the caller; keys come from the key ring.
//
// On the main thread every output routine and the key reader end the
// program when the exit semaphore is posted (except while the exit routines
// run). Each piece of output is written whole under the console lock, so a
// worker's text never lands inside another's escape sequence.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace door {

// Held around each piece of output; recursive so that a worker can keep a
// colour and its line together.
std::recursive_mutex& ConsoleLock();

// Ends the program (exit code 0) when the exit semaphore is posted or not
// valid; does nothing off the main thread or while the exit routines run.
void ExitTest();

// The text and CR LF to both sides; refreshes the last activity.
void PrintLine(std::string_view text);
// The text to both sides.
void PrintText(std::string_view text);
// Centred on an 80-column line.
void PrintCentered(std::string_view text);
void SetColor(int attribute);
void ClearScreen();

// The caller's colour sequence of an attribute for a graphics kind (empty
// for plain text).
std::string ColorSequence(int attribute, int graphics_kind);
// The attribute the local screen shows for an attribute (mono: 15 or 7).
int LocalAttribute(int attribute, bool mono);

// The next non-zero key from the ring; an extended key (0 and a scan code)
// is run as a sysop key on this thread and not returned.
int GetInputKey();
// Takes a waiting key from the ring as GetInputKey would (an extended key's
// two bytes together) without running it; false when none is waiting. A
// key is how the caller or the sysop stops a display or a countdown.
bool TakeWaitingKey();
// Backspace as a key: BS (8), or DEL (127), which most terminals of today
// send for it.
bool IsBackspaceKey(int key);
// The line editor: at most size - 1 characters, upper-cased; masked
// answers echo "*".
std::string GetInputLine(std::size_t size, bool masked);
std::string ReadLine(std::size_t size);
std::string ReadMaskedLine(std::size_t size);
// A menu answer: one key in hotkey mode, the first character of a short
// line otherwise (0 for an empty line).
int GetMenuChoice();
// "Press ENTER to continue..." until Enter comes; returns at once in the
// automatic modes, where nobody is there to press it.
void WaitForEnter();
// Minutes left, shown one higher (the minute under way counts).
void ShowTimeLeft();
void DrawPromptBar();

// The same output on the local screen only, for the workers and the exit
// handler's local messages.
void ShowLocal(int attribute, std::string_view text);

// Run by GetInputKey for an extended key; the session installs the sysop
// key handler.
using SysopKeyHandler = void (*)(int scan);
void SetMainThreadSysopKeyHandler(SysopKeyHandler handler);

}  // namespace door
