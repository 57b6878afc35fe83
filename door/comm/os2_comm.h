// The OS/2 binding of the comm-operations table: the COM handle the BBS
// passed (an inherited descriptor), the four event semaphores of the
// session, and the start of the two worker threads.
#pragma once

#include <cstdint>

#include "platform/os2/event_sem.h"

namespace door {

struct CommSemaphores {
  os2::Hev comm = 0;   // posted: the workers may use the port
  os2::Hev exit = 0;   // posted: the session must end
  os2::Hev chat = 0;   // posted: the input thread may read
  os2::Hev input = 0;  // posted: the ring holds keys
};

// The session's semaphores (0 handles before the line is open).
CommSemaphores& Semaphores();

// Opens the line: carrier test (remote caller), semaphores, carrier and
// input threads, then fills the table. A second call only fills the table.
// 1 when ready; 0 after showing its failure on the local screen.
int StartOs2Comm();

// The bindings, as the table holds them.
int Os2CarrierDetect();
int Os2SetDtr(int on);
// Returns once the queued output has gone, at once when the caller has
// left the line, or after 10 seconds in which the caller took none of it;
// after such a stall a drain that finds no less queued returns at once.
void Os2DrainOutput();
// Suspend and close let a caller's bytes settle (drain and pause) only
// while a caller is on the line: a local session and a line the caller
// has left skip both.
void Os2CommSuspend();
void Os2CommResume();
void Os2CommClose(int keep_dtr);
int Os2InputWaiting();
void Os2PurgeInput();
void Os2PurgeOutput();
int Os2ReadChar();
void Os2WriteChar(int c);
void Os2WriteString(const char* text);
void Os2WriteLine(const char* text);

// Os2WriteLine's buffer: the text is cut to leave room for CR LF and NUL.
inline constexpr std::size_t kWriteLineBuffer = 500;

// Where the binding reports its start-up failures (the local screen, in
// colour 12); set by the console.
using LocalFailureSink = void (*)(const char* text);
void SetLocalFailureSink(LocalFailureSink sink);

// Forgets the once-only start, the semaphores and the table (tests).
void ResetOs2CommForTests();

}  // namespace door
