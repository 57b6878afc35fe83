// The hide count shared by the back ends.
#include "video/mouse_hiding.h"

#include "video/backend.h"

namespace video {
namespace {

// The library's single-threaded state, as every other mouse field.
std::uint8_t hide_count = 0;

bool MousePresent() { return (MouseFlags & kMousePresent) != 0; }
bool PointerOnScreen() { return (MouseFlags & kMousePointerShown) != 0; }

}  // namespace

void HideMouseCounted(void (*remove_pointer)()) {
  if (!MousePresent()) return;
  if (PointerOnScreen()) {
    if (hide_count == 0) {
      remove_pointer();
      hide_count = 1;
    }
  } else if (hide_count != 0) {
    ++hide_count;
  }
}

void ShowMouseCounted(void (*draw_pointer)()) {
  if (!MousePresent() || !(PointerMode & 0x02) || PointerOnScreen() || hide_count == 0) return;
  if (--hide_count == 0) draw_pointer();
}

std::uint8_t MouseHideCount() { return hide_count; }

void ResetMouseHideCount() { hide_count = 0; }

}  // namespace video
