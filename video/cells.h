// The screen cell layer: every screen access of the library goes through it.
//
// Coordinates are screen coordinates. Runs are cut at the line buffer's 132
// cells where they are staged and clipped at the screen's right edge and
// last row. Operations marked "hidden" bracket their access with HideMouse
// and ShowMouse themselves; the others leave that to their callers.
#pragma once

#include <cstdint>

namespace video {

// Reads count cells at row,column into cells (hidden).
void ReadCellRun(std::uint8_t row, std::uint8_t column, std::uint8_t* cells, std::uint16_t count);
// Reads count characters into text, NUL-terminated (text holds count + 1) (hidden).
void ReadScreenText(std::uint8_t row, std::uint8_t column, char* text, std::uint16_t count);
// Reads count rows downward, one cell per row or two when dbl != 0 (hidden).
void ReadCellColumnAt(std::uint8_t row, std::uint8_t column, std::uint8_t* cells,
                      std::uint16_t count, std::uint8_t dbl);
// Writes count cells from cells; nothing when cells is null. With mono
// mapping on, the caller's cells carry the mapped attributes afterwards.
void WriteCellRun(std::uint8_t row, std::uint8_t column, std::uint8_t* cells,
                  std::uint16_t count);
// Writes count rows downward, one or two cells per row.
void WriteCellColumnAt(std::uint8_t row, std::uint8_t column, std::uint8_t* cells,
                       std::uint16_t count, std::uint8_t dbl);
// Writes one cell.
void PutCell(std::uint8_t row, std::uint8_t column, std::uint8_t ch, std::uint8_t attr);
// PutCell with the pointer hidden.
void PutChar(std::uint8_t row, std::uint8_t column, std::uint8_t attr, std::uint8_t ch);
// Writes the NUL-terminated text in one attribute with one write.
void WriteStringAt(std::uint8_t row, std::uint8_t column, const char* text, std::uint8_t attr);
// WriteStringAt with the pointer hidden.
void PutString(std::uint8_t row, std::uint8_t column, std::uint8_t attr, const char* text);
// Writes exactly count cells: the text, then blanks.
void WritePaddedString(std::uint8_t row, std::uint8_t column, const char* text,
                       std::uint8_t attr, std::uint16_t count);
// Refills count cells in place: attribute byte 0 replaces only characters,
// character byte 0 only attributes, else both.
void FillRun(std::uint8_t row, std::uint8_t column, std::uint16_t cell, std::uint16_t count);
// Sets the attribute of count cells from the cursor and moves it right (hidden).
void RecolourAtCursor(std::uint8_t attr, std::uint16_t count);
// Foreground and background exchanged, blink dropped, intensity kept.
std::uint8_t SwapAttr(std::uint8_t attr);
// The monochrome form of attr when mapping is on, else attr.
std::uint8_t MapMonoAttr(std::uint8_t attr);

// Saves the cursor (up to 16, the oldest dropped), then sets what is not -1.
void PushCursor(std::int16_t visible, std::int16_t type, std::int16_t row, std::int16_t column);
// Restores the newest saved cursor; nothing when none is saved.
void PopCursor();
void HideCursor();
void ShowCursor();
// Sets the cursor type without showing a hidden cursor.
void ChangeCursorType(std::int16_t type);
// Sets a new pointer mode, saving the old one.
void PushMouseMode(std::uint8_t mode);
// Returns to the saved pointer mode.
void PopMouseMode();
// The pointer to the middle of the screen; nothing without a mouse.
void CentreMouse();
// Number of saved cursors (tests and diagnostics).
int CursorStackDepth();

// Keeps the mouse pointer hidden for a scope.
struct MouseHidden {
  MouseHidden();
  ~MouseHidden();
  MouseHidden(const MouseHidden&) = delete;
  MouseHidden& operator=(const MouseHidden&) = delete;
};

}  // namespace video
