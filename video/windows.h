// Overlapping text windows: open, close, activate, move and shadow.
//
// Each window saves the cells under it (and under its shadow) so that
// closing it puts the screen back exactly; windows have no contents of their
// own beyond the screen. The newest (active) window is on top and receives
// the output of window_output.h.
#pragma once

#include <cstdint>

#include "video/box.h"

namespace video {

struct TextWindow {
  TextWindow* below = nullptr;
  TextWindow* above = nullptr;
  SavedRect* saved_under = nullptr;
  std::uint8_t* shadow_save = nullptr;  // right strip (2 per row), then bottom strip
  const char* title = nullptr;          // the caller's text, not copied
  std::uint8_t title_position = 0;      // 1 left, 2 centre, else right
  std::uint8_t title_attr = 0;
  std::int32_t handle = 0;
  std::int16_t help_category = 0;
  std::uint16_t outer_top_left = 0;
  std::uint16_t outer_bottom_right = 0;
  std::uint16_t inner_top_left = 0;
  std::uint16_t inner_bottom_right = 0;
  std::uint16_t cursor = 0;  // screen coordinates
  std::uint8_t box_type = 0;
  std::uint8_t border_attr = 0;
  std::uint8_t fill_attr = 0;
  std::uint8_t text_attr = 0;
  std::uint8_t shadow_attr = 255;  // 255: no shadow
};

inline constexpr std::uint8_t kGrowFromCentre = 0x80;

// The character windows are filled and cleared with.
extern std::uint8_t WindowFillChar;
// The help category made current by activation and closing.
extern std::int16_t CurrentHelpCategory;

// The active window, null when none is open.
TextWindow* ActiveWindow();
// Number of open windows.
int OpenWindowCount();

// Opens a window on the screen rectangle; its handle, or -1 (VideoError 2, 5, 9).
std::int32_t OpenWindow(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right,
                        std::uint8_t box_type, std::uint8_t border_attr, std::uint8_t attr);
// OpenWindow after centring horizontally (flag 1) and/or vertically (flag 2).
std::int32_t OpenCenteredWindow(std::uint8_t flags, std::int16_t top, std::int16_t left,
                                std::int16_t bottom, std::int16_t right, std::uint8_t box_type,
                                std::uint8_t border_attr, std::uint8_t attr);
// Closes the active window, restoring the screen under it; 0 or -1 (4).
std::int16_t CloseWindow();
// Closes every window; 0, or -1 (4) when none was open.
std::int16_t CloseAllWindows();
// Brings the window with handle to the top; 0 or -1 (4, 3).
std::int16_t ActivateWindow(std::int32_t handle);
// Moves the active window's outer top-left corner; 0, -1 (4, 5) or -2 (2).
std::int16_t MoveWindow(std::int16_t row, std::int16_t column);
// Gives the active window a shadow in attr, or takes it away; 0, -1 (4), -2 (2).
std::int16_t SetWindowShadow(std::uint8_t on, std::uint8_t attr);

}  // namespace video
