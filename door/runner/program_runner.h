// Running the archivers, transfer programs and the sysop's shell: the line
// is handed to the child (both workers parked), the child runs in its own
// working directory, its exit code is logged, and the line is taken back.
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

// Runs `command` with the port handed over and returns the child's exit
// code: -1 when it could not be started (no such program, or a working
// directory that cannot be entered), non-zero when a signal ended it.
// `directory` (a DOS path, empty for none) is entered by the child only.
// With `line_as_stdio` the child gets the caller's line as stdin and
// stdout (transfer programs).
int RunProgram(const std::string& command, const std::string& display_name, const std::string& directory,
               bool line_as_stdio = false);

// Calls the session's idle hook when one is set.
void CallIdleHook();

}  // namespace door
