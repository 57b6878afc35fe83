// The display adapter: video memory drawn through the terminal, the BIOS
// video service (INT 10h, with the DESQview and UltraVision calls), the
// status, mode-control and CRT controller ports.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/dos/registers.h"

namespace dos {

class Machine;

class VideoCard {
 public:
  explicit VideoCard(Machine& machine);

  // INT 10h.
  void Service(Registers& regs, SegmentRegisters& sregs);
  // Ports 3B4h/3B5h, 3BAh, 3D4h/3D5h, 3D8h, 3DAh; false when not ours.
  bool In(std::uint16_t port, std::uint8_t* value);
  bool Out(std::uint16_t port, std::uint8_t value);
  // Bytes at a linear address changed: redraws the cells shown there.
  void MemoryWritten(std::size_t linear, std::size_t size);
  // Redraws one cell (the mouse pointer moved on or off it).
  void RedrawCell(int row, int column);
  // Redraws the whole screen from video memory.
  void RedrawAll();

  // The segment of the screen's memory, and DESQview's shadow segment.
  std::uint16_t ScreenSegment() const;
  static constexpr std::uint16_t kShadowSegment = 0x9000;
  // A CRT controller register as last written.
  std::uint8_t CrtcRegister(int index) const { return crtc_[index & 0x1F]; }
  bool blinking() const { return blinking_; }
  std::uint8_t ultravision_mode() const { return ultravision_mode_; }

  // The functions of the service, as its table calls them.
  void SetMode(Registers& regs, SegmentRegisters& sregs);
  void SetCursorShape(Registers& regs, SegmentRegisters& sregs);
  void SetCursorPosition(Registers& regs, SegmentRegisters& sregs);
  void GetCursor(Registers& regs, SegmentRegisters& sregs);
  void ScrollUp(Registers& regs, SegmentRegisters& sregs);
  void ScrollDown(Registers& regs, SegmentRegisters& sregs);
  void ReadCell(Registers& regs, SegmentRegisters& sregs);
  void WriteCell(Registers& regs, SegmentRegisters& sregs);
  void Teletype(Registers& regs, SegmentRegisters& sregs);
  void GetMode(Registers& regs, SegmentRegisters& sregs);
  void Palette(Registers& regs, SegmentRegisters& sregs);
  void EgaInfo(Registers& regs, SegmentRegisters& sregs);
  void DisplayCombination(Registers& regs, SegmentRegisters& sregs);
  void UltraVisionState(Registers& regs, SegmentRegisters& sregs);
  void UltraVisionMode(Registers& regs, SegmentRegisters& sregs);
  void ShadowBuffer(Registers& regs, SegmentRegisters& sregs);
  void ShadowUpdate(Registers& regs, SegmentRegisters& sregs);

 private:
  void LoadMode(std::uint8_t mode, std::uint8_t rows);
  int Columns() const;
  int Rows() const;
  std::uint8_t Page() const;
  std::uint16_t CursorWord(std::uint8_t page) const;
  void SetCursorWord(std::uint8_t page, std::uint16_t position);
  std::uint32_t CellAddress(std::uint8_t page, int row, int column) const;
  void Scroll(Registers& regs, bool up);
  void ShowCursor();
  std::uint8_t NextCgaStatus();

  Machine& machine_;
  std::array<std::uint8_t, 32> crtc_{};
  std::uint8_t crtc_index_ = 0;
  bool blinking_ = true;
  std::uint8_t ultravision_mode_ = 0;
};

}  // namespace dos
