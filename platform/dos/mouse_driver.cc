// Positions are in the driver's virtual pixels: eight per text cell.
#include "platform/dos/mouse_driver.h"

#include <algorithm>

#include "platform/dos/machine.h"
#include "platform/dos/service_table.h"
#include "platform/dos/video_card.h"
#include "platform/term/terminal.h"

namespace dos {
namespace {

// Answers INT 33h calls by turning the terminal's mouse reports into a position, button states and
// press and release counts. Service finds the function in this table by the whole of AX. Reports
// are pulled: the state and count calls drain the waiting ones before they answer, so the pointer
// follows the mouse only as the program polls. Position changes pass through MoveTo, which clamps
// them and asks the video card to redraw. Overlay derives the shown cell from the current
// position, masks and visibility, so these must be updated before a redraw is requested.
constexpr ServiceRow<MouseDriver> kMouseServices[] = {
    {0x00, &MouseDriver::Reset},         {0x01, &MouseDriver::Show},
    {0x02, &MouseDriver::Hide},          {0x03, &MouseDriver::GetState},
    {0x04, &MouseDriver::SetPosition},   {0x05, &MouseDriver::PressCount},
    {0x06, &MouseDriver::ReleaseCount},  {0x07, &MouseDriver::HorizontalRange},
    {0x08, &MouseDriver::VerticalRange}, {0x0A, &MouseDriver::TextPointer},
};

// The driver's button bits (left 1, right 2, middle 4) from the terminal's.
std::uint8_t DriverButtons(std::uint8_t terminal_buttons) {
  // Bit b here is also the index into the count arrays, as TakeReports uses it. Left and middle
  // together give 5.
  std::uint8_t b = 0;
  if (terminal_buttons & term::kMouseLeft) b |= 0x01;
  if (terminal_buttons & term::kMouseRight) b |= 0x02;
  if (terminal_buttons & term::kMouseMiddle) b |= 0x04;
  return b;
}

}  // namespace

MouseDriver::MouseDriver(Machine& machine) : machine_(machine) {}

void MouseDriver::Service(Registers& regs, SegmentRegisters& sregs) {
  MouseKind kind = machine_.settings().mouse;
  if (kind == MouseKind::kNoVector || kind == MouseKind::kIretVector) return;
  // A handler without a driver behind it leaves AX as it came: a reset reads 0.
  if (kind == MouseKind::kNoDriver) return;
  DispatchService(kMouseServices, regs.ax, *this, regs, sregs);
}

int MouseDriver::Buttons() const { return machine_.settings().mouse == MouseKind::kThreeButtons ? 3 : 2; }

std::uint16_t MouseDriver::Overlay(int row, int column, std::uint16_t cell) const {
  if (!pointer_shown() || row != y_ / 8 || column != x_ / 8) return cell;
  // AND first, then XOR. With the default masks a cell of 0741h stays 0741h after the AND and
  // becomes 7041h: the same letter with its colours swapped.
  return static_cast<std::uint16_t>((cell & screen_mask_) ^ pointer_mask_);
}

void MouseDriver::MoveTo(int x, int y) {
  int old_row = row(), old_column = column();
  x_ = std::clamp(x, min_x_, max_x_);
  y_ = std::clamp(y, min_y_, max_y_);
  // The position has already changed, so redrawing the old cell removes the pointer there. A move
  // within one cell, such as x from 80 to 87, redraws nothing.
  if (old_row != row() || old_column != column()) {
    machine_.video().RedrawCell(old_row, old_column);
    machine_.video().RedrawCell(row(), column());
  }
}

void MouseDriver::TakeReports() {
  term::MouseEvent event;
  while (machine_.terminal().NextMouseEvent(&event)) {
    std::uint8_t now = DriverButtons(event.buttons);
    for (int b = 0; b < 3; ++b) {
      std::uint8_t bit = static_cast<std::uint8_t>(1 << b);
      // Only changes against the previous report count: going from 1 to 3 adds one right press and
      // leaves the held left button alone. A click that began and ended between two polls is still
      // counted if both reports arrived.
      if ((now & bit) && !(buttons_ & bit)) ++presses_[static_cast<std::size_t>(b)];
      if (!(now & bit) && (buttons_ & bit)) ++releases_[static_cast<std::size_t>(b)];
    }
    buttons_ = now;
    MoveTo(event.column * 8, event.row * 8);
  }
}

void MouseDriver::Reset(Registers& regs, SegmentRegisters&) {
  ++resets_;
  // Noted before the pointer is hidden, for the redraw below. buttons_ is not cleared, so a button
  // held through the reset does not count as a new press.
  bool was_shown = pointer_shown();
  visibility_ = -1;
  min_x_ = min_y_ = 0;
  // The word at 40:4A is the BIOS column count: 80 columns give 639, 40 give 319.
  max_x_ = machine_.Peek16({0x40, 0x4A}) * 8 - 1;
  max_y_ = 199;
  screen_mask_ = 0x77FF;
  pointer_mask_ = 0x7700;
  presses_ = {};
  releases_ = {};
  MoveTo((max_x_ + 1) / 2, (max_y_ + 1) / 2);
  // MoveTo redraws nothing if the pointer was already in the centre cell, so the hidden pointer
  // would stay on screen without this.
  if (was_shown) machine_.video().RedrawCell(row(), column());
  machine_.terminal().SetMouseReporting(true);
  regs.ax = 0xFFFF;
  regs.bx = static_cast<std::uint16_t>(Buttons());
}

void MouseDriver::Show(Registers&, SegmentRegisters&) {
  // Hides nest: after two of them only the second Show draws the pointer again. The count stops at
  // 0, so extra Shows do not build up.
  if (visibility_ < 0 && ++visibility_ == 0) machine_.video().RedrawCell(row(), column());
}

void MouseDriver::Hide(Registers&, SegmentRegisters&) {
  if (visibility_-- == 0) machine_.video().RedrawCell(row(), column());
}

void MouseDriver::GetState(Registers& regs, SegmentRegisters&) {
  TakeReports();
  regs.bx = buttons_;
  regs.cx = static_cast<std::uint16_t>(x_);
  regs.dx = static_cast<std::uint16_t>(y_);
}

void MouseDriver::SetPosition(Registers& regs, SegmentRegisters&) { MoveTo(regs.cx, regs.dx); }

void MouseDriver::TakeCount(Registers& regs, std::array<std::uint16_t, 3>& counts) {
  TakeReports();
  // Taken before BX is overwritten with the count. Button numbers above 2 are treated as 2, and
  // only that button's count is cleared.
  std::size_t b = std::min<std::size_t>(regs.bx, 2);
  regs.ax = buttons_;
  regs.bx = counts[b];
  regs.cx = static_cast<std::uint16_t>(x_);
  regs.dx = static_cast<std::uint16_t>(y_);
  counts[b] = 0;
}

void MouseDriver::PressCount(Registers& regs, SegmentRegisters&) { TakeCount(regs, presses_); }

void MouseDriver::ReleaseCount(Registers& regs, SegmentRegisters&) { TakeCount(regs, releases_); }

void MouseDriver::HorizontalRange(Registers& regs, SegmentRegisters&) {
  // The limits may come in either order; sorting them keeps the minimum at or below the maximum,
  // as std::clamp requires. The MoveTo then pulls the pointer into the new range.
  min_x_ = std::min(regs.cx, regs.dx);
  max_x_ = std::max(regs.cx, regs.dx);
  MoveTo(x_, y_);
}

void MouseDriver::VerticalRange(Registers& regs, SegmentRegisters&) {
  min_y_ = std::min(regs.cx, regs.dx);
  max_y_ = std::max(regs.cx, regs.dx);
  MoveTo(x_, y_);
}

void MouseDriver::TextPointer(Registers& regs, SegmentRegisters&) {
  if (regs.bx != 0) return;  // only the software pointer is drawn
  screen_mask_ = regs.cx;
  pointer_mask_ = regs.dx;
  if (pointer_shown()) machine_.video().RedrawCell(row(), column());
}

}  // namespace dos
