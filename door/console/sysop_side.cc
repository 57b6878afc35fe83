// Status bar, sysop keys and file display.
#include "door/console/sysop_side.h"

#include <cstdio>

#include "door/comm/door_threads.h"
#include "door/comm/os2_comm.h"
#include "door/comm/comm_ops.h"
#include "door/comm/input_ring.h"
#include "door/state/program_exit.h"
#include "door/console/caller_console.h"
#include "door/console/local_screen.h"
#include "door/log/door_log.h"
#include "door/state/session_state.h"
#include "platform/fs/dos_fs.h"
#include "platform/os2/clock.h"

namespace door {

namespace {

constexpr int kStatusAttribute = 0x30;  // black on cyan

// The sign of `seconds` gives the direction, and `text` is an unfinished sentence that
// HandleSysopKey completes with the minutes left.
struct TimeKey {
  int scan;
  int seconds;
  const char* text;
};

const TimeKey kTimeKeys[] = {
    {kScanUp, 60, "\r\nTime raised by 1 minute; "},
    {kScanRight, 60, "\r\nTime raised by 1 minute; "},
    {kScanPgUp, 600, "\r\nTime raised by 10 minutes; "},
    {kScanLeft, -60, "\r\nTime lowered by 1 minute; "},
    {kScanDown, -60, "\r\nTime lowered by 1 minute; "},
    {kScanPgDn, -600, "\r\nTime lowered by 10 minutes; "},
};

// Blocks its thread for about 3.1 seconds (three pauses of 700 ms, then 1000 ms), so it must run
// without the console lock.
void HangUp() {
  ShowLocal(12, "Activating HANGUP sequence ");
  for (int i = 0; i < 3; ++i) {
    os2::DosSleep(700);
    ShowLocal(15, ". ");
  }
  ShowLocal(15, "POOF!");
  os2::DosSleep(1000);
  // Cleared before the signal, so that whoever reacts to the session end already finds it 0.
  Session().keep_dtr.store(0);
  // The main thread ends the session at its next console call.
  SignalSessionEnd(Session().exit_reason.load());
}

// Takes over the bottom two rows, the status bar's included. `rows` is the screen height, as rows
// count from 1.
void ShowKeyHelp(int rows) {
  LocalScreen& screen = Local();
  screen.ClearRow(rows - 1, kStatusAttribute);
  screen.ClearRow(rows, kStatusAttribute);
  screen.WriteAt(rows - 1, 2,
                 "\x18,\x1A)Raise time by 1 minute      ALT-D)DOS        PgUp)Raise time by 10 minutes",
                 kStatusAttribute);
  // 0x1B is drawn as a left arrow here: WriteAt puts cells directly, whereas Write would take the
  // byte as the start of an escape sequence.
  screen.WriteAt(rows, 2,
                 "\x19,\x1B)Lower time by 1 minute      ALT-H)Hangup     PgDn)Lower time by 10 minutes",
                 kStatusAttribute);
}

// A file that cannot be opened is logged and leaves the caller's screen uncleared. Raw lines go
// through PrintText with their line end added here and no colour set first; other lines start in
// colour 7 and go through PrintLine.
void ShowFile(const std::string& path, bool raw) {
  dosfs::TextReader reader;
  if (!reader.Open(path)) {
    LogLine("Cannot display '" + path + "'.  File Not Found!", '!');
    DrawStatusBar();
    return;
  }
  ClearScreen();
  if (!raw) SetColor(7);
  std::string line;
  while (reader.ReadLine(line, 253)) {
    if (raw) {
      PrintText(line + "\r\n");
    } else {
      PrintLine(line);
    }
  }
  DrawStatusBar();
}

}  // namespace

// Lays out the last two rows and keeps session text off them. With 25 rows, row 24 is blanked, row
// 25 holds the bar and the text window becomes rows 1 to 23. The lock is recursive, so a thread
// that already holds the console may call this.
void DrawStatusBar() {
  std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
  LocalScreen& screen = Local();
  const SessionState& s = Session();
  const int rows = screen.Rows();
  const int attribute = screen.Attribute();
  screen.ClearRow(rows - 1, 0x07);
  screen.ClearRow(rows, kStatusAttribute);
  char name[32];
  // A blank and at most 20 characters of the name fill columns 1 to 21, short of the next field at
  // column 26.
  std::snprintf(name, sizeof name, " %.20s", s.caller_name.c_str());
  screen.WriteAt(rows, 1, name, kStatusAttribute);
  screen.WriteAt(rows, 26, "Alt-C=Chat", kStatusAttribute);
  screen.WriteAt(rows, 41, "HOME=Help", kStatusAttribute);
  screen.WriteAt(rows, 55, "Alt-N=More", kStatusAttribute);
  char rate[32];
  if (s.connect_rate != 0) {
    // A rate of 57600 gives 11 characters, which end in column 78.
    std::snprintf(rate, sizeof rate, " BPS: %u", static_cast<unsigned>(s.connect_rate));
  } else {
    std::snprintf(rate, sizeof rate, "  Local");
  }
  screen.WriteAt(rows, 68, rate, kStatusAttribute);
  screen.SetWindow(1, rows - 2);
  screen.SetAttribute(attribute);
}

// Shows its answer in the row above the status bar, then puts window, cursor and attribute back so
// that the session's output goes on where it stood.
void HandleSysopKey(int scan) {
  // The hang-up pauses for seconds: it must not hold the console meanwhile.
  if (scan == kScanAltH) {
    HangUp();
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
  LocalScreen& screen = Local();
  SessionState& s = Session();
  const int rows = screen.Rows();
  int row = 1;
  int column = 1;
  // Read before the window shrinks, because SetWindow moves the cursor into the new window.
  screen.GetCursor(row, column);
  const int attribute = screen.Attribute();
  screen.ClearRow(rows - 1, 0x07);
  // In a window of one row, the line end that starts each time message scrolls that row alone and
  // leaves the session text untouched.
  screen.SetWindow(rows - 1, rows - 1);
  bool handled = false;
  if (scan == kScanAltC || scan == kScanAltD) {
    handled = true;  // chat and the shell are not part of this door yet
  } else if (scan == kScanAltN) {
    ShowLocal(kStatusAttribute, " " + s.caller_alias + ", from " + s.caller_city);
    handled = true;
  }
  for (const TimeKey& key : kTimeKeys) {
    if (handled || key.scan != scan) continue;
    s.session_end.store(s.session_end.load() + key.seconds);
    ShowLocal(9, key.text);
    // Counts a started minute as a whole one: with 90 seconds left, raising by 60 gives 150, and
    // 150 / 60 + 1 shows 3.
    const std::int64_t left = (s.session_end.load() - os2::NowSeconds()) / 60 + 1;
    ShowLocal(11, std::to_string(left) + " ");
    ShowLocal(9, "remaining.");
    handled = true;
  }
  // HOME has no case of its own: every scan code not handled above ends at the help.
  if (!handled) ShowKeyHelp(rows);
  screen.SetWindow(1, rows - 2);
  // Widening the window would leave the cursor at its bottom row, so the saved position is set
  // explicitly.
  screen.SetCursor(row, column);
  screen.SetAttribute(attribute);
  // Only the time is stamped; the message or help stays visible until DrawStatusBar runs again.
  s.last_status_refresh.store(os2::NowSeconds());
}

void ShowTextFile(const std::string& path) { ShowFile(path, false); }

void ShowRawFile(const std::string& path) { ShowFile(path, true); }

}  // namespace door

namespace door {

// Gives the worker code and the failure sink their way to the console. HandleSysopKey is
// registered twice, as a worker hook and as the main thread's handler.
void InstallConsoleHooks() {
  WorkerHooks& hooks = Hooks();
  hooks.announce_end = [](const char* text) {
    // Held across both calls, so that no other thread holding this lock can change the colour
    // between them.
    std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
    SetColor(12);
    PrintLine(std::string("\r\n\n") + text + "\r\n");
  };
  hooks.announce_local = [](const char* text) { ShowLocal(12, std::string("\r\n\n") + text + "\r\n"); };
  hooks.warn_three_minutes = [] {
    std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
    SetColor(12);
    PrintLine(kThreeMinuteWarning);
  };
  hooks.draw_status_bar = [] { DrawStatusBar(); };
  hooks.local_key_waiting = [] { return Local().KeyWaiting(); };
  hooks.read_local_key = [] { return Local().ReadKey(); };
  hooks.handle_sysop_key = [](int scan) { HandleSysopKey(scan); };
  SetLocalFailureSink([](const char* text) { ShowLocal(12, text); });
  SetMainThreadSysopKeyHandler(HandleSysopKey);
}

}  // namespace door

namespace door {

namespace {

// Takes a waiting key from the ring the way the key reader does, without
// running it; false when none is waiting.
bool TakeWaitingKey() {
  if (Ring().count.load() < 1) return false;
  // An extended key is a 0 followed by its scan code. Both bytes are taken, or the scan code would
  // pass for another key; the second count check avoids reading an empty ring.
  if (TakeRingByte() == 0 && Ring().count.load() >= 1) TakeRingByte();
  return true;
}

}  // namespace

// Counts down about ten seconds, and a waiting key of any kind aborts. Without an abort `keep_dtr`
// is cleared, and with `end_program` false control still returns to the caller in that state.
void AutoLogoff(bool end_program) {
  SessionState& s = Session();
  LogLine("Auto-Logoff requested... ", '=');
  SetColor(11);
  PrintText("\r\n\nAuto-Logoff requested... ");
  SetColor(9);
  PrintText("Press [ENTER] to abort logoff  ");
  SetColor(11);
  // Drops input already at the port, so that typing ahead does not count as an abort. A local
  // session has no port to purge.
  if (s.remote && Comm().purgeInput != nullptr) Comm().purgeInput();
  bool aborted = false;
  // The ring is checked once before each number, so an abort can take up to a second to be
  // noticed.
  for (int n = 10; n >= 1 && !aborted; --n) {
    if (TakeWaitingKey()) {
      aborted = true;
      break;
    }
    PrintText(std::to_string(n));
    os2::DosSleep(1000);
    // Erases the number just shown: two characters for 10, one for 9 to 1.
    PrintText(n >= 10 ? "\b \b\b \b" : "\b \b");
  }
  s.last_activity.store(os2::NowSeconds());
  if (aborted) {
    LogLine("Auto-Logoff Aborted.", '=');
    return;
  }
  SetColor(11);
  PrintText("\r\nThank you for using The Quorvane Mail Door, ");
  PrintText(s.caller_name);
  PrintLine(".");
  PrintLine("Please call again soon!");
  s.keep_dtr.store(0);
  os2::DosSleep(1000);
  if (end_program) EndProgram(0);
}

}  // namespace door
