// Start and end of the library in the OS/2 edition, and the small system
// services: session type, bell, ticks, delays and the plain writer.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "video/backend.h"
#include "video/cells.h"
#include "video/keys.h"
#include "video/os2/dos_services.h"
#include "video/os2/os2_backend.h"
#include "video/os2/terminal_link.h"
#include "video/os2/vio.h"

namespace video {
namespace {

bool initialised = false;
bool exit_registered = false;
std::uint16_t start_position = 0;
std::uint16_t start_shape = 0;

void ExitAtProgramEnd() { VideoLibraryExit(); }

// The screens need 80 x 24 cells; a smaller terminal cannot show them. The
// sysop is told the size needed and the size they have, on standard error.
void RefuseSmallScreen() {
  os2::VioModeInfo mode;
  mode.length = 34;
  os2::VioGetMode(&mode);
  if (mode.columns >= kMinColumns && mode.rows >= kMinRows) return;
  os2::CloseTerminal();
  std::fprintf(stderr,
               "The screens need at least %d columns and %d rows.\n"
               "This terminal has %d columns and %d rows: make it larger.\n",
               kMinColumns, kMinRows, mode.columns, mode.rows);
  std::exit(1);
}

// Without a terminal no key can come and nothing can be seen: the screens
// would wait for ever.
void RefuseMissingTerminal() {
  if (os2::TerminalIsInteractive()) return;
  os2::CloseTerminal();
  std::fputs("The screens need a terminal: standard input and output are not one.\n", stderr);
  std::exit(1);
}

}  // namespace

void VideoLibraryInit() {
  if (initialised) {
    // The terminal is given back first, or the message would vanish with
    // the library's screen. On Linux a refusal is told on standard error,
    // with the exit code every refusal of these programs has.
    VideoLibraryExit();
    std::fputs("\nVideo library has already been initialized!\n", stderr);
    std::exit(1);
  }
  initialised = true;
  os2::ReadSystemInfo();
  os2::OpenTerminal();
  RefuseMissingTerminal();
  RefuseSmallScreen();
  SetupVideoBuffer();
  start_position = GetCursorPos();
  start_shape = SetCursorShape(0);
  SetCursorType(0);
  KeyboardInit((VideoOptions & kOptMouse) != 0);
  if (MouseFlags & kMouseOpened) VideoFeatures |= kFeatMouse;
  if ((VideoOptions & kOptEnhancedKeyboard) && DetectEnhancedKeyboard()) VideoFeatures |= kFeatEnhancedKeyboard;
  if (VideoOptions & kOptNls) VideoFeatures &= static_cast<std::uint16_t>(~kFeatNls);
  if (!exit_registered) {
    exit_registered = true;
    std::atexit(ExitAtProgramEnd);
  }
}

void VideoLibraryExit() {
  if (!initialised) return;
  KeyboardExit();
  SetCursorShape(start_shape);
  if (VideoOptions & kOptRestoreCursor) SetCursorPos(start_position);
  VideoCleanup();
  os2::CloseTerminal();
  initialised = false;
}

std::uint32_t ReadTicks() {
  std::uint32_t ms = 0;
  os2::DosQuerySysInfo(os2::kQsvMsCount, &ms);
  return ms / 55;
}

void RingBell() { os2::SoundTone(1, 800); }

void DelayMs(std::int16_t milliseconds) {
  if (milliseconds > 0) os2::DosSleep(static_cast<std::uint32_t>(milliseconds));
}

namespace os2 {

void ReadSystemInfo() {
  ProcessInfo process;
  DosGetInfoBlocks(&process);
  SessionType = static_cast<std::uint8_t>(process.process_type);
}

void SoundTone(std::uint16_t ticks, std::uint16_t value) {
  DosBeep(static_cast<std::uint32_t>(2350 - value), static_cast<std::uint32_t>(ticks) * 55);
}

void WriteStdoutString(const char* text) {
  for (const char* p = text; p && *p; ++p) {
    std::uint32_t written = 0;
    DosWrite(1, p, 1, &written);
  }
}

}  // namespace os2
}  // namespace video
