// The local side of the session as far as this door needs it now: the
// status bar, the sysop's function keys, and the display of text files.
// The full versions (chat, shell, caller information, {PAUSE} handling)
// replace these; the call sites stay.
#pragma once

#include <string>

namespace door {

// Redraws the two bottom rows of the local screen: caller, help keys, rate.
void DrawStatusBar();

// One local function key by scan code: Alt-H hangs up, the arrow and page
// keys move the session end; the other keys show the key help. Runs on the
// input thread (and on the main thread for Alt-C and Alt-D, which have no
// action yet).
void HandleSysopKey(int scan);

// Shows a text file line by line, or a stored screen as it is; a missing
// file is logged with "!" and nothing is shown.
void ShowTextFile(const std::string& path);
void ShowRawFile(const std::string& path);

inline constexpr int kScanAltH = 0x23;
inline constexpr int kScanAltN = 0x31;
inline constexpr int kScanUp = 0x48;
inline constexpr int kScanPgUp = 0x49;
inline constexpr int kScanLeft = 0x4B;
inline constexpr int kScanRight = 0x4D;
inline constexpr int kScanDown = 0x50;
inline constexpr int kScanPgDn = 0x51;

}  // namespace door

namespace door {

// Points the workers' hooks, the binding's failure reports and the main
// thread's extended keys at this console and the local screen.
void InstallConsoleHooks();

}  // namespace door

namespace door {

// The ten-second countdown logoff: any key aborts it; otherwise the caller
// is thanked, the line is to be dropped, and with `end_program` the
// program ends.
void AutoLogoff(bool end_program);

}  // namespace door
