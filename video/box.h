// Frames, fills and saved screen rectangles (screen coordinates).
#pragma once

#include <cstdint>

namespace video {

inline constexpr int kBoxTypes = 6;
inline constexpr std::uint8_t kNoBorder = 5;

// Index of each character within a BoxCharSet row.
enum BoxPart : int {
  kBoxTopLeft, kBoxTop, kBoxTopRight, kBoxLeft, kBoxRight, kBoxBottomLeft, kBoxBottom,
  kBoxBottomRight, kBoxCross, kBoxLeftTee, kBoxRightTee, kBoxTopTee, kBoxBottomTee, kBoxParts
};

// The frame characters (code page 437) of the six box types.
extern const std::uint8_t BoxCharSet[kBoxTypes][kBoxParts];

// A rectangle of saved cells, row by row.
struct SavedRect {
  std::uint8_t top, left, bottom, right;
  std::uint8_t* cells;  // (bottom - top + 1) * (right - left + 1) cells
};

// Draws a frame of boxType in attr.
void DrawBox(std::uint16_t top_left, std::uint16_t bottom_right, std::uint8_t box_type,
             std::uint8_t attr);
// count cells of one character from position.
void DrawHLine(std::uint16_t position, std::uint16_t count, std::uint8_t ch, std::uint8_t attr);
// Every row of the rectangle filled with ch in attr.
void FillBox(std::uint16_t top_left, std::uint16_t bottom_right, std::uint8_t ch, std::uint8_t attr);
// A frame growing from the centre to the rectangle, filled as it grows.
void ExplodeBox(std::uint16_t top_left, std::uint16_t bottom_right, std::uint8_t box_type,
                std::uint8_t border_attr, std::uint8_t fill_char, std::uint8_t fill_attr);

// Saves the cells of a rectangle; null when out of memory.
SavedRect* SaveRect(std::uint8_t top, std::uint8_t left, std::uint8_t bottom, std::uint8_t right);
// Writes the cells back and frees the record (null: nothing).
void RestoreRect(SavedRect* saved);
// Moves the record's corners, then restores it there.
void RestoreRectAt(SavedRect* saved, std::uint8_t top, std::uint8_t left, std::uint8_t bottom,
                   std::uint8_t right);
// Frees a record without writing it.
void FreeRect(SavedRect* saved);
// Width of a saved rectangle in cells.
inline int RectWidth(const SavedRect& r) { return r.right - r.left + 1; }

}  // namespace video
