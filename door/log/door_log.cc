// The door log: formatting of both line styles and the shared stream.
#include "door/log/door_log.h"

#include <cstdio>
#include <mutex>

#include "common/support/dos_dates.h"
#include "common/support/log_hook.h"
#include "common/support/text_helpers.h"
#include "platform/fs/dos_fs.h"
#include "platform/os2/clock.h"

namespace door {

namespace {

constexpr char kProgramNoteMark = '~';
constexpr std::string_view kEmptyTextRule = "==============================";

struct LogState {
  std::mutex mutex;
  LogSettings settings;
  bool enabled = true;  // the master switch: off for good once it fails
  dosfs::File file;
  // The time part of the entries of the second `stamp_time`: most entries
  // of a scan or a bundle come within one second, and the clock's
  // formatting costs more than the rest of an entry.
  std::int64_t stamp_time = -1;
  std::string stamp;
  std::string line;  // the entry being written, its storage kept
};

LogState& State() {
  static LogState state;
  return state;
}

std::string TaskSuffix(const LogSettings& settings) {
  if (settings.task_number <= 0) return "";
  return "- Task=" + std::to_string(settings.task_number);
}

// What stands between an entry's mark and its text.
std::string EntryStamp(const LogSettings& settings, std::int64_t now) {
  std::string clock = support::FormatClock(now);
  std::string stamp;
  if (settings.style == LogStyle::kFramed) {
    stamp.append(" ").append(support::FormatDayMonth(now)).append(" ").append(clock).append(" QVRN ");
  } else {
    if (!clock.empty() && clock[0] == '0') clock[0] = ' ';
    stamp.append(" ").append(clock).append("  ");
  }
  return stamp;
}

std::string FormatEntry(const LogSettings& settings, char mark, std::string_view text, std::int64_t now) {
  std::string line(1, mark);
  line += EntryStamp(settings, now);
  line += text;
  return line;
}

const std::string& KeptEntryStamp(LogState& state, std::int64_t now) {
  if (now != state.stamp_time) {
    state.stamp = EntryStamp(state.settings, now);
    state.stamp_time = now;
  }
  return state.stamp;
}

bool WriteText(LogState& state, const std::string& text) {
  return state.file.Write(text.data(), text.size());
}

// Opens the file and writes the session-start lines; false switches the log off.
bool OpenLog(LogState& state, std::int64_t now) {
  const LogSettings& s = state.settings;
  if (s.path.empty()) return false;
  state.file = dosfs::File::Open(s.path, dosfs::kWrite | dosfs::kCreate | dosfs::kAppend);
  if (!state.file.IsOpen()) return false;
  // A blank line parts this session from the one before; a new log starts
  // with its first entry.
  std::string start = state.file.Size() > 0 ? "\n" : "";
  if (s.style == LogStyle::kFramed) {
    start += FormatEntry(s, kProgramNoteMark, "Begin, " + s.short_program_id + TaskSuffix(s), now);
  } else {
    start += "----------  " + support::FormatLongDate(now) + ", " + s.short_program_id + TaskSuffix(s);
  }
  WriteText(state, start + "\n");
  return true;
}

bool MarkSwitchedOn(const LogSettings& settings, char mark) {
  for (std::size_t i = 0; i < kSwitchableLogMarks.size(); ++i) {
    if (kSwitchableLogMarks[i] == mark) return settings.switches[i];
  }
  return true;
}

}  // namespace

void ConfigureLog(const LogSettings& settings) {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.settings = settings;
  state.stamp_time = -1;  // the style may have changed
}

void LogLine(std::string_view text, char mark) {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.enabled) return;
  if (!MarkSwitchedOn(state.settings, mark)) return;
  const std::int64_t now = os2::NowSeconds();
  if (!state.file.IsOpen() && !OpenLog(state, now)) {
    state.enabled = false;
    return;
  }
  std::string& line = state.line;
  line.assign(1, mark);
  line += KeptEntryStamp(state, now);
  if (text.empty()) {
    line += kEmptyTextRule;
  } else {
    support::AppendPrintableText(line, text);
  }
  line += '\n';
  WriteText(state, line);
}

bool LogTakes(char mark) {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.enabled && !state.settings.path.empty() && MarkSwitchedOn(state.settings, mark);
}

void CloseLog() {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.file.IsOpen()) return;
  const LogSettings& s = state.settings;
  if (s.style == LogStyle::kFramed) {
    const std::string end = "End, " + s.short_program_id + TaskSuffix(s);
    WriteText(state, FormatEntry(s, kProgramNoteMark, end, os2::NowSeconds()) + "\n\n");
  }
  state.file.Close();
}

void LogMultitasker(int kind, unsigned major, unsigned minor) {
  static constexpr const char* kFormats[] = {
      nullptr,
      "Detected DESQview v%u.%02u.",
      "Detected OS/2 v%u.%02u Virtual DOS Machine.",
      "Detected Windows v%u.%02u in 386 Enhanced Mode.",
  };
  if (kind < 1 || kind > 3) return;
  char text[80];
  std::snprintf(text, sizeof text, kFormats[kind], major, minor);
  LogLine(text, kProgramNoteMark);
}

void InstallLogHook() {
  support::SetLogHook([](char mark, std::string_view text) { LogLine(text, mark); });
}

void ResetLogForTests() {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.file.Close();
  state.enabled = true;
  state.settings = LogSettings{};
  state.stamp_time = -1;
}

}  // namespace door
