// The DOS edition's supervision without threads: the console routines call
// these as they work. Each end shows its text, logs it with "!", sets the
// exit reason and ends the program through the exit routines.
#pragma once

#include <cstdint>

namespace door {

inline constexpr std::int64_t kPolledStatusRefreshSeconds = 10;
inline constexpr std::int64_t kPolledInactivitySeconds = 240;
inline constexpr std::int64_t kPolledWarningSeconds = 180;
inline constexpr int kCountdownSteps = 20;

// Returns only while the carrier is there (or not watched, or the caller
// is local); else "LOST CARRIER", exit reason 3, exit code 1.
void CheckCarrier();

// The time limit (exit reason 2, exit code 1), the status bar every ten
// seconds, the inactivity countdown after 240 idle seconds, the warning
// three minutes before the end, and the minutes left.
void CheckClock();

// "Please respond!" and 20 seconds counted down; returns when a key waits
// (it stays unread), else ends the program with exit reason 1, exit code 0.
void InactivityCountdown();

// The next key, upper-cased: the local keyboard first (extended keys run
// as sysop keys), then the caller's line (XON and XOFF dropped); while
// nothing comes the carrier, the clock and the idle hook are polled.
int DosGetInputKey();

// Takes a waiting key without running it: the local keyboard first, then
// the caller's line (XON and XOFF are no keys); false when none waits.
bool TakeWaitingKeyPolled();
// A waiting key without waiting (the local one first), or -1.
int PollKeyPolled();

// The console's look at the local keyboard during output: an extended key
// runs as a sysop key, any other key is dropped.
void PollLocalKeys();

// Forgets the three-minute warning (tests).
void ResetPolledSupervisionForTests();

}  // namespace door
