// A program on a real terminal for tests: it runs in a detached tmux
// session of a given size on a private socket, and the test types keys,
// reads the screen (with or without colours) and waits for text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/common/temp_dir.h"

namespace qvtest {

// True when tmux can be run.
bool TmuxAvailable();

class TmuxSession {
 public:
  // Starts `command` (run by sh -c) in a session of columns x rows. The
  // pane stays readable after the command ends. ok() is false on failure.
  TmuxSession(const std::string& command, int columns = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool ok() const { return ok_; }

  // Sends keys by tmux name ("Up", "M-a", "F5", "C-Left", "Enter").
  bool SendKeys(const std::vector<std::string>& keys);
  // Types text as it is.
  bool SendText(const std::string& text);
  // Sends raw bytes (as hex through tmux), e.g. a mouse report.
  bool SendBytes(const std::string& bytes);

  // The screen's text; with_escapes adds the colour and attribute codes.
  std::string Capture(bool with_escapes = false);
  // Polls the screen until it contains text; false after timeout_ms.
  bool WaitFor(const std::string& text, int timeout_ms = 10000, bool with_escapes = false);
  // Polls the screen until `done` holds for one look at it; false after
  // timeout_ms.
  bool WaitUntil(const std::function<bool(const std::string& screen)>& done, int timeout_ms = 10000,
                 bool with_escapes = false);
  // Polls the screen until text is no longer on it (a screen being drawn
  // anew); false after timeout_ms.
  bool WaitForGone(const std::string& text, int timeout_ms = 10000);
  // A tmux format of the pane ("#{alternate_on}", "#{cursor_flag}", ...).
  std::string Format(const std::string& format);
  // Polls until the pane's command has ended; false after timeout_ms. tmux
  // may change the screen of a pane whose command ended: to read what a
  // program left behind, keep a shell there (CommandBetweenModeSnapshots).
  bool WaitForExit(int timeout_ms = 10000);
  // Ends the session (also done by the destructor).
  void Kill();

 private:
  // Runs tmux with the session's socket; its standard output in *out.
  bool Tmux(const std::vector<std::string>& args, std::string* out = nullptr);

  TempDir dir_;
  std::string socket_;
  bool ok_ = false;
  bool killed_ = false;
};

// A shell command that runs `program` (a shell command) between two
// snapshots of the tty's modes in dir, then prints "<label> exit=<status>"
// and "shell done", and keeps the shell.
std::string CommandBetweenModeSnapshots(const TempDir& dir, const std::string& program,
                                        const std::string& label);

// After such a command printed "shell done": fails the test unless the
// program gave the terminal back (normal screen, cursor shown, no mouse
// reports, tty modes as before).
void ExpectTerminalGivenBack(TmuxSession& tmux, const TempDir& dir);

}  // namespace qvtest
