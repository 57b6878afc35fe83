// The field editor: edits one form field at a time against its picture,
// keeping the text, the cursor and the field's image on screen in step, and
// hands the keys that leave the field back to the form.
#pragma once

#include <cstdint>

#include "video/field_picture.h"
#include "video/form_field.h"
#include "video/keys.h"
#include "video/line_input.h"

namespace video {

// Editor flags.
inline constexpr std::uint8_t kEditLoadModeMask = 0x03;
inline constexpr std::uint8_t kEditRelayout = 0x08;
inline constexpr std::uint8_t kEditInsert = 0x20;
inline constexpr std::uint8_t kEditBeforeStart = 0x40;
inline constexpr std::uint8_t kEditPastEnd = 0x80;

// The state of the one field under edit.
struct EditState {
  FormField* field = nullptr;
  const char* picture = nullptr;
  PictureClass at;                 // the class at the cursor (null past the end)
  char* text = nullptr;            // length characters and a NUL
  int length = 0;
  int entered = 0;                 // the end of the text
  int position = 0;                // the cursor's text index
  std::uint8_t decimal = kNoDecimal;
  int error_position = 0;
  std::uint8_t start_column = 0, start_row = 0;    // window-relative
  std::uint8_t cursor_column = 0, cursor_row = 0;
  char fill = ' ';
  char echo = ' ';
  std::uint8_t attr = 0;
  std::uint8_t base_controls = 0;
  std::uint8_t controls = 0;
  std::uint8_t kind = 0;
  std::uint8_t flags = 0;
  bool cursor_moved = false;       // Home, Left, Right or End since the field was entered
  bool at_end = false;             // the last position was typed: the cursor waits after the text
  FieldCheck check = nullptr;
  std::int16_t id = 0;
};

extern EditState Edit;

// Makes field the one under edit; the cursor goes to the end of a changed
// text that is not full, else to the first position.
void LoadField(FormField& field);
// Saves the entered length and the changed flags into the field's record.
void SaveField(FormField& field);
// Moves to text position n, re-applying the case conversions it passes;
// returns the position reached (at most the length).
int SetEditPos(int n);
// Edits the field under edit until a key leaves it; returns that key
// (Right past the last position, Left before the first).
KeyCode EditFieldKeys();
// Draws the field under edit in Edit.attr and puts the cursor on it.
void DrawEditField();
// 1 when the text passes its picture and FieldCheck, else 0 with the
// cursor on the bad position.
int ValidateField();
// Lays out the number of a numeric field (right-aligned integer part,
// zero-filled fraction).
void JustifyNumber();
// Left- (right = false) or right-aligns the text within the field.
void AlignEditText(bool right);
// Writes the currency symbol at the field's start in attr and moves the
// field's column past it (symbol in front), or after the field (behind).
void DrawCurrencySymbol(FormField& field, std::uint8_t attr);

// Text operations on the work copy.
void ClearEditFrom(int p);
void LoadEditText(const char* s);
void DeleteEditChars(int p, int n);
void InsertEditBlanks(int p, int n);
bool IsBlankFrom(int p);
bool IsSeparatorAt(int p);

// Replaces the word separators; null restores the default set.
void SetWordSeparators(const char* set);
// The editor's key source; null means GetKey.
void SetFieldKeyReader(KeyReader reader);
// Insert mode on or off, with its cursor shape.
void SetEditInsert(bool on);

}  // namespace video
