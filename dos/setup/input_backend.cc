// The keyboard, mouse and clock half of the DOS back end: the BIOS keyboard
// service, the INT 33h mouse driver in text mode, the BIOS tick count and a
// delay on the timer chip.
#include "dos/setup/dos_backend.h"
#include "platform/dos/bios_data_area.h"
#include "video/backend.h"
#include "video/mouse_hiding.h"

namespace video {
namespace {

using ::dos::Registers;
namespace bda = ::dos::bda;

constexpr std::uint8_t kFoldGreyKeys = 0x40;
constexpr std::uint8_t kExtendedKeyboard = 0x80;
// MouseDriverReset stores this value whole, so it replaces every MouseFlags bit at once rather
// than masking some out.
constexpr std::uint8_t kMouseAfterExit = 0x03;
constexpr std::uint8_t kInsertBit = 0x80;
constexpr std::uint8_t kIret = 0xCF;
constexpr int kPointerStackSize = 15;
constexpr std::uint16_t kScreenMask = 0xFFFF;
// The driver ANDs the cell under the pointer with the screen mask and XORs it with this one. The
// character stays and the colour bits flip, without blink or intensity: cell 1F41h shows as 6841h.
constexpr std::uint16_t kPointerMask = 0x7700;
constexpr std::uint32_t kCountsPerMs = 1193;

struct PointerEntry {
  std::uint8_t mode, column, row;
};
// Entry 0 is the newest; pointer_depth runs from 0 to 15.
PointerEntry pointer_stack[kPointerStackSize];
int pointer_depth = 0;

bool MousePresent() { return (MouseFlags & kMousePresent) != 0; }
bool MouseOpened() { return (MouseFlags & kMouseOpened) != 0; }
bool PointerOnScreen() { return (MouseFlags & kMousePointerShown) != 0; }

using dos_backend::Call;

Registers MouseCall(std::uint16_t function, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
  return Call(0x33, function, bx, cx, dx);
}

std::uint8_t ShiftByte() { return dos_backend::LinkedMachine().Peek8({bda::kSegment, bda::kShiftFlags}); }
void SetShiftByte(std::uint8_t value) { dos_backend::LinkedMachine().Poke8({bda::kSegment, bda::kShiftFlags}, value); }

// Zero means "no key" to callers of PeekKey, so a key word of 0 is turned into FFFFh. With folding
// on, grey keys take the codes of the older keyboard: E00Dh becomes 1C0Dh and 48E0h becomes 4800h.
std::uint16_t FoldKey(std::uint16_t key) {
  if (key == 0) return 0xFFFF;
  if (KeyboardFlags & kFoldGreyKeys) {
    if ((key >> 8) == 0xE0) return static_cast<std::uint16_t>(0x1C00 | (key & 0xFF));
    if ((key & 0xFF) == 0xE0) return static_cast<std::uint16_t>(key & 0xFF00);
  }
  return key;
}

// The driver counts its hide calls, so a second hide would need a second show. The flag test keeps
// the calls paired.
void RemovePointer() {
  if (!PointerOnScreen()) return;
  MouseCall(2);
  MouseFlags &= static_cast<std::uint8_t>(~kMousePointerShown);
}

void DrawPointerByMode() {
  if (!MousePresent() || !(PointerMode & 0x02) || PointerOnScreen()) return;
  MouseCall(1);
  MouseFlags |= kMousePointerShown;
}

void SaveEntry() {
  // At 15 entries the depth stays put, and the shift below lets the oldest entry fall off the end.
  if (pointer_depth < kPointerStackSize) ++pointer_depth;
  for (int i = pointer_depth - 1; i > 0; --i) pointer_stack[i] = pointer_stack[i - 1];
  pointer_stack[0] = {PointerMode, MouseColumn, MouseRow};
}

void RestoreEntry() {
  if (pointer_depth == 0) return;
  PointerMode = pointer_stack[0].mode;
  MouseColumn = pointer_stack[0].column;
  MouseRow = pointer_stack[0].row;
  for (int i = 0; i < pointer_depth - 1; ++i) pointer_stack[i] = pointer_stack[i + 1];
  --pointer_depth;
}

}  // namespace

// Function 12h must report the same shift byte that lies in the BIOS data area. One match could be
// chance, so the Insert bit is flipped in memory and the function has to follow it.
std::int16_t DetectEnhancedKeyboard() {
  std::uint8_t found = ShiftByte();
  std::int16_t result = 0;
  if (Call(0x16, 0x1200).al() == found) {
    SetShiftByte(found ^ kInsertBit);
    if (Call(0x16, 0x1200).al() == (found ^ kInsertBit)) {
      KeyboardFlags |= kFoldGreyKeys | kExtendedKeyboard;
      result = 1;
    }
    // The Insert state ends as it was found.
    SetShiftByte(ShiftByte() ^ kInsertBit);
  }
  return result;
}

// A set zero flag means that the buffer is empty. A waiting key stays there for ReadKey, which
// folds it in the same way, so both give the same code.
std::uint16_t PeekKey() {
  Registers r = Call(0x16, KeyboardFlags & kExtendedKeyboard ? 0x1100 : 0x0100);
  if (r.zero) return 0;
  return FoldKey(r.ax);
}

std::uint16_t ReadKey() { return FoldKey(Call(0x16, KeyboardFlags & kExtendedKeyboard ? 0x1000 : 0x0000).ax); }

std::uint16_t GetShiftState() {
  return dos_backend::LinkedMachine().Peek16({bda::kSegment, bda::kShiftFlags});
}

// The BIOS keyboard needs no preparing.
void KeyboardSetup() {}

// Returns the driver's button count, or 0 when there is no driver or it is already open. A driver
// that reports FFFFh for two buttons yields -1, which still counts as success in VideoLibraryInit.
std::int16_t MouseDriverInit() {
  if (MouseOpened()) return 0;
  if ((dos_backend::DosVersion() >> 8) < 2) return 0;
  // A driver's vector is neither empty nor aimed at an IRET.
  Registers regs;
  ::dos::SegmentRegisters sregs;
  regs.ax = 0x3533;
  dos_backend::Interrupt(0x21, regs, sregs);
  ::dos::FarPtr handler{sregs.es, regs.bx};
  if (handler.IsNull() || dos_backend::LinkedMachine().Peek8(handler) == kIret) return 0;
  Registers reset = MouseCall(0);
  if (reset.ax == 0) return 0;
  // The driver's reset leaves the pointer hidden, so the shown flag is cleared to match.
  MouseFlags = static_cast<std::uint8_t>((MouseFlags | kMouseOpened) & ~kMousePointerShown);
  dos_backend::SetMouseRanges();
  MouseColumn = static_cast<std::uint8_t>(ScreenColumns / 2);
  MouseRow = static_cast<std::uint8_t>(ScreenRows / 2);
  MouseFlags |= kMousePresent;
  if (reset.bx == 3) MouseFlags |= kMouseThreeButtons;
  return static_cast<std::int16_t>(reset.bx);
}

void HideMouse() { HideMouseCounted(RemovePointer); }

void ShowMouse() {
  ShowMouseCounted([] {
    MouseCall(1);
    MouseFlags |= kMousePointerShown;
  });
}

void SetMousePos(std::uint8_t column, std::uint8_t row) {
  if (!MousePresent()) return;
  MouseColumn = column;
  MouseRow = row;
  // The driver works in units of 8 to a text cell: column 40, row 12 goes out as 320, 96.
  MouseCall(4, 0, static_cast<std::uint16_t>(column * 8), static_cast<std::uint16_t>(row * 8));
}

void MouseHome() {
  if (!MousePresent()) return;
  MouseColumn = static_cast<std::uint8_t>(ScreenColumns / 2);
  MouseRow = static_cast<std::uint8_t>(ScreenRows / 2);
  MouseCall(4, 0, static_cast<std::uint16_t>(MouseColumn * 8), static_cast<std::uint16_t>(MouseRow * 8));
  ReadMouseState();
  // Reading the counts clears them in the driver.
  if (MouseFlags & kMouseThreeButtons) {
    MouseCall(5, 2);
    MouseCall(6, 2);
  }
  for (std::uint16_t button : {1, 0}) {
    MouseCall(5, button);
    MouseCall(6, button);
  }
  // A button still held at this point is forgotten until the next ReadMouseState.
  MouseButtons = 0;
}

void ReadMouseState() {
  if (!MousePresent()) return;
  Registers r = MouseCall(3);
  MouseButtons = r.bl();
  MouseColumn = static_cast<std::uint8_t>(r.cx / 8);
  MouseRow = static_cast<std::uint8_t>(r.dx / 8);
}

void WaitMouseRelease() {
  if (!MousePresent()) return;
  // Reports come only as the user acts: let a tick pass between looks.
  for (ReadMouseState(); MouseButtons != 0; ReadMouseState()) DelayMs(55);
}

void PushPointerMode(std::uint8_t mode) {
  if (!MousePresent()) return;
  // The position is fetched first, so that the entry saved next holds where the pointer is now and
  // not where it was last read.
  ReadMouseState();
  SaveEntry();
  PointerMode = mode & 0x03;
  RemovePointer();
  DrawPointerByMode();
}

void PopPointerMode() {
  if (!MousePresent()) return;
  RemovePointer();
  RestoreEntry();
  DrawPointerByMode();
}

std::uint32_t ReadTicks() {
  ::dos::Machine& pc = dos_backend::LinkedMachine();
  // The count is 32 bits wide, and a timer interrupt between its halves could tear it: 0000FFFFh
  // turning into 00010000h might read as 0001FFFFh. Interrupts are on afterwards, whatever they
  // were before.
  pc.SetInterrupts(false);
  std::uint32_t ticks = pc.Peek32({bda::kSegment, bda::kTickCount});
  pc.SetInterrupts(true);
  return ticks;
}

void RingBell() { Call(0x10, 0x0E07); }

// Channel 0 goes to mode 2 for the wait, because in mode 3 it counts down by twos and ReadPitTime
// would run at double speed. A divisor of 0 means 65536, so the tick rate stays the same. The
// argument is taken as unsigned: -1 waits 65535 ms.
void DelayMs(std::int16_t milliseconds) {
  ::dos::Machine& pc = dos_backend::LinkedMachine();
  pc.Out(0x43, 0x34);
  pc.Out(0x40, 0);
  pc.Out(0x40, 0);
  std::int64_t remaining = static_cast<std::int64_t>(static_cast<std::uint16_t>(milliseconds)) * kCountsPerMs;
  std::uint32_t last = dos_backend::ReadPitTime();
  while (remaining > 0) {
    std::uint32_t now = dos_backend::ReadPitTime();
    // Unsigned subtraction survives the wrap of the tick word: 00000010h less FFFFFFF0h is 20h.
    remaining -= static_cast<std::int64_t>(now - last);
    last = now;
  }
  pc.Out(0x43, 0x36);
  pc.Out(0x40, 0);
  pc.Out(0x40, 0);
}

namespace dos_backend {

void SetMouseRanges() {
  // The limits are the left edges of the last cells: 632 and 192 on an 80 by 25 screen.
  MouseCall(7, 0, 0, static_cast<std::uint16_t>((ScreenColumns - 1) * 8));
  MouseCall(8, 0, 0, static_cast<std::uint16_t>((ScreenRows - 1) * 8));
  MouseCall(0x0A, 0, kScreenMask, kPointerMask);
}

void MouseResetForScreen() {
  if (!MouseOpened()) return;
  // Kept aside rather than on the pointer stack, so that a full stack does
  // not lose its oldest entry to a change of the screen size.
  PointerEntry kept{PointerMode, MouseColumn, MouseRow};
  MouseCall(0);
  SetMouseRanges();
  PointerMode = kept.mode;
  MouseColumn = kept.column;
  MouseRow = kept.row;
  MouseCall(4, 0, static_cast<std::uint16_t>(MouseColumn * 8), static_cast<std::uint16_t>(MouseRow * 8));
  // Without this DrawPointerByMode would take the pointer as still shown and return early, though
  // the reset has hidden it.
  MouseFlags &= static_cast<std::uint8_t>(~kMousePointerShown);
  if (MousePresent()) DrawPointerByMode();
}

void MouseDriverReset() {
  if (!MouseOpened()) return;
  MouseCall(0);
  MouseFlags = kMouseAfterExit;
  ResetMouseHideCount();
  pointer_depth = 0;
}

void SetShiftFlags(bool on, std::uint8_t bits) {
  std::uint8_t value = ShiftByte();
  SetShiftByte(on ? static_cast<std::uint8_t>(value | bits) : static_cast<std::uint8_t>(value & ~bits));
}

// Joins the low tick word and the timer's progress within the tick into one rising number. The low
// half is linear only while channel 0 runs in mode 2, as DelayMs sets it.
std::uint32_t ReadPitTime() {
  ::dos::Machine& pc = LinkedMachine();
  pc.SetInterrupts(false);
  // Makes the next read of port 20h return the pending interrupt requests; bit 0 is the timer's.
  pc.Out(0x20, 0x0A);
  pc.Out(0x43, 0x00);
  std::uint8_t request = pc.In(0x20);
  std::uint8_t low = pc.In(0x40);
  std::uint8_t high = pc.In(0x40);
  // The channel counts down, so its complement counts up: a latched FFF0h gives 000Fh. A small
  // value beside a pending request means the reload came before the latch, and the tick is still
  // owed.
  std::uint16_t count = static_cast<std::uint16_t>(~(low | high << 8));
  std::uint8_t mask = pc.In(0x21);
  pc.Out(0x21, 0xFF);
  std::uint16_t tick = pc.Peek16({bda::kSegment, bda::kTickCount});
  pc.Out(0x21, mask);
  pc.SetInterrupts(true);
  // The tick has passed but its interrupt has not counted it yet.
  if ((request & 0x01) && count <= 0xFF) ++tick;
  return static_cast<std::uint32_t>(tick) << 16 | count;
}

int PointerStackDepth() { return pointer_depth; }

}  // namespace dos_backend
}  // namespace video
