// Running a child program and waiting for it.
//
// The program word is looked up in the current directory first (as a DOS
// name, case-blind), then along PATH; a word with a drive or a separator
// names its file directly. The child gets the door's environment, its own
// working directory when one is given (entered in the child only: the
// door's current directory never changes) and, of the door's descriptors
// above stderr, only the COM handle.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace os2 {

struct ExecRequest {
  // argv[0] is the program word; all of it is the child's argument vector.
  std::vector<std::string> argv;
  // DOS path of the child's working directory; empty keeps the door's.
  std::string working_directory;
  // The COM handle the child inherits; -1 for none.
  int comm_handle = -1;
  // When set, the descriptor the child gets under the COM handle's number
  // (and as its stdin and stdout with line_as_stdio) in place of the COM
  // handle itself: a relay's end, so the handle the program is told about
  // still names its line.
  int comm_stand_in = -1;
  // Transfer programs talk through stdin and stdout: give them the line.
  bool line_as_stdio = false;
};

// Where a program word would be found: the Linux path of an executable
// regular file, or empty when there is none.
std::string FindProgram(const std::string& word);

// Why a program word names nothing that can run: "not found" when no file
// of that name is anywhere it is looked for, "not executable" when the only
// ones found are no executable regular files.
std::string WhyNotFound(const std::string& word);

// Runs the program and waits for it. Returns its exit code; a child ended
// by a signal gives 128 + the signal number; -1 when it could not be
// started (no such program, an empty argv, a working directory that cannot
// be entered), and then `failure`, when given, says why in a few words.
int ExecProgram(const ExecRequest& request, std::string* failure = nullptr);

// While it lives, every child that ExecProgram starts on this thread is
// watched: `keep_going` is asked about every `interval_ms` milliseconds
// while the child runs, and once it answers false the child is killed
// (SIGKILL; ExecProgram then returns 128 + 9) and `keep_going` is not asked
// again. For children that work on what a caller sent, such as an archive
// that may unpack without end.
class ScopedChildWatch {
 public:
  ScopedChildWatch(std::function<bool()> keep_going, int interval_ms);
  ~ScopedChildWatch();
  ScopedChildWatch(const ScopedChildWatch&) = delete;
  ScopedChildWatch& operator=(const ScopedChildWatch&) = delete;

  // True once a child was killed because `keep_going` answered false.
  bool stopped() const { return stopped_; }
  // Asks `keep_going` (false without asking once stopped); a false answer
  // marks the watch stopped.
  bool KeepGoing();
  int interval_ms() const { return interval_ms_; }

 private:
  std::function<bool()> keep_going_;
  int interval_ms_;
  bool stopped_ = false;
  ScopedChildWatch* outer_;
};

}  // namespace os2
