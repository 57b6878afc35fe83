// What the OS/2 back end offers beyond the shared operation set.
#pragma once

#include <cstdint>

namespace video::os2 {

// Sets the screen lines by font code: 0x1111/0x1114 25 rows, 0x1112 50 (43
// on displays of 350 lines or fewer); other codes change nothing.
void SetScreenLines(std::uint16_t font);

// The mouse back end's own state, for the library's tests and tools.
int PointerModeDepth();
// Takes the pointer off or draws it by the mode, without the hide count.
void RemovePointer();
void DrawPointerByMode();
// Keeps the mode, drops queued events and draws the pointer again.
void RefreshPointer();
// Closes the mouse; the library works without one afterwards.
void CloseMouse();

// Sounds ticks x 55 ms of 2350 - value hertz.
void SoundTone(std::uint16_t ticks, std::uint16_t value);
// Sets SessionType from the process information.
void ReadSystemInfo();
// Writes a NUL-terminated text to standard output, a byte per call.
void WriteStdoutString(const char* text);

}  // namespace video::os2
