// The PC the back end runs on: a test's machine, or one made over the
// program's own terminal.
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "dos/setup/dos_backend.h"
#include "platform/term/null_terminal.h"
#include "platform/term/real_terminal.h"
#include "video/backend.h"

namespace video::dos_backend {
namespace {

constexpr int kMaxBiosRows = 50;

::dos::Machine* given = nullptr;
std::unique_ptr<term::Terminal> own_terminal;
std::unique_ptr<::dos::Machine> own_machine;

}  // namespace

void UseMachine(::dos::Machine* machine) { given = machine; }

::dos::Machine& LinkedMachine() {
  if (given) return *given;
  if (!own_machine) {
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) own_terminal = term::RealTerminal::Open(STDIN_FILENO, STDOUT_FILENO);
    if (!own_terminal) own_terminal = std::make_unique<term::NullTerminal>();
    // A colour VGA in 80-column text with as many of its row counts as the
    // terminal shows.
    ::dos::MachineSettings settings;
    settings.rows = static_cast<std::uint8_t>(std::clamp(own_terminal->QuerySize().rows, kMinRows, kMaxBiosRows));
    own_machine = std::make_unique<::dos::Machine>(*own_terminal, settings);
  }
  return *own_machine;
}

void CloseMachine() {
  if (given) {
    given->Flush();
    return;
  }
  if (own_machine) own_machine->Flush();
  own_machine.reset();
  own_terminal.reset();
}

void Interrupt(std::uint8_t number, ::dos::Registers& regs, ::dos::SegmentRegisters& sregs) {
  LinkedMachine().Int86(number, regs, sregs);
}

void Interrupt(std::uint8_t number, ::dos::Registers& regs) { LinkedMachine().Int86(number, regs); }

::dos::Registers Call(std::uint8_t number, std::uint16_t ax, std::uint16_t bx, std::uint16_t cx, std::uint16_t dx) {
  ::dos::Registers regs;
  regs.ax = ax;
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
  Interrupt(number, regs);
  return regs;
}

}  // namespace video::dos_backend
