// A back end for headless tests: the screen is an array of cells, every
// back-end call is counted, and keys, mouse states and clock ticks come from
// a script. Each poll that finds no key moves the clock on by one tick, so
// waits and click intervals run in virtual time.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "video/backend.h"

namespace videotest {

struct ScriptedKey {
  std::uint32_t at;  // tick from which the key is waiting
  std::uint16_t key;
};

struct ScriptedMouse {
  std::uint32_t at;  // tick from which this state holds
  std::uint8_t buttons;
  std::uint8_t column;
  std::uint8_t row;
};

struct Recorder {
  int columns = 80;
  int rows = 25;
  std::uint8_t screen[video::kMaxRows][video::kMaxColumns][2] = {};
  std::uint16_t cursor_shape = 0x0607;
  bool cursor_hidden = false;

  // Calls made.
  int write_cells_calls = 0;
  int read_cells_calls = 0;
  int column_calls = 0;
  int scroll_calls = 0;
  int bells = 0;
  int hide_depth = 0;  // HideMouse minus ShowMouse

  // Script.
  std::uint32_t now = 1000;
  std::uint32_t jump_at = 0, jump_to = 0;  // the clock restarts from jump_to at jump_at (0: never)
  std::deque<ScriptedKey> keys;
  std::deque<ScriptedMouse> mouse;
  bool mouse_installed = true;
  bool starved = false;  // a read waited with nothing left in the script

  std::uint8_t Char(int row, int column) const { return screen[row][column][0]; }
  std::uint8_t Attr(int row, int column) const { return screen[row][column][1]; }
  // Characters of a screen row from column, count cells.
  std::string Text(int row, int column, int count) const;
  // A copy of the whole screen, for before/after comparisons.
  std::vector<std::uint8_t> Snapshot() const;
  // Fills the screen with a pattern that differs in every cell.
  void FillPattern(std::uint32_t seed);
  void ResetCounts();
};

Recorder& Rec();

// Fresh library and back-end state on a screen of the given size.
void ResetVideo(int columns = 80, int rows = 25);

}  // namespace videotest
