#include "video/os2/terminal_link.h"

#include <unistd.h>

#include <algorithm>
#include <memory>

#include "platform/term/null_terminal.h"
#include "platform/term/real_terminal.h"
#include "video/backend.h"

namespace video::os2 {
namespace {

term::Terminal* given = nullptr;
bool given_mouse = false;
std::unique_ptr<term::RealTerminal> real;
std::unique_ptr<term::NullTerminal> null_device;

void FitShadow(term::Terminal& t) {
  term::TerminalSize size = t.QuerySize();
  // The lower bound of 1 keeps the shadow from being empty: a reported 200 x 0 becomes 132 x 1.
  t.screen().Resize(std::clamp(size.columns, 1, kMaxColumns), std::clamp(size.rows, 1, kMaxRows));
  // The display starts blinking; the library may switch to bright backgrounds.
  t.SetBlinkBit(term::BlinkBit::kBlink);
}

}  // namespace

void UseTerminal(term::Terminal* terminal, bool has_mouse) {
  given = terminal;
  given_mouse = has_mouse;
}

void OpenTerminal() {
  if (given) {
    FitShadow(*given);
    return;
  }
  if (real || null_device) return;
  // Open may also give null, in which case the null device below takes over.
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) real = term::RealTerminal::Open(STDIN_FILENO, STDOUT_FILENO);
  if (real) {
    FitShadow(*real);
  } else {
    null_device = std::make_unique<term::NullTerminal>();
    FitShadow(*null_device);
  }
}

term::Terminal& LinkedTerminal() {
  if (given) return *given;
  if (!real && !null_device) OpenTerminal();
  if (real) return *real;
  return *null_device;
}

bool TerminalIsInteractive() { return given != nullptr || real != nullptr; }

bool TerminalHasMouse() { return given ? given_mouse : real != nullptr; }

void CloseTerminal() {
  if (given) {
    given->Flush();
    return;
  }
  if (real) {
    real->Flush();
    real->Close();
    real.reset();
  }
  null_device.reset();
}

}  // namespace video::os2
