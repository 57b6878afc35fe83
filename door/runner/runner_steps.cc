// The steps of running a child program that both editions share.
#include "door/runner/program_runner.h"

#include <cstdio>

#include "common/support/file_helpers.h"
#include "common/support/text_helpers.h"
#include "door/comm/comm_ops.h"
#include "door/console/caller_console.h"
#include "door/console/local_screen.h"
#include "door/console/sysop_side.h"
#include "door/log/door_log.h"
#include "door/state/session_state.h"
#include "platform/fs/dos_fs.h"
#include "platform/os2/clock.h"

namespace door {

namespace {

bool HasWildcard(const std::string& word) { return word.find_first_of("*?") != std::string::npos; }

}  // namespace

bool IsProtocolModuleCommand(const std::string& command) {
  const std::string_view module = kProtocolModuleFile;
  return command.size() >= module.size() &&
         support::EqualsNoCase(std::string_view(command).substr(0, module.size()), module);
}

void FreeLocalScreen() {
  // The lock is held from reading the cursor to putting it back, so a thread that also takes
  // ConsoleLock() cannot write in between and have its cursor position undone.
  std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
  LocalScreen& screen = Local();
  int row = 1;
  int column = 1;
  screen.GetCursor(row, column);
  // The status bar has the last two rows: with 25 rows, 24 and 25 are cleared and the text window
  // grows to 1..25.
  const int rows = screen.Rows();
  screen.ClearRow(rows - 1, 0x07);
  screen.ClearRow(rows, 0x07);
  screen.SetWindow(1, rows);
  screen.SetCursor(row, column);
}

std::vector<std::string> SplitCommandWords(const std::string& command, std::vector<std::string>* dropped) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  // A pass skips blanks, cuts one word and leaves `pos` on the blank behind it, so runs of blanks
  // give no empty words and trailing blanks end the loop.
  while (pos < command.size()) {
    const std::size_t start = command.find_first_not_of(" \t\r\n", pos);
    if (start == std::string::npos) break;
    std::size_t end = command.find_first_of(" \t\r\n", start);
    if (end == std::string::npos) end = command.size();
    std::string word = command.substr(start, end - start);
    // Splitting goes on past the limit so the caller can report what was left out; with a null
    // `dropped` those words are discarded.
    if (words.size() < kMaxProgramWords) {
      words.push_back(std::move(word));
    } else if (dropped != nullptr) {
      dropped->push_back(std::move(word));
    }
    pos = end;
  }
  return words;
}

std::vector<std::string> ExpandWildcardWords(const std::vector<std::string>& words,
                                             const std::string& directory) {
  std::string base = directory;
  support::AddBackslash(base);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (i == 0 || !HasWildcard(word)) {
      out.push_back(word);
      continue;
    }
    // `word[0]` exists here, because a word that passed HasWildcard holds at least one character.
    const bool relative = !dosfs::HasDrivePrefix(word) && !dosfs::IsDosSeparator(word[0]);
    const std::vector<dosfs::DirEntry> matches = dosfs::FindFiles(relative ? base + word : word);
    if (matches.empty()) {
      out.push_back(word);
      continue;
    }
    // Matches carry bare names, so the word's own directory part goes back in front, but not
    // `base`, since the child resolves the word from its working directory. With "C:\WORK", the
    // word "IN\*.MSG" is searched as "C:\WORK\IN\*.MSG" and becomes "IN\A.MSG". This local hides
    // the parameter of the same name.
    const std::string directory(dosfs::DosDirectoryPart(word));
    for (const dosfs::DirEntry& entry : matches) out.push_back(directory + entry.name);
  }
  return out;
}

std::vector<std::string> ProgramWords(const std::string& command, const std::string& directory) {
  LogLine(IsProtocolModuleCommand(command) ? std::string("Executing internal protocol module")
                                           : "Executing '" + command + "'",
          '~');
  std::vector<std::string> dropped;
  // The limit of 20 applies to the words as typed; wildcard matches are added afterwards and can
  // make the list longer.
  std::vector<std::string> words = ExpandWildcardWords(SplitCommandWords(command, &dropped), directory);
  if (!dropped.empty()) {
    std::string text = "Dropped words past the 20th:";
    for (const std::string& word : dropped) text += " " + word;
    LogLine(text, '~');
  }
  return words;
}

void LogStartFailure(const std::vector<std::string>& words, const std::string& why) {
  // A command of blanks alone gives no words, and front() on an empty vector is undefined.
  const std::string program = words.empty() ? std::string() : words.front();
  LogLine("Unable to start '" + program + "': " + (why.empty() ? std::string("cannot start") : why), '!');
}

// `system_name` is dereferenced, so it may be empty but not null.
void FinishProgramRun(const char* system_name, const std::string& display_name, int code,
                      const std::string& failure_line) {
  char text[160];
  // The Linux edition names no system: "Exit Code From ZIP=0".
  std::snprintf(text, sizeof text, "%s%sExit Code From %s=%d", system_name, *system_name != '\0' ? " " : "",
                display_name.c_str(), code);
  LogLine(text, '~');
  if (code != 0 && !failure_line.empty()) LogLine(failure_line, '!');
  {
    std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
    Local().ClearWindow();
  }
  DrawStatusBar();
  // Set after the child has ended, so its running time does not count as time since the last
  // activity.
  Session().last_activity.store(os2::NowSeconds());
  CommResume();
  PrintLine("\r\n");
}

void CallIdleHook() {
  if (Session().idle_hook != nullptr) Session().idle_hook();
}

}  // namespace door
