// The device when there is no terminal: the shadow is kept (so the screen
// can be read back), output goes nowhere and no key ever comes.
#pragma once

#include "platform/term/terminal.h"

namespace term {

class NullTerminal : public Terminal {
 public:
  // Reports the shadow's size.
  TerminalSize QuerySize() override;
  void Flush() override {}
  void SetMouseReporting(bool) override {}
  void Bell() override {}

 protected:
  std::uint64_t NowMs() override;
  // Waits out a bounded wait (there is nothing to wait for); an unbounded
  // one returns at once, since no key can come.
  bool Pump(int timeout_ms) override;
  void Sleep(int ms) override;
};

}  // namespace term
