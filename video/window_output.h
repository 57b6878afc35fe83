// Output into the active window: cursor, printing, clearing, scrolling,
// titles, border texts, separators and teletype text with in-text codes.
//
// Coordinates are relative to the active window's interior. The operations
// report through VideoError except the teletype output, RecolourWindowRun,
// WriteWindowCells and VisibleLength; PrintPaddedAt sets it only on failure.
#pragma once

#include <cstdint>

namespace video {

inline constexpr int kTabWidth = 8;

// Stores the title and draws it on a bordered window; 0 or -1 (4).
std::int16_t SetWindowTitle(const char* text, std::uint8_t position, std::uint8_t attr);
// Text on the top (bottom 0) or bottom border from column cells right of the
// outer left corner; null redraws the border line; 0 or -1 (4, 10, 8).
std::int16_t WriteBorderText(const char* text, std::uint8_t bottom, std::uint8_t column,
                             std::uint8_t attr);
// One border cell: side 0 top, 1 bottom, 2 left, 3 right; 0 or -1 (4, 10, 5).
std::int16_t PutBorderChar(std::uint8_t side, std::uint8_t offset, std::uint8_t attr, std::uint8_t ch);
// A horizontal line joined to crossing lines and the frame; 0 or -1 (4, 9).
std::int16_t DrawSeparator(std::uint8_t row, std::uint8_t column, std::uint8_t length,
                           std::uint8_t box_type, std::uint8_t attr);

// Sets the window cursor and the screen cursor; 0 or -1 (4, 5).
std::int16_t GotoWindowXY(std::uint8_t row, std::uint8_t column);
// GotoWindowXY of a position word.
std::int16_t SetWindowCursor(std::uint16_t position);
// The screen cursor relative to the interior (0 with 4 without a window).
std::uint16_t GetWindowCursor();

// One cell at a window position; 0 or -1 (4, 5).
std::int16_t PutCharAt(std::uint8_t row, std::uint8_t column, std::uint8_t attr, std::uint8_t ch);
// Writes text in attr; a text longer than the room is cut and gives -1 (8).
std::int16_t PrintAt(std::uint8_t row, std::uint8_t column, std::uint8_t attr, const char* text);
// Exactly min(count, room) cells: the text, then blanks.
void PrintPaddedAt(std::uint8_t row, std::uint8_t column, std::uint8_t attr, const char* text,
                   std::uint16_t count);
// Text centred on a window row; 0 or -1 (4, 5, 8 when wider than the interior).
std::int16_t PrintCenteredRow(std::uint8_t row, std::uint8_t attr, const char* text);
// WriteText from the column that centres the text on the cursor's row.
std::int16_t PrintCenteredLine(const char* text);

// Fills a window-relative rectangle with ch in attr; 0 or -1 (4, 5).
std::int16_t FillWindowRect(std::uint8_t top, std::uint8_t left, std::uint8_t bottom,
                            std::uint8_t right, std::uint8_t ch, std::uint8_t attr);
// Fills the interior in attr and homes the cursor.
std::int16_t FillWindow(std::uint8_t attr);
// Blanks (fill character, text attribute) from the cursor to the end of
// its row, or of the interior; the cursor stays. 0 or -1 (4).
std::int16_t ClearToEol();
std::int16_t ClearToEos();
// Scrolls the interior by lines (0 blanks it): down for direction 0, else up.
std::int16_t ScrollWindow(std::uint8_t lines, std::uint8_t direction);

// Teletype output with control characters and ESC codes; nothing without a window.
void WriteText(const char* text);
// One character of teletype output (BEL, BS, TAB, LF and CR act).
void TtyChar(std::uint8_t ch);
// TtyChar count times.
void RepeatChar(std::uint8_t ch, std::uint16_t count);
// Forgets the scroll that teletype output owes once the cursor was placed anew.
void DropPendingScroll();

// Recolours count cells from a window position; the screen cursor stays.
void RecolourWindowRun(std::uint16_t position, std::uint8_t attr, std::uint16_t count);
// Puts the screen cursor on a window position and writes count cells there.
void WriteWindowCells(std::uint16_t position, std::uint8_t* cells, std::uint16_t count);

// Displayed characters of a text with ESC codes.
int VisibleLength(const char* text);

}  // namespace video
