// Waits still take their time, so a program polling a missing keyboard does
// not spin.
#include "platform/term/null_terminal.h"


namespace term {

TerminalSize NullTerminal::QuerySize() { return {screen().columns(), screen().rows()}; }

std::uint64_t NullTerminal::NowMs() { return SteadyClockMs(); }

bool NullTerminal::Pump(int timeout_ms) {
  if (timeout_ms > 0) Sleep(timeout_ms);
  return false;
}

void NullTerminal::Sleep(int ms) { SleepRealMs(ms); }

}  // namespace term
