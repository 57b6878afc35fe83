// The picture language of form fields: what a picture holds, what each of
// its position classes accepts, and one walk over it that the editor uses to
// place the cursor, draw the field and check its text.
//
// A picture is read left to right: blanks are layout only, a new line goes on
// at the field's first column one row down, a quoted literal is drawn as it
// stands (and becomes text under literal copy), a control group between two
// exclamation marks toggles controls, and every class or set is one position.
#pragma once

#include <cstdint>

namespace video {

// Control flags: a field's controls byte and the editor's current controls.
inline constexpr std::uint8_t kCtlLower = 0x01;
inline constexpr std::uint8_t kCtlMixed = 0x02;
inline constexpr std::uint8_t kCtlUpper = 0x04;
inline constexpr std::uint8_t kCtlPassword = 0x08;
inline constexpr std::uint8_t kCtlLiteralCopy = 0x10;
inline constexpr std::uint8_t kCtlEscLeaves = 0x20;
inline constexpr std::uint8_t kCtlMayLeave = 0x40;

// Kind flags of a field and of the editor.
inline constexpr std::uint8_t kKindNumeric = 0x10;
inline constexpr std::uint8_t kKindCurrency = 0x20;
inline constexpr std::uint8_t kKindChanged = 0x40;      // since the form started
inline constexpr std::uint8_t kKindUnvalidated = 0x80;  // since last validated
inline constexpr std::uint8_t kKindChangedBoth = kKindChanged | kKindUnvalidated;
inline constexpr std::uint8_t kKindFormField = 0x02;

inline constexpr std::uint8_t kNoDecimal = 0xFF;
// A field's length is a byte; longer pictures are refused.
inline constexpr int kMaxPicturePositions = 255;

// What ParsePicture found in a picture.
struct PictureInfo {
  int length = 0;                        // positions; 0 for an invalid picture
  std::uint8_t kind = 0;                 // kKindNumeric, kKindCurrency
  std::uint8_t decimal = kNoDecimal;     // the decimal position
  std::uint8_t controls = 0;             // kCtlMayLeave, plus kCtlEscLeaves while EscEnabled
};

// Measures and checks a picture walked from the given controls; the length
// is 0 for any character outside the language, an unclosed quote, set or
// control group, a second decimal position, a currency position without a
// decimal position while the currency has decimals, or more than 255 positions.
PictureInfo ParsePicture(const char* picture, std::uint8_t controls = 0);

// One class or set of a picture: its first character and its extent.
struct PictureClass {
  const char* at = nullptr;
  int size = 0;  // 1 for a class, the brackets included for a set
};

// Does c fit the class (upper- or lower-case control widening a <...> set)?
bool CheckPictureChar(const PictureClass& cls, std::uint8_t c, std::uint8_t controls);

// The decimal character of a field: the country's, or the currency symbol's
// first character where the country writes the symbol in its place.
char DecimalCharFor(std::uint8_t kind);

// One cell of a walk: a text position (a class, or a literal character under
// literal copy) or a literal that is only drawn.
struct PictureCell {
  PictureClass cls;              // null `at` for a literal
  char literal = 0;              // the literal's character
  int position = -1;             // text position, -1 for a drawn-only literal
  std::uint8_t column = 0;       // relative to the window interior
  std::uint8_t row = 0;
  std::uint8_t controls = 0;     // current controls at this cell
  std::uint8_t attr = 0;         // display attribute at this cell
};

// Walks a picture from a start cell; visit returns false to stop, and the
// walk then returns true. Attribute controls act only while drawing. The
// walk returns false at the first fault of the picture. `end` receives the
// column and row after the last cell and the controls in force there.
template <typename Visit>
bool WalkPicture(const char* picture, std::uint8_t column, std::uint8_t row, std::uint8_t controls,
                 std::uint8_t attr, bool drawing, Visit&& visit, PictureCell* end = nullptr);

// ---- implementation of the walk ----
namespace picture_detail {
// The extent of the literal, set or control group opening at p (its closing
// character included), 0 when it is not closed before the NUL.
int ClosedExtent(const char* p, char close);
bool IsClassChar(char c);
// Applies one control group (between its marks) to controls and attr; false
// for a letter outside the list or an A without its character.
bool ApplyControls(const char* group, int size, std::uint8_t& controls, std::uint8_t& attr,
                   bool drawing);
}  // namespace picture_detail

template <typename Visit>
bool WalkPicture(const char* picture, std::uint8_t column, std::uint8_t row, std::uint8_t controls,
                 std::uint8_t attr, bool drawing, Visit&& visit, PictureCell* end) {
  using namespace picture_detail;
  const std::uint8_t start_column = column;
  int position = 0;
  bool ok = true;
  for (const char* p = picture; p && *p && ok;) {
    char c = *p;
    if (c == ' ') {
      ++p;
    } else if (c == '\n') {
      column = start_column;
      ++row;
      ++p;
    } else if (c == '!') {
      int size = ClosedExtent(p, '!');
      ok = size > 0 && ApplyControls(p + 1, size - 2, controls, attr, drawing);
      p += size;
    } else if (c == '\'' || c == '"') {
      int size = ClosedExtent(p, c);
      if (size == 0) { ok = false; break; }
      for (const char* q = p + 1; q < p + size - 1; ++q) {
        if (*q == '\n') { column = start_column; ++row; continue; }
        PictureCell cell;
        cell.literal = *q;
        cell.column = column++;
        cell.row = row;
        cell.controls = controls;
        cell.attr = attr;
        if (controls & kCtlLiteralCopy) cell.position = position++;
        if (!visit(cell)) return true;
      }
      p += size;
    } else if (c == '<' || c == '[') {
      int size = ClosedExtent(p, c == '<' ? '>' : ']');
      if (size == 0) { ok = false; break; }
      PictureCell cell{{p, size}, 0, position++, column++, row, controls, attr};
      if (!visit(cell)) return true;
      p += size;
    } else if (IsClassChar(c)) {
      PictureCell cell{{p, 1}, 0, position++, column++, row, controls, attr};
      if (!visit(cell)) return true;
      ++p;
    } else {
      ok = false;
    }
  }
  if (end) {
    end->column = column;
    end->row = row;
    end->controls = controls;
    end->attr = attr;
    end->position = position;
  }
  return ok;
}

}  // namespace video
