// The two worker threads of a session: the carrier thread (lost carrier,
// inactivity, time limit, the three-minute warning, the status bar) and the
// input thread (local keys and received bytes into the key ring, sysop
// keys). Neither ends the program: an end is signalled by setting the exit
// reason and posting the exit semaphore; the main thread ends the session.
#pragma once

#include <cstdint>
#include <functional>

namespace door {

// What the workers need from the console and the local side; the session
// fills these before the line is opened.
struct WorkerHooks {
  // Colour 12 and "\r\n\n<text>\r\n" to the caller and the local screen.
  std::function<void(const char* text)> announce_end;
  // The same on the local screen only.
  std::function<void(const char* text)> announce_local;
  // Colour 12 and the three-minute warning line to both sides.
  std::function<void()> warn_three_minutes;
  // Redraws the local status bar, keeping the cursor.
  std::function<void()> draw_status_bar;
  // True when a local key is waiting; ReadLocalKey returns it as
  // scan code << 8 | character (character 0 for an extended key).
  std::function<bool()> local_key_waiting;
  std::function<int()> read_local_key;
  // A sysop key run on the input thread.
  std::function<void(int scan)> handle_sysop_key;
  // True once the local terminal has gone (its input ended).
  std::function<bool()> local_terminal_gone;
};

WorkerHooks& Hooks();

inline constexpr std::int64_t kInactivitySeconds = 240;
inline constexpr std::int64_t kWarningSeconds = 180;
inline constexpr std::int64_t kStatusRefreshSeconds = 10;
inline constexpr char kLostCarrierText[] = "LOST CARRIER!";
inline constexpr char kInactivityText[] = "INACTIVITY TIMEOUT.";
inline constexpr char kTimeLimitText[] = "TIME LIMIT EXPIRED.";
inline constexpr char kEndedBySystemText[] = "SESSION ENDED BY THE SYSTEM.";
inline constexpr char kThreeMinuteWarning[] = "\r\nYou only have 3 minutes remaining!\r\n";

// Scan codes that the input thread leaves to the main thread.
inline constexpr int kScanAltC = 0x2E;
inline constexpr int kScanAltD = 0x20;
// The line editor's End and Delete (the grey keys; no sysop key uses them).
inline constexpr int kScanEnd = 0x4F;
inline constexpr int kScanDelete = 0x53;

enum class SessionLimit { kNone, kInactivity, kTimeLimit };

// Which limit the time `now` has passed: inactivity (more than 240 seconds
// since the last activity) before the time limit (past the session end).
SessionLimit CheckSessionLimits(std::int64_t now, std::int64_t last_activity, std::int64_t session_end);

// True when the three-minute warning is due and not given yet this session.
bool ThreeMinuteWarningDue(std::int64_t now, std::int64_t session_end);

// Ends the session from a worker: stores the exit reason and posts the
// exit semaphore. (The edition's: the DOS edition, without workers, ends
// the program at once.)
void SignalSessionEnd(int exit_reason);

// Makes SIGTERM end the session from the carrier thread (told to both
// sides, logged, the exit routines run) instead of killing the door.
// Called once the local terminal is open, so that its own restore on the
// signal does not run before the session's end is drawn.
void WatchTerminationSignal();

// Starts the two threads; false (nothing left running) when one cannot be
// started, with the text for the local screen in `failure`.
bool StartWorkerThreads(const char** failure);

// Forgets the warning flag (tests).
void ResetWorkerStateForTests();
// Waits until both threads have ended (tests; the door never joins them).
void WaitWorkerThreadsForTests();

}  // namespace door
