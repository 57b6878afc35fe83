// The INT 33h mouse driver in text mode over the terminal's mouse reports,
// with the software text pointer drawn over the cell it is on.
#pragma once

#include <array>
#include <cstdint>

#include "platform/dos/registers.h"

namespace dos {

class Machine;

class MouseDriver {
 public:
  explicit MouseDriver(Machine& machine);

  // INT 33h.
  void Service(Registers& regs, SegmentRegisters& sregs);
  // The cell word shown at a position: the pointer's masks applied when it
  // is drawn there.
  std::uint16_t Overlay(int row, int column, std::uint16_t cell) const;

  bool pointer_shown() const { return visibility_ == 0; }
  int column() const { return x_ / 8; }
  int row() const { return y_ / 8; }
  int resets() const { return resets_; }
  int max_x() const { return max_x_; }
  int max_y() const { return max_y_; }

  // The functions of the service, as its table calls them.
  void Reset(Registers& regs, SegmentRegisters& sregs);
  void Show(Registers& regs, SegmentRegisters& sregs);
  void Hide(Registers& regs, SegmentRegisters& sregs);
  void GetState(Registers& regs, SegmentRegisters& sregs);
  void SetPosition(Registers& regs, SegmentRegisters& sregs);
  void PressCount(Registers& regs, SegmentRegisters& sregs);
  void ReleaseCount(Registers& regs, SegmentRegisters& sregs);
  void HorizontalRange(Registers& regs, SegmentRegisters& sregs);
  void VerticalRange(Registers& regs, SegmentRegisters& sregs);
  void TextPointer(Registers& regs, SegmentRegisters& sregs);

 private:
  // Takes the terminal's mouse reports that came in since the last look.
  void TakeReports();
  void MoveTo(int x, int y);
  // A button's press or release count into the registers, then cleared.
  void TakeCount(Registers& regs, std::array<std::uint16_t, 3>& counts);
  int Buttons() const;

  Machine& machine_;
  int visibility_ = -1;  // 0 drawn; the driver starts hidden
  int x_ = 0, y_ = 0;
  int min_x_ = 0, max_x_ = 639, min_y_ = 0, max_y_ = 199;
  std::uint8_t buttons_ = 0;
  std::array<std::uint16_t, 3> presses_{}, releases_{};
  std::uint16_t screen_mask_ = 0x77FF, pointer_mask_ = 0x7700;
  int resets_ = 0;
};

}  // namespace dos
