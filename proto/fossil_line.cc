/*
 * Claims a caller's port through the FOSSIL driver of an emulated PC and gives it back on
 * destruction. Open builds the machine around the descriptor, then asks the driver to initialise;
 * port_ is set only when that succeeds, and the destructor releases nothing otherwise.
 */
#include "proto/fossil_line.h"

#include <fcntl.h>

#include "platform/dos/fossil_driver.h"
#include "platform/dos/machine.h"

namespace proto {
namespace {

constexpr std::uint8_t kFossilInterrupt = 0x14;
constexpr std::uint8_t kFossilInitialise = 0x04;
constexpr std::uint8_t kFossilDeinitialise = 0x05;

dos::Registers PortCall(std::uint8_t function, int port) {
  dos::Registers regs;
  regs.set_ah(function);
  regs.dx = static_cast<std::uint16_t>(port);
  return regs;
}

}  // namespace

FossilLine::FossilLine() = default;

FossilLine::~FossilLine() {
  if (pc_ && port_ >= 0) {
    dos::Registers regs = PortCall(kFossilDeinitialise, port_);
    pc_->Int86(kFossilInterrupt, regs);
  }
}

int FossilLine::Open(int counted_port) {
  const int port = counted_port - 1;
  // The driver serves the descriptor of the port's number; none open there
  // is no driver at all.
  dos::MachineSettings settings;
  // Ports count from 1, so port 1 means descriptor 0; F_GETFD fails on a descriptor that is not
  // open.
  settings.fossil_fd = port >= 0 && ::fcntl(port, F_GETFD) != -1 ? port : -1;
  pc_ = std::make_unique<dos::Machine>(screen_, settings);
  dos::Registers regs = PortCall(kFossilInitialise, port);
  pc_->Int86(kFossilInterrupt, regs);
  if (settings.fossil_fd < 0 || regs.ax != dos::kFossilSignature) return -1;
  port_ = port;
  return port;
}

}  // namespace proto
