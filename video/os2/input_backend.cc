// The keyboard and mouse half of the OS/2 back end, over KBD and MOU.
#include "video/backend.h"
#include "video/keys.h"
#include "video/mouse_hiding.h"
#include "video/os2/dos_services.h"
#include "video/os2/kbd.h"
#include "video/os2/mou.h"
#include "video/os2/os2_backend.h"

namespace video {
namespace {

// Feeds the library's shared keyboard and mouse fields from the KBD and MOU calls. Keys pass
// straight through KeyEvent, while mouse events are drained from a queue into MouseButtons,
// MouseColumn and MouseRow, which the click logic then polls. MouseDriverInit has to succeed
// first, since the other mouse entry points do nothing until it marks the mouse present. Whether
// the pointer is drawn is kept in kMousePointerShown, which the drawing and removing steps here
// must keep true to the screen.
constexpr std::uint8_t kFoldGreyKeys = 0x40;
constexpr std::uint8_t kExtendedKeyboard = 0x80;
constexpr std::uint8_t kMouseUnopened = 0x02;
constexpr int kPointerStackSize = 15;
constexpr std::uint32_t kReleasePollMs = 10;

std::uint16_t mouse_handle = 0;
// The newest saved mode is at index 0; pointer_depth entries are in use.
std::uint8_t pointer_stack[kPointerStackSize];
int pointer_depth = 0;

bool MousePresent() { return (MouseFlags & kMousePresent) != 0; }
bool PointerOnScreen() { return (MouseFlags & kMousePointerShown) != 0; }

// PeekKey and ReadKey: one key event as a KeyCode, grey keys folded.
std::uint16_t KeyEvent(bool wait) {
  os2::KbdKeyInfo info;
  if (wait) {
    os2::KbdCharIn(&info, os2::kIoWait);
  } else {
    os2::KbdPeek(&info);
    // 0 stands for no key here, which is why a real event with code 0 becomes 0xFFFF below.
    if (!(info.status & os2::kKbdComplete)) return 0;
  }
  std::uint16_t key = static_cast<std::uint16_t>(info.scan << 8 | info.character);
  if (key == 0) return 0xFFFF;
  if (KeyboardFlags & kFoldGreyKeys) {
    // Grey keys get the codes of their main-block twins: 0xE00D becomes 0x1C0D, and 0x48E0 becomes
    // 0x4800.
    if (info.scan == 0xE0) {
      key = static_cast<std::uint16_t>(0x1C00 | info.character);
    } else if (info.character == 0xE0) {
      key &= 0xFF00;
    }
  }
  return key;
}

// The buttons of a MOU event's state bits.
std::uint8_t ButtonsOf(std::uint16_t state) {
  std::uint8_t buttons = 0;
  // A button counts as down whether the event reports it with motion or without.
  if (state & (os2::kMouButton1Motion | os2::kMouButton1)) buttons |= kButtonLeft;
  if (state & (os2::kMouButton2Motion | os2::kMouButton2)) buttons |= kButtonRight;
  if (state & (os2::kMouButton3Motion | os2::kMouButton3)) buttons |= kButtonMiddle;
  return buttons;
}

}  // namespace

std::int16_t DetectEnhancedKeyboard() {
  os2::KbdHwId id;
  // KbdGetHWID here reports 0xAB41, so folding gets switched on; the other branch clears all the
  // keyboard flags.
  if (os2::KbdGetHWID(&id) == 0 && (id.id == 0xAB41 || id.id == 0xAB85)) {
    KeyboardFlags |= kFoldGreyKeys | kExtendedKeyboard;
    return 1;
  }
  KeyboardFlags = 0;
  return 0;
}

std::uint16_t PeekKey() { return KeyEvent(false); }

std::uint16_t ReadKey() { return KeyEvent(true); }

std::uint16_t GetShiftState() {
  os2::KbdInfo info;
  os2::KbdGetStatus(&info);
  return info.shift_state;
}

void KeyboardSetup() {
  os2::KbdInfo info;
  // The status is read first so that only the mask changes; the flush afterwards drops keys typed
  // ahead.
  os2::KbdGetStatus(&info);
  info.mask = 6;  // echo off, binary mode
  os2::KbdSetStatus(&info);
  os2::KbdFlushBuffer();
}

std::int16_t MouseDriverInit() {
  // 0 means already open or failed to open; otherwise the button count is returned.
  if (MouseFlags & kMouseOpened) return 0;
  if (os2::MouOpen(&mouse_handle) != 0) return 0;
  // Starting at the centre also gives the arrow-key motion a reference other than 0, 0.
  ClickRow = static_cast<std::uint8_t>(ScreenRows / 2);
  ClickColumn = static_cast<std::uint8_t>(ScreenColumns / 2);
  std::uint16_t mask = 0;
  os2::MouGetEventMask(&mask, mouse_handle);
  mask |= 0x7F;
  os2::MouSetEventMask(&mask, mouse_handle);
  // The pointer starts undrawn with no hide counted, so ShowMouse alone cannot bring it up;
  // DrawPointerByMode does the first drawing.
  MouseFlags = static_cast<std::uint8_t>((MouseFlags | kMouseOpened | kMousePresent) & ~kMousePointerShown);
  MouseColumn = static_cast<std::uint8_t>(ScreenColumns / 2);
  MouseRow = static_cast<std::uint8_t>(ScreenRows / 2);
  std::uint16_t buttons = 0;
  os2::MouGetNumButtons(&buttons, mouse_handle);
  if (buttons > 2) MouseFlags |= kMouseThreeButtons;
  os2::MouFlushQue(mouse_handle);
  return static_cast<std::int16_t>(buttons);
}

// RemovePointer clears the shown flag, so a second hide only counts up: two hides need two
// ShowMouse calls.
void HideMouse() { HideMouseCounted(os2::RemovePointer); }

void ShowMouse() {
  ShowMouseCounted([] {
    os2::MouDrawPtr(mouse_handle);
    MouseFlags |= kMousePointerShown;
  });
}

void SetMousePos(std::uint8_t column, std::uint8_t row) {
  if (!MousePresent()) return;
  // The fields are set at once, without waiting for an event; note that MouSetPtrPos takes the row
  // first.
  MouseColumn = column;
  MouseRow = row;
  os2::MouSetPtrPos(row, column, mouse_handle);
}

void MouseHome() {
  if (!MousePresent()) return;
  MouseRow = static_cast<std::uint8_t>(ScreenRows / 2);
  MouseColumn = static_cast<std::uint8_t>(ScreenColumns / 2);
  os2::MouSetPtrPos(MouseRow, MouseColumn, mouse_handle);
  // Events still queued would move the position away from the centre again.
  os2::MouFlushQue(mouse_handle);
  MouseButtons = 0;
}

void ReadMouseState() {
  if (!MousePresent()) return;
  // A terminal may send a press and its release in one read: the queue is
  // drained up to the first change of the buttons, so no click goes unseen.
  for (;;) {
    os2::MouQueueInfo queue;
    os2::MouGetNumQueEl(&queue, mouse_handle);
    // An empty queue leaves the last known buttons and position in place.
    if (queue.events == 0) return;
    os2::MouEventInfo event;
    std::uint16_t no_wait = 0;
    if (os2::MouReadEventQue(&event, &no_wait, mouse_handle) != 0) return;
    std::uint8_t buttons = ButtonsOf(event.state);
    // Compared before the field is overwritten. Plain motion is skipped through to its latest
    // position, while a button change ends the call and leaves later events for the next one.
    bool changed = buttons != MouseButtons;
    MouseButtons = buttons;
    MouseColumn = static_cast<std::uint8_t>(event.column);
    MouseRow = static_cast<std::uint8_t>(event.row);
    if (changed) return;
  }
}

void WaitMouseRelease() {
  if (!MousePresent()) return;
  // Reports come only as the user acts: wait a little between looks
  // rather than spin.
  for (ReadMouseState(); MouseButtons != 0; ReadMouseState()) os2::DosSleep(kReleasePollMs);
}

void PushPointerMode(std::uint8_t mode) {
  if (!MousePresent()) return;
  // At the full depth of 15 the shift below overwrites the oldest saved mode, and the push still
  // takes effect.
  if (pointer_depth < kPointerStackSize) ++pointer_depth;
  for (int i = pointer_depth - 1; i > 0; --i) pointer_stack[i] = pointer_stack[i - 1];
  pointer_stack[0] = PointerMode;
  ReadMouseState();
  PointerMode = mode;
  // Removed and drawn again so that the new mode decides: without bit 0x02 the pointer stays off.
  os2::RemovePointer();
  os2::DrawPointerByMode();
}

void PopPointerMode() {
  if (!MousePresent()) return;
  os2::RemovePointer();
  // With nothing saved the mode stays as it is and the pointer is merely redrawn.
  if (pointer_depth != 0) {
    PointerMode = pointer_stack[0];
    for (int i = 0; i < pointer_depth - 1; ++i) pointer_stack[i] = pointer_stack[i + 1];
    --pointer_depth;
  }
  os2::DrawPointerByMode();
}

namespace os2 {

int PointerModeDepth() { return pointer_depth; }

void RemovePointer() {
  if (!MousePresent() || !PointerOnScreen()) return;
  // Leaves the hide count alone; HideMouseCounted does the counting for HideMouse.
  MouseFlags &= static_cast<std::uint8_t>(~kMousePointerShown);
  MouPtrRect all;
  // Last row and column, not sizes: 80 x 25 gives bottom 24 and right 79.
  all.bottom = static_cast<std::uint16_t>(ScreenRows - 1);
  all.right = static_cast<std::uint16_t>(ScreenColumns - 1);
  MouRemovePtr(&all, mouse_handle);
}

void DrawPointerByMode() {
  if (!MousePresent() || !(PointerMode & 0x02) || PointerOnScreen()) return;
  MouseFlags |= kMousePointerShown;
  MouDrawPtr(mouse_handle);
}

void RefreshPointer() {
  if (!MousePresent()) return;
  MouFlushQue(mouse_handle);
  // Clearing the flag makes DrawPointerByMode draw even when the pointer was already marked as
  // shown.
  MouseFlags &= static_cast<std::uint8_t>(~kMousePointerShown);
  DrawPointerByMode();
}

void CloseMouse() {
  if (MouseFlags & kMouseOpened) MouClose(mouse_handle);
  // The whole byte is replaced, so MouseDriverInit can open the mouse again; hides and saved modes
  // are dropped too, or they would carry over into that next session.
  MouseFlags = kMouseUnopened;
  ResetMouseHideCount();
  pointer_depth = 0;
}

}  // namespace os2
}  // namespace video
