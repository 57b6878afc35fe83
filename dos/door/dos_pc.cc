/*
 * Keeps one emulated PC for the process, built on first use from the settings held beside it.
 * Interrupt calls and generation queries go through Pc(), so they build the machine when there is
 * none. Attaching another descriptor or resetting for a test only drops the machine, and the next
 * use builds a new one.
 */
#include "dos/door/dos_pc.h"

#include <fcntl.h>

#include <memory>

#include "platform/term/null_terminal.h"

namespace door {

namespace {

struct PcState {
  dos::MachineSettings settings;
  // Declared before the machine, which is built on it, so that it is destroyed after it.
  std::unique_ptr<term::NullTerminal> terminal;
  std::unique_ptr<dos::Machine> machine;
  int generation = 0;
};

PcState& State() {
  static PcState state;
  return state;
}

}  // namespace

dos::MachineSettings& PcSettings() { return State().settings; }

dos::Machine& Pc() {
  PcState& s = State();
  if (!s.machine) {
    if (!s.terminal) s.terminal = std::make_unique<term::NullTerminal>();
    s.machine = std::make_unique<dos::Machine>(*s.terminal, s.settings);
    ++s.generation;
  }
  return *s.machine;
}

int PcGeneration() {
  // Builds a missing machine first, so the count belongs to a live machine and is at least 1.
  Pc();
  return State().generation;
}

void AttachFossilDescriptor(int fd) {
  PcState& s = State();
  // No line behind the number is no driver at all.
  if (fd < 0 || ::fcntl(fd, F_GETFD) == -1) fd = -1;
  if (s.settings.fossil_fd == fd && s.machine) return;
  s.settings.fossil_fd = fd;
  s.machine.reset();
}

void ResetPcForTests() {
  PcState& s = State();
  s.machine.reset();
  s.settings = dos::MachineSettings{};
}

void CallPc(int number, dos::Registers& regs) { Pc().Int86(static_cast<std::uint8_t>(number), regs); }

void CallPc(int number, dos::Registers& regs, dos::SegmentRegisters& sregs) {
  Pc().Int86(static_cast<std::uint8_t>(number), regs, sregs);
}

}  // namespace door
