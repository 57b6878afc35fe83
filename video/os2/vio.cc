// The VIO stand-in over the terminal's cell shadow.
#include "video/os2/vio.h"

#include <algorithm>

#include "platform/term/screen_shadow.h"
#include "video/os2/terminal_link.h"

namespace video::os2 {
namespace {

VioDisplay display;
// The exact scan lines are kept here because the terminal knows three styles only; VioGetCurType
// could not work them out from a style.
VioCursorInfo cursor_lines = {11, 12, 1, 0};

term::ScreenShadow& Screen() { return LinkedTerminal().screen(); }

// A shape in scan lines as the terminal's cursor styles.
term::CursorShape StyleOf(const VioCursorInfo& c) {
  int height = c.last_line - c.first_line + 1;
  if (c.first_line == 0) return term::CursorShape::kFullBlock;
  return height <= 3 ? term::CursorShape::kUnderline : term::CursorShape::kHalfBlock;
}

int Scroll(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right, std::int16_t lines,
           const std::uint8_t* cell, bool up) {
  // -1 (and anything beyond the rectangle) blanks it all.
  int n = lines < 0 ? 0 : lines;
  // Of the fill cell only the attribute is handed on.
  Screen().Scroll(top, left, bottom, right, n, up, cell[1]);
  return 0;
}

}  // namespace

VioDisplay& VioDisplaySettings() { return display; }

int VioGetConfig(VioConfigInfo* info) {
  info->adapter = display.adapter;
  info->display = display.display;
  return 0;
}

int VioGetMode(VioModeInfo* mode) {
  term::TerminalSize size = LinkedTerminal().QuerySize();
  mode->type = display.mode_type;
  mode->colours = 4;
  // A negative size would wrap in the cast, -1 becoming 65535, so it is raised to 0 first.
  mode->columns = static_cast<std::uint16_t>(std::max(size.columns, 0));
  mode->rows = static_cast<std::uint16_t>(std::max(size.rows, 0));
  mode->horizontal_resolution = 720;
  mode->vertical_resolution = display.vertical_resolution;
  return 0;
}

int VioSetMode(const VioModeInfo* mode) {
  // Only the rows are taken from the mode; the shadow keeps its width.
  Screen().Resize(Screen().columns(), mode->rows);
  return 0;
}

int VioGetCurPos(std::uint16_t* row, std::uint16_t* column) {
  *row = static_cast<std::uint16_t>(Screen().cursor().row);
  *column = static_cast<std::uint16_t>(Screen().cursor().column);
  return 0;
}

int VioSetCurPos(std::uint16_t row, std::uint16_t column) {
  Screen().SetCursorPosition(row, column);
  return 0;
}

int VioGetCurType(VioCursorInfo* cursor) {
  *cursor = cursor_lines;
  return 0;
}

int VioSetCurType(const VioCursorInfo* cursor) {
  // The record is stored even when it hides the cursor, so a later query still returns its lines
  // with attr -1.
  cursor_lines = *cursor;
  Screen().SetCursorVisible(cursor->attr != -1);
  if (cursor->attr != -1) Screen().SetCursorShape(StyleOf(*cursor));
  return 0;
}

int VioReadCellStr(std::uint8_t* cells, std::uint16_t* length, std::uint16_t row, std::uint16_t column) {
  int count = *length / 2;
  term::Cell run[256];
  // One call moves at most 256 cells, the size of run. Fewer may come back, and length then tells
  // the caller how many bytes of cells were filled.
  int got = Screen().Get(row, column, run, std::min(count, 256));
  for (int i = 0; i < got; ++i) {
    cells[2 * i] = run[i].ch;
    cells[2 * i + 1] = run[i].attr;
  }
  *length = static_cast<std::uint16_t>(got * 2);
  return 0;
}

int VioWrtCellStr(const std::uint8_t* cells, std::uint16_t length, std::uint16_t row, std::uint16_t column) {
  // An odd last byte is dropped and anything past 512 bytes is cut: a length of 161 writes 80
  // cells.
  int count = std::min(length / 2, 256);
  term::Cell run[256];
  for (int i = 0; i < count; ++i) run[i] = {cells[2 * i], cells[2 * i + 1]};
  Screen().Put(row, column, run, count);
  return 0;
}

int VioScrollUp(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                std::int16_t lines, const std::uint8_t* cell) {
  return Scroll(top, left, bottom, right, lines, cell, true);
}

int VioScrollDn(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                std::int16_t lines, const std::uint8_t* cell) {
  return Scroll(top, left, bottom, right, lines, cell, false);
}

int VioSetState(const VioIntensity* state) {
  // Requests of another type are ignored but still return 0.
  if (state->type == 2) {
    LinkedTerminal().SetBlinkBit(state->value ? term::BlinkBit::kBrightBackground : term::BlinkBit::kBlink);
  }
  return 0;
}

}  // namespace video::os2
