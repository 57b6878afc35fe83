// Interrupt services as tables of rows: a function number and its handler.
#pragma once

#include <cstdint>

#include "platform/dos/registers.h"

namespace dos {

template <typename Device>
struct ServiceRow {
  std::uint16_t function;  // AH, or AX where a service keys on both bytes
  void (Device::*handler)(Registers&, SegmentRegisters&);
};

// Runs the row whose function matches key; false when none does (the
// registers stay as they were, as an unknown function leaves them).
template <typename Device, std::size_t N>
bool DispatchService(const ServiceRow<Device> (&rows)[N], std::uint16_t key, Device& device, Registers& regs,
                     SegmentRegisters& sregs) {
  for (const ServiceRow<Device>& row : rows) {
    if (row.function != key) continue;
    (device.*row.handler)(regs, sregs);
    return true;
  }
  return false;
}

}  // namespace dos
