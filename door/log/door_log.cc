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
};

LogState& State() {
  static LogState state;
  return state;
}

std::string TaskSuffix(const LogSettings& settings) {
  if (settings.task_number <= 0) return "";
  return "- Task=" + std::to_string(settings.task_number);
}

std::string FormatEntry(const LogSettings& settings, char mark, std::string_view text, std::int64_t now) {
  std::string clock = support::FormatClock(now);
  std::string line(1, mark);
  if (settings.style == LogStyle::kFramed) {
    line.append(" ").append(support::FormatDayMonth(now)).append(" ").append(clock).append(" QVRN ");
  } else {
    if (!clock.empty() && clock[0] == '0') clock[0] = ' ';
    line.append(" ").append(clock).append("  ");
  }
  line += text;
  return line;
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
  std::string start = "\n";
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
  const std::string body = text.empty() ? std::string(kEmptyTextRule) : support::PrintableText(text);
  WriteText(state, FormatEntry(state.settings, mark, body, now) + "\n");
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
}

}  // namespace door
