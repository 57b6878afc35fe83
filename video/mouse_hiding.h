// The mouse pointer's hide count, which both back ends keep the same way:
// the first HideMouse over a drawn pointer takes it off and counts 1,
// further hides while it is off count up, and the ShowMouse that brings the
// count back to 0 draws it again (only when the pointer mode wants it
// drawn). The back ends give the steps that take the pointer off and draw
// it on their own device.
#pragma once

#include <cstdint>

namespace video {

// HideMouse: `remove_pointer` runs when a drawn pointer has to go.
void HideMouseCounted(void (*remove_pointer)());
// ShowMouse: `draw_pointer` runs when the last hide is undone; the back end
// marks the pointer drawn there.
void ShowMouseCounted(void (*draw_pointer)());
// The hides not yet undone; 0 again when the mouse is closed or reset.
std::uint8_t MouseHideCount();
void ResetMouseHideCount();

}  // namespace video
