// The sysop keys.
#include "door/console/sysop_keys.h"

#include <cstdlib>
#include <mutex>

#include "door/comm/door_threads.h"
#include "door/console/caller_console.h"
#include "door/console/local_screen.h"
#include "door/console/status_bar.h"
#include "door/console/sysop_chat.h"
#include "door/state/session_state.h"
#include "platform/os2/clock.h"

namespace door {

namespace {

// Until SetSysopShell is called the run pointer is null, and RunShell draws its screens but starts
// no program.
SysopShell shell = kOs2Shell;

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

// The shell key's word (the edition's) fills the 11 columns after "ALT-D)".
constexpr char kHelpRaiseStart[] = "\x18,\x1A)Raise time by 1 minute      ALT-D)";
constexpr char kHelpRaiseEnd[] = "PgUp)Raise time by 10 minutes";
// "Hangup" and its five blanks in kHelpLower are 11 wide too, so PgUp and PgDn line up; each help
// line is 78 characters and, written from column 2, ends in column 79.
constexpr std::size_t kShellKeyWordWidth = 11;
constexpr char kHelpLower[] = "\x19,\x1B)Lower time by 1 minute      ALT-H)Hangup     PgDn)Lower time by 10 minutes";
constexpr std::uint32_t kHangupDotMs = 700;
constexpr std::uint32_t kHangupEndMs = 1000;

// The row above the status bar becomes the text window for the key's words.
struct KeyOutputRow {
  int rows = 25;
  int cursor_row = 1;
  int cursor_column = 1;
  int attribute = 0x07;
};

KeyOutputRow OpenKeyOutputRow() {
  std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
  LocalScreen& screen = Local();
  KeyOutputRow row;
  row.rows = screen.Rows();
  // Read before the window moves, since the calls below would lose the session's place.
  screen.GetCursor(row.cursor_row, row.cursor_column);
  row.attribute = screen.Attribute();
  screen.ClearRow(row.rows - 1, 0x07);
  screen.SetWindow(row.rows - 1, row.rows - 1);
  screen.SetCursor(row.rows - 1, 1);
  return row;
}

void CloseKeyOutputRow(const KeyOutputRow& row) {
  std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
  LocalScreen& screen = Local();
  // On 25 rows this is 1 to 23, the same window DrawStatusBar sets; the key's words stay on row
  // 24.
  screen.SetWindow(1, row.rows - 2);
  screen.SetCursor(row.cursor_row, row.cursor_column);
  screen.SetAttribute(row.attribute);
}

// The pauses are long: the console is not held meanwhile, so the session's
// output goes on until the line drops.
void HangUp() {
  const KeyOutputRow row = OpenKeyOutputRow();
  ShowLocal(12, "Activating HANGUP sequence ");
  for (int i = 0; i < 3; ++i) {
    os2::DosSleep(kHangupDotMs);
    ShowLocal(15, ". ");
  }
  ShowLocal(15, "POOF!");
  os2::DosSleep(kHangupEndMs);
  CloseKeyOutputRow(row);
  // Cleared before the end is signalled, because the main thread may act on the signal at once.
  Session().keep_dtr.store(0);
  // On the input thread the main thread ends the session at its next
  // console call; on the main thread (a key typed in chat) it ends now.
  SignalSessionEnd(Session().exit_reason.load());
  ExitTest();
}

void ChangeTime(const TimeKey& key) {
  SessionState& s = Session();
  s.session_end.store(s.session_end.load() + key.seconds);
  ShowLocal(9, key.text);
  // Whole minutes plus one, so a part minute counts: 90 seconds left shows as 2.
  const std::int64_t left = (s.session_end.load() - os2::NowSeconds()) / 60 + 1;
  ShowLocal(11, std::to_string(left) + " ");
  ShowLocal(9, "remaining.");
}

void ShowKeyHelp(int rows) {
  LocalScreen& screen = Local();
  screen.ClearRow(rows - 1, kStatusAttribute);
  screen.ClearRow(rows, kStatusAttribute);
  std::string word = shell.key_word;
  word.resize(kShellKeyWordWidth, ' ');
  screen.WriteAt(rows - 1, 2, kHelpRaiseStart + word + kHelpRaiseEnd, kStatusAttribute);
  screen.WriteAt(rows, 2, kHelpLower, kStatusAttribute);
}

void ShowCallerInformation() {
  const SessionState& s = Session();
  ShowLocal(kStatusAttribute, " " + s.caller_alias + ", from " + s.caller_city);
}

// The keys whose words fit the row above the status bar.
void RunRowKey(int scan) {
  // Held throughout, unlike in HangUp, so no session output lands in the one-row window; the
  // helpers lock it again, which works because the mutex is recursive.
  std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
  const KeyOutputRow row = OpenKeyOutputRow();
  bool handled = false;
  if (scan == kScanAltN) {
    ShowCallerInformation();
    handled = true;
  }
  for (const TimeKey& key : kTimeKeys) {
    if (!handled && key.scan == scan) {
      ChangeTime(key);
      handled = true;
    }
  }
  // Home and other scan codes without a case of their own end up here.
  if (!handled) ShowKeyHelp(row.rows);
  CloseKeyOutputRow(row);
}

// Takes a null name, as kDosShell has no fallback variable, and treats an empty value as unset.
const char* NonEmptyVariable(const char* name) {
  const char* value = name != nullptr ? std::getenv(name) : nullptr;
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The whole local screen goes to the shell and comes back as it was.
void RunShell() {
  const int rows = Local().Rows();
  SavedScreen saved;
  {
    std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
    // Kept before the shelling words are printed, status rows included, so those words are gone
    // again when the screen comes back.
    saved = SaveScreenRows(Local(), 1, rows);
  }
  PrintLine("");
  SetColor(12);
  PrintText(shell.shelling_text);
  SetColor(7);
  {
    std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
    // The window grows to all rows so that ClearWindow wipes the status bar too. The text is
    // written before the terminal is lent, as a lent screen draws nothing.
    Local().SetWindow(1, rows);
    Local().ClearWindow();
    Local().Write("Type EXIT to return to The Quorvane Mail System\r\n");
    Local().LendTerminal(true);
  }
  if (shell.run != nullptr) shell.run(SysopShellCommand(), shell.display_name);
  {
    std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
    // Taken back first: that blanks the screen, and the kept rows are then drawn over it.
    Local().LendTerminal(false);
    RestoreScreenRows(Local(), saved);
  }
  // Also makes the rows above the status bar the text window again, which RestoreScreenRows does
  // not do, before the returning words are printed.
  DrawStatusBar();
  PrintLine(shell.returning_text);
}

}  // namespace

// Copies the pointers, not the strings, so the texts must live as long as the shell key can be
// used.
void SetSysopShell(const SysopShell& edition_shell) { shell = edition_shell; }

std::string SysopShellCommand() {
  const char* program = NonEmptyVariable("COMSPEC");
  // With COMSPEC unset and SHELL=/bin/bash, kOs2Shell gives /bin/bash; with neither set it gives
  // /bin/sh.
  if (program == nullptr) program = NonEmptyVariable(shell.fallback_variable);
  if (program == nullptr) program = shell.default_command;
  return std::string(program) + shell.argument;
}

void HandleSysopKey(int scan) {
  switch (scan) {
    case kScanAltH:
      HangUp();
      break;
    case kScanAltC:
      // During chat the keys reach this method from the chat's own loop, so a second Alt-C would
      // nest one chat in another.
      if (!ChatRunning()) ChatOverTheSession();
      break;
    case kScanAltD:
      RunShell();
      break;
    default:
      RunRowKey(scan);
      break;
  }
  Session().last_status_refresh.store(os2::NowSeconds());
}

}  // namespace door
