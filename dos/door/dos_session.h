// The DOS edition's session defaults: no idle hook and no swapping until
// the configuration chooses, and the multitasking host the door runs
// under (an OS/2 virtual DOS machine, DESQview, Windows in 386 enhanced
// mode), whose time slice the idle hook gives back while the door waits.
#pragma once

#include <cstdint>

namespace door {

// Multitasker kinds of the session.
inline constexpr int kHostNone = 0;
inline constexpr int kHostDesqview = 1;
inline constexpr int kHostOs2Vdm = 2;
inline constexpr int kHostWindowsEnhanced = 3;
inline constexpr int kHostWindowsOther = 4;

// Runs after the shared session defaults: the DOS values, then the
// multitasker detection (the first host found decides).
void DosInitSessionState();

// Points the local console at DESQview's shadow video buffer.
void UseDesqviewShadowBuffer();
// The segment of the screen memory the local console writes to.
std::uint16_t ConsoleScreenSegment();

// The idle hooks.
void ReleaseTimeSliceVdm();
void ReleaseTimeSliceDesqview();
void ReleaseTimeSliceWindows();

}  // namespace door
