// The terminal on a tty: raw mode, the alternate screen, output by
// differences, input decoded from the tty's bytes, and the terminal given
// back as it was at Close(), at exit() and on the ending signals.
#pragma once

#include <termios.h>

#include <memory>
#include <string>

#include "platform/term/terminal.h"

namespace term {

struct RealTerminalOptions {
  // How long a lone ESC waits for the rest of a sequence before it counts
  // as the Esc key.
  int escape_timeout_ms = 50;
  // Use the alternate screen, so the shell's screen comes back at the end.
  bool alternate_screen = true;
};

class RealTerminal : public Terminal {
 public:
  // Takes over the tty on in_fd (keys) and out_fd (screen); null when
  // in_fd or out_fd is not a tty or its modes cannot be set. The shadow
  // starts at 80 x 25.
  static std::unique_ptr<RealTerminal> Open(int in_fd, int out_fd,
                                            const RealTerminalOptions& options = {});
  ~RealTerminal() override;

  // Gives the terminal back (modes, colours, cursor, mouse reports,
  // alternate screen); later output and input do nothing. Idempotent.
  void Close();

  TerminalSize QuerySize() override;
  void Flush() override;
  void SetMouseReporting(bool on) override;
  void Bell() override;
  bool InputEnded() override { return input_ended_; }

 protected:
  std::uint64_t NowMs() override;
  bool Pump(int timeout_ms) override;
  void Sleep(int ms) override;

 private:
  RealTerminal(int in_fd, int out_fd, const termios& saved, const RealTerminalOptions& options);
  void Write(const std::string& bytes);
  // Reads what the tty has within timeout_ms; false at end of input.
  bool ReadAvailable(int timeout_ms);

  int in_fd_;
  int out_fd_;
  termios saved_;
  RealTerminalOptions options_;
  bool open_ = true;
  bool input_ended_ = false;
  bool mouse_on_ = false;
  TerminalSize last_size_;
  KeyDecoder decoder_;
  std::string out_;
};

}  // namespace term
