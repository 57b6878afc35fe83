// The emulated PC under the DOS edition of the door: the interrupt services
// the layer calls (FOSSIL, DOS, the multiplex and multitasker calls, the
// memory managers). The door's local screen and keyboard stay the shared
// console's, so the machine draws on no terminal of its own.
#pragma once

#include "platform/dos/machine.h"
#include "platform/dos/machine_settings.h"

namespace door {

// The settings the machine is made with; a test switches them before the
// machine's first use (or resets it).
dos::MachineSettings& PcSettings();

// The machine, made on first use from PcSettings().
dos::Machine& Pc();

// Counts the machines made: what a layer laid into the machine's memory is
// gone once the number changes.
int PcGeneration();

// Gives the FOSSIL driver the line's descriptor: the FOSSIL port number of
// the command line is the descriptor the BBS passed. The machine is made
// again when it served another one (nothing else of it is kept between
// calls, so this is safe at any time before the line is open).
void AttachFossilDescriptor(int fd);

// Forgets the machine and restores the default settings (tests).
void ResetPcForTests();

// INT 14h, INT 21h, ... with the machine's registers.
void CallPc(int number, dos::Registers& regs);
void CallPc(int number, dos::Registers& regs, dos::SegmentRegisters& sregs);

}  // namespace door
