// An emulated PC on a recording terminal and a clock that moves only when
// the test (or the program's polling) moves it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/dos/machine.h"
#include "platform/term/recording_terminal.h"

namespace dostest {

struct Pc {
  explicit Pc(dos::MachineSettings settings = {})
      : terminal(term::TerminalSize{80, 25}), machine(terminal, std::move(settings), &clock) {}

  // The registers after an interrupt with AX (and BX, CX, DX).
  dos::Registers Call(std::uint8_t number, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                      std::uint16_t dx = 0) {
    dos::Registers regs;
    regs.ax = ax;
    regs.bx = bx;
    regs.cx = cx;
    regs.dx = dx;
    machine.Int86(number, regs);
    return regs;
  }
  // One screen row as the terminal would show it after a flush.
  std::string Row(int row) {
    terminal.Flush();
    return terminal.DisplayedRow(row);
  }

  term::RecordingTerminal terminal;
  dos::ManualClock clock;
  dos::Machine machine;
};

}  // namespace dostest
