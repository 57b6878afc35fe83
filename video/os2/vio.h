// A small VIO stand-in: the video calls the OS/2 back end makes, drawn on
// the terminal of terminal_link.h. Only the fields the back end uses exist.
#pragma once

#include <cstdint>

namespace video::os2 {

struct VioConfigInfo {
  std::uint16_t length = 0;   // set to 32 by the caller
  std::uint16_t adapter = 0;  // 0 mono, 1 CGA, 2 EGA, 3 VGA, ...
  std::uint16_t display = 0;  // 0 monochrome monitor, else colour
};

struct VioModeInfo {
  std::uint16_t length = 0;  // set to 34 by the caller
  std::uint8_t type = 0;     // bit 0x01 colour
  std::uint8_t colours = 0;
  std::uint16_t columns = 0;
  std::uint16_t rows = 0;
  std::uint16_t horizontal_resolution = 0;
  std::uint16_t vertical_resolution = 0;
};

struct VioCursorInfo {
  std::uint16_t first_line = 0;
  std::uint16_t last_line = 0;
  std::uint16_t width = 1;
  std::int16_t attr = 0;  // -1 hidden
};

struct VioIntensity {
  std::uint16_t length = 6;
  std::uint16_t type = 2;
  std::uint16_t value = 0;  // 0 blinking, 1 bright backgrounds
};

// What the stand-in reports as the display (tests may change it).
struct VioDisplay {
  std::uint16_t adapter = 3;
  std::uint16_t display = 1;
  std::uint8_t mode_type = 1;
  std::uint16_t vertical_resolution = 400;
};
VioDisplay& VioDisplaySettings();

// Each returns 0 (the back end does not look at the codes).
int VioGetConfig(VioConfigInfo* info);
int VioGetMode(VioModeInfo* mode);
int VioSetMode(const VioModeInfo* mode);
int VioGetCurPos(std::uint16_t* row, std::uint16_t* column);
int VioSetCurPos(std::uint16_t row, std::uint16_t column);
int VioGetCurType(VioCursorInfo* cursor);
int VioSetCurType(const VioCursorInfo* cursor);
// length is in bytes (two per cell); on return, the bytes read.
int VioReadCellStr(std::uint8_t* cells, std::uint16_t* length, std::uint16_t row, std::uint16_t column);
int VioWrtCellStr(const std::uint8_t* cells, std::uint16_t length, std::uint16_t row, std::uint16_t column);
// lines -1 blanks the rectangle; cell is the fill (character, attribute).
int VioScrollUp(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                std::int16_t lines, const std::uint8_t* cell);
int VioScrollDn(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                std::int16_t lines, const std::uint8_t* cell);
int VioSetState(const VioIntensity* state);

}  // namespace video::os2
