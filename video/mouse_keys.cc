// Mouse clicks, double clicks, holds and pointer motion as KeyCodes.
#include <algorithm>

#include "video/backend.h"
#include "video/keys.h"

namespace video {
namespace {

// Turns polled button states into one pending KeyCode. A press, or the release of a held button,
// starts a timed interval; MouseToKey counts further button changes, and when the interval ends
// ClassifyPress maps the count to a hold, release, click or double click. The code stays pending
// over later calls until ReadMouseKey takes it or ResetMouseClick drops it, so callers have to
// keep polling. In pointer mode 1 an idle mouse sends arrow keys to the ring instead.
struct ClickState {
  KeyCode pending = 0;
  bool timing = false;          // a press is being timed
  std::uint32_t press_time = 0;
  std::uint8_t press_buttons = 0;
  std::uint8_t previous = 0;    // buttons at the last look
  std::uint8_t transitions = 0;
};

ClickState click;

// The click kind once the interval after a press is over.
std::uint8_t ClassifyPress(std::uint8_t buttons) {
  std::uint8_t p = click.press_buttons;
  bool mode3 = (PointerMode & 3) == 3;
  switch (click.transitions) {
    // No change since timing began: the buttons were already down then, so the hold goes on.
    case 0: return buttons ? static_cast<std::uint8_t>(buttons | kMouseHeld) : 0;
    case 1:
      // One change is a press still down or, with previous at 0, the release of a button held past
      // an earlier interval.
      return click.previous ? static_cast<std::uint8_t>(buttons | kMouseHeld)
                            : static_cast<std::uint8_t>(p | kMouseReleased);
    case 2: return static_cast<std::uint8_t>(p | kMouseClick);
    case 3: return 0;  // a second press still down: wait for its release
    default: return static_cast<std::uint8_t>(p | (mode3 ? kMouseDoubleClick : kMouseClick));
  }
}

void Stuff(KeyCode key, int times) {
  for (int i = 0; i < times; ++i) StuffKey(key);
}

// Pointer motion in mode 1 becomes arrow keys in the ring.
void MotionToArrows() {
  // Both at 0 mean there is no reference position yet: take one and send nothing.
  if (ClickColumn == 0 && ClickRow == 0) {
    ClickColumn = MouseColumn;
    ClickRow = MouseRow;
    return;
  }
  int dr = MouseRow - ClickRow, dc = MouseColumn - ClickColumn;
  if (dr == 0 && dc == 0) return;
  // At least one arrow for any motion: 5 rows down give 2 kKeyDown, 1 column right gives 1
  // kKeyRight.
  if (dr != 0) Stuff(dr < 0 ? kKeyUp : kKeyDown, std::max(1, std::abs(dr) / 2));
  if (dc != 0) Stuff(dc < 0 ? kKeyLeft : kKeyRight, std::max(1, std::abs(dc) / 4));
  ClickColumn = MouseColumn;
  ClickRow = MouseRow;
  // A pointer against a border jumps to the other side so motion goes on.
  int col = MouseColumn, row = MouseRow;
  int last_col = ScreenColumns - 1, last_row = ScreenRows - 1;
  if (col == 0 || col == last_col) col = col == 0 ? last_col : 0;
  if (row == 0 || row == last_row) row = row == 0 ? last_row : 0;
  if (col != MouseColumn || row != MouseRow) {
    SetMousePos(static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row));
    // The reference follows the jump, or the next call would take it for motion across the whole
    // screen.
    ClickColumn = static_cast<std::uint8_t>(col);
    ClickRow = static_cast<std::uint8_t>(row);
  }
}

}  // namespace

KeyCode MouseToKey() {
  if (PointerMode == 0 || !(MouseFlags & kMousePresent)) return 0;
  ReadMouseState();
  std::uint8_t buttons = MouseButtons;
  if (click.timing) {
    if (buttons != click.previous) {
      click.previous = buttons;
      ++click.transitions;
      return click.pending;
    }
    // A fourth change ends the wait early: press, release, press, release is complete.
    if (ReadTicks() - click.press_time <= kClickInterval && click.transitions < 4) return click.pending;
    std::uint8_t code = ClassifyPress(buttons);
    if ((PointerMode & 3) != 3 && code > kMouseHeld) {
      WaitMouseRelease();
      code = static_cast<std::uint8_t>(click.press_buttons | kMouseClick);
    }
    // At 3 changes the timing stays on, so the second release makes 4 and the next call classifies
    // it.
    if (click.transitions != 3) {
      click.timing = false;
      click.transitions = 0;
    }
    ClickColumn = MouseColumn;
    ClickRow = MouseRow;
    click.pending = code ? static_cast<KeyCode>(kMouseEvent | code) : 0;
    return click.pending;
  }
  if (buttons) {
    click.press_buttons = buttons;
    click.press_time = ReadTicks();
    click.timing = true;
    if (buttons != click.previous) {
      click.previous = buttons;
      ++click.transitions;
    }
    return click.pending;
  }
  if (click.previous) {
    click.press_time = ReadTicks();
    click.timing = true;
    click.previous = 0;
    ++click.transitions;
    return click.pending;
  }
  if ((PointerMode & 3) == 1 && click.pending == 0) {
    MotionToArrows();
    return 0;
  }
  return click.pending;
}

KeyCode ReadMouseKey() {
  // Taken before the reset, which clears it.
  KeyCode code = click.pending;
  ResetMouseClick();
  if (PointerMode == 1) {
    if (code & kButtonLeft) return kKeyEnter;
    if (code & kButtonRight) return kKeyEsc;
  } else if (PointerMode == 2) {
    if (code & kButtonLeft) return code;
    if (code & kButtonRight) return kKeyEsc;
  }
  return code;
}

void ResetMouseClick() {
  click.pending = 0;
  click.timing = false;
  click.press_time = 0;
  click.transitions = 0;
  // A button still down counts as no change, so it is next reported as held, not as a new press.
  click.previous = MouseButtons;
}

}  // namespace video
