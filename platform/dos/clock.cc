#include "platform/dos/clock.h"

#include "platform/term/terminal.h"

namespace dos {
namespace {
constexpr std::uint64_t kTickMicros = static_cast<std::uint64_t>(term::kTickMs) * 1000;
}

std::uint64_t TerminalClock::NowMicros() { return terminal_.Ticks() * kTickMicros + passed_; }

void TerminalClock::Pass(std::uint32_t micros) {
  passed_ += micros;
  // A whole tick of polling is a tick the terminal must see go by.
  while (passed_ >= kTickMicros) {
    terminal_.Delay(term::kTickMs);
    passed_ -= kTickMicros;
  }
}

}  // namespace dos
