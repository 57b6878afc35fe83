// Running the archivers, transfer programs and the sysop's shell: the line
// is handed to the child, the child runs in its own working directory, its
// exit code is logged, and the line is taken back. RunProgram is the
// edition's (OS/2: beside the door with both workers parked; DOS: through
// the swapper); the steps around it are shared.
#pragma once

#include <string>
#include <vector>

namespace door {

inline constexpr std::size_t kMaxProgramWords = 20;

// Splits a command line at blanks, tabs and line ends (no quoting); at most
// kMaxProgramWords words are kept, the rest is returned in `dropped`.
std::vector<std::string> SplitCommandWords(const std::string& command, std::vector<std::string>* dropped);

// Replaces each word that holds "*" or "?" (the program word excepted) by
// the names of the files it matches, as the child will see them: a relative
// word is searched in `directory` (the child's working directory) when one
// is given, else in the door's own. A word that matches nothing stays.
std::vector<std::string> ExpandWildcardWords(const std::vector<std::string>& words,
                                             const std::string& directory);

// The edition's runner. Runs `command` with the port handed over and returns the child's exit
// code: -1 when it could not be started (no such program, or a working
// directory that cannot be entered), non-zero when a signal ended it.
// `directory` (a DOS path, empty for none) is entered by the child only.
// With `line_as_stdio` the child gets the caller's line as stdin and
// stdout (transfer programs). A `failure_line` is logged as an error when
// the code is not 0 (FinishProgramRun).
int RunProgram(const std::string& command, const std::string& display_name, const std::string& directory,
               bool line_as_stdio = false, const std::string& failure_line = "");

// True when the command starts the protocol module (its file name at the
// start, compared case-blind).
bool IsProtocolModuleCommand(const std::string& command);

// Logs the start of a run and gives the child's words: split, wildcards
// expanded against `directory`, the words past the 20th logged as dropped.
std::vector<std::string> ProgramWords(const std::string& command, const std::string& directory);

// Before a child: the status bar rows are cleared and the whole screen
// becomes the text window, the cursor kept.
void FreeLocalScreen();

// A child that could not start: logs "Unable to start '<program>': <why>"
// with the error mark, so the log says more than the exit code -1.
void LogStartFailure(const std::vector<std::string>& words, const std::string& why);

// After a child: logs "<system> Exit Code From <name>=<code>" (no system
// and no blank when `system_name` is empty, as in the Linux edition), clears the
// local screen, redraws the status bar, refreshes the activity time, takes
// the line back (CommResume) and prints an empty line. A non-zero code also
// logs `failure_line` (when given) with the error mark before the line is
// taken back: a caller who left ends the session at that first print, and
// the log must still say what failed.
void FinishProgramRun(const char* system_name, const std::string& display_name, int code,
                      const std::string& failure_line = "");

// Calls the session's idle hook when one is set.
void CallIdleHook();

}  // namespace door
