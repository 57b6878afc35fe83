// The back-end operations of the Video library and the state they share.
//
// The portable part (cells, windows, output, keys) reaches the screen, the
// keyboard, the mouse and the clock only through the operations declared
// here. Each edition links exactly one implementation of them (video/os2 for
// the OS/2 edition; the tests link a recording one). The globals are defined
// once in the portable library so every back end shares the same objects.
#pragma once

#include <cstdint>

namespace video {

// The line buffer holds one row of the widest screen.
inline constexpr int kCellBufferCells = 132;
inline constexpr int kCellBufferBytes = kCellBufferCells * 2;

// Logical screen limits, whatever the terminal reports.
inline constexpr int kMinColumns = 80;
inline constexpr int kMinRows = 24;  // the common terminal default; screens are laid out for 25
inline constexpr int kMaxColumns = 132;
inline constexpr int kMaxRows = 60;

// Packs and unpacks a position word (row in the high byte).
constexpr std::uint16_t MakePos(int row, int column) {
  return static_cast<std::uint16_t>(((row & 0xFF) << 8) | (column & 0xFF));
}
constexpr std::uint8_t PosRow(std::uint16_t pos) { return static_cast<std::uint8_t>(pos >> 8); }
constexpr std::uint8_t PosColumn(std::uint16_t pos) { return static_cast<std::uint8_t>(pos & 0xFF); }

// The one request record of the cell operations.
struct CellRunRecord {
  std::uint8_t column = 0;
  std::uint8_t row = 0;
  std::uint16_t count = 0;
  std::uint8_t* cells = nullptr;  // character, attribute, character, ...
};

// The cursor as the cursor operations last left it.
struct CursorRecord {
  std::uint16_t position = 0;
  std::uint8_t type = 0;     // 0 underline, 1 half block, 2 full block
  std::uint8_t visible = 1;
};

// VideoFlags bits.
inline constexpr std::uint8_t kFlagMonoMap = 0x02;
inline constexpr std::uint8_t kFlagSnow = 0x04;
inline constexpr std::uint8_t kFlagBios = 0x08;
inline constexpr std::uint8_t kFlagShadowBuffer = 0x10;

// VideoOptions bits.
inline constexpr std::uint16_t kOptMouse = 0x0001;
inline constexpr std::uint16_t kOptEnhancedKeyboard = 0x0002;
inline constexpr std::uint16_t kOptNls = 0x0040;
inline constexpr std::uint16_t kOptRestoreCursor = 0x0080;
inline constexpr std::uint16_t kOptBlinkControl = 0x1000;

// VideoFeatures bits.
inline constexpr std::uint16_t kFeatMouse = 0x0001;
inline constexpr std::uint16_t kFeatEnhancedKeyboard = 0x0002;
inline constexpr std::uint16_t kFeatNls = 0x0040;
inline constexpr std::uint16_t kFeatBlinkOn = 0x1000;

// MouseFlags bits.
inline constexpr std::uint8_t kMouseOpened = 0x80;
inline constexpr std::uint8_t kMouseThreeButtons = 0x40;
inline constexpr std::uint8_t kMousePresent = 0x20;
inline constexpr std::uint8_t kMousePointerShown = 0x08;

extern CellRunRecord CellRun;
extern std::uint8_t* CellBuffer;
extern CursorRecord CurrentCursor;
extern std::int16_t ScreenColumns;
extern std::int16_t ScreenRows;
extern std::uint8_t AdapterType;
extern std::uint8_t VideoMode;
extern std::uint8_t VideoFlags;
extern std::uint16_t VideoOptions;
extern std::uint16_t VideoFeatures;
extern std::uint8_t SessionType;
extern std::uint8_t KeyboardFlags;
extern std::uint8_t MouseFlags;
extern std::uint8_t MouseButtons;
extern std::uint8_t MouseColumn;
extern std::uint8_t MouseRow;
extern std::uint8_t PointerMode;  // the pointer mode now in force
extern std::uint8_t ClickColumn;  // position of the last mouse event taken
extern std::uint8_t ClickRow;

// ---- video ----
// The cursor position; also stored in CurrentCursor.
std::uint16_t GetCursorPos();
// Moves the cursor and records the position.
void SetCursorPos(std::uint16_t position);
// SetCursorPos(row << 8 | column).
void SetCursorXY(std::uint8_t column, std::uint8_t row);
// Cursor shapes (start line << 8 | end line) that hide the cursor on most
// adapters and on adapters 5 to 7, and the bit that marks a hidden shape.
inline constexpr std::uint16_t kHiddenShape = 0x3000;
inline constexpr std::uint16_t kHiddenShapeAdapters5To7 = 0x3F00;
inline constexpr std::uint16_t kInvisibleBit = 0x2000;
// 0 asks for the shape (bit 0x2000 set when hidden); another value sets it.
std::uint16_t SetCursorShape(std::uint16_t shape);
// Sets an underline (0), half block (1) or full block (2) cursor, shown.
std::int16_t SetCursorType(std::int16_t type);
// 0 hides, 1 shows, other >= 0 only marks visible, < 0 only asks; returns
// 1 when the cursor was visible. The same in every back end, over
// SetCursorShape.
std::int16_t SetCursorVisible(std::int16_t mode);
// Scrolls a rectangle by lines (0 blanks it) down for direction 0, else up.
void ScrollRect(std::uint16_t upper_left, std::uint16_t lower_right, std::int16_t lines,
                std::uint8_t attr, std::uint8_t direction);
// CellRun.count cells at CellRun.row/column into CellRun.cells.
void ReadCells();
// CellRun.count cells to the screen (attributes mapped in place when mono).
void WriteCells();
// CellRun.count rows downward, one cell per row or two when dbl != 0.
void ReadCellColumn(std::uint8_t dbl);
void WriteCellColumn(std::uint8_t dbl);
// In-memory edits of CellRun.count cells at CellRun.cells.
void FillRunChars(std::uint8_t ch);
void FillRunAttrs(std::uint8_t attr);
void FillRunCells(std::uint16_t cell);
// Maps the run's attributes through MapMonoAttr when mapping is on.
void MapMonoRun();
// The adapter code, or -1.
std::int16_t DetectAdapter();
// DetectAdapter without -1.
std::uint8_t GetAdapterType();
std::uint8_t GetVideoMode();
// Sets ScreenColumns and ScreenRows (clamped to the logical limits).
void ReadScreenSize();
void SetupVideoBuffer();
// 0 done, 1 refused.
std::int16_t SetScreenWriteMethod(std::int16_t method);
void SetBlinkMode(std::uint8_t on);
void SetBlink(std::uint8_t on);
void VideoCleanup();

// ---- keyboard and mouse ----
std::int16_t DetectEnhancedKeyboard();
// The next key without taking it, 0 when none.
std::uint16_t PeekKey();
// Waits for and takes the next key.
std::uint16_t ReadKey();
std::uint16_t GetShiftState();
// Prepares the keyboard for the library (echo off, binary, flushed).
void KeyboardSetup();
// Button count when a mouse was opened, else 0.
std::int16_t MouseDriverInit();
void HideMouse();
void ShowMouse();
void SetMousePos(std::uint8_t column, std::uint8_t row);
void MouseHome();
// Brings MouseButtons, MouseColumn and MouseRow up to date.
void ReadMouseState();
void WaitMouseRelease();
void PushPointerMode(std::uint8_t mode);
void PopPointerMode();

// ---- system ----
// A count that grows by one about every 55 ms.
std::uint32_t ReadTicks();
void RingBell();
void DelayMs(std::int16_t milliseconds);
void VideoLibraryInit();
void VideoLibraryExit();

}  // namespace video
