// The door's session log: one class-marked line per entry, in one of two
// line styles, appended to the file the configuration (or "LOG=") names.
//
// The file is opened on the first entry that is let through; a session that
// logs nothing never creates it. A path that is empty or cannot be opened
// switches the log off for the rest of the session. Entries may come from
// every thread of the door; each lands whole.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace door {

// The six marks that the configuration can switch off, in the order of
// their switch bytes.
inline constexpr std::array<char, 6> kSwitchableLogMarks = {':', '+', '@', '!', '*', '='};

enum class LogStyle {
  kFramed,  // "Begin"/"End" lines, day, month and time on every entry
  kDashed,  // a dashed dated header, the time alone on every entry
};

struct LogSettings {
  std::string path;  // DOS path; empty: no log
  std::array<bool, 6> switches = {true, true, true, true, true, true};  // by kSwitchableLogMarks
  LogStyle style = LogStyle::kFramed;
  std::string short_program_id;  // ends in a blank
  int task_number = -1;          // above 0: named in the session-start line
};

// Sets what the log writes and where. Call before the first entry; a log that
// has been switched off stays off.
void ConfigureLog(const LogSettings& settings);

// Appends one entry with its class mark. An empty text is logged as a row of
// 30 "=". Control characters in the text are shown as "?", so names and
// subjects from outside cannot break the line structure.
void LogLine(std::string_view text, char mark);

// True when LogLine would write an entry with this mark now (the log is
// on and the mark switched on): a caller may then skip building a text
// that would go nowhere.
bool LogTakes(char mark);

// Writes the end line (framed style) and closes the file; nothing when the
// log was never opened. Runs last among the exit routines.
void CloseLog();

// Logs the multitasker the DOS edition found: kind 1 DESQview, 2 an OS/2
// virtual DOS machine, 3 Windows in enhanced mode; kind 0 logs nothing.
void LogMultitasker(int kind, unsigned major, unsigned minor);

// Points the support routines' log hook at LogLine.
void InstallLogHook();

// Forgets the whole log state (closed, on, default settings), for tests.
void ResetLogForTests();

}  // namespace door
