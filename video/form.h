// Forms: the input fields that the user edits together in the active window.
//
// The caller opens a form with BeginForm, defines its fields one by one with
// AddFormField (each with its own buffer, window position, picture, help
// category and optional FieldCheck) and runs it with RunForm, which copies
// the accepted fields back into the callers' buffers. One form is open at a
// time; RunForm frees it once it got going.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "video/form_field.h"
#include "video/line_input.h"
#include "video/windows.h"

namespace video {

// AddFormField flags besides the initial controls (low four bits) and the
// fieldFlags (high byte).
inline constexpr std::uint16_t kFormNumericAllowed = 0x0010;
inline constexpr std::uint16_t kFormCurrencyAllowed = 0x0020;

// Form options.
inline constexpr std::uint8_t kFormWrap = 0x01;
inline constexpr std::uint8_t kFormLaidOut = 0x10;

// Moves between fields.
enum MoveKind : std::uint8_t {
  kMoveEnterAtWalk = 0,  // leave, then enter the given field at its first position
  kMoveEnter = 1,        // enter without leaving
  kMoveLeaveOnly = 2,    // leave and validate only
  kMoveFirst = 0x10,
  kMoveLast = 0x20,
  kMovePrevious = 0x30,
  kMoveNext = 0x40,
};

struct Form {
  std::vector<FormField> fields;   // as many as BeginForm announced
  int current = -1;                // index of the last defined field, or the field under edit
  KeyReader key_reader = nullptr;
  std::uint16_t* exit_key = nullptr;
  std::unique_ptr<char[]> text_area;
  std::vector<std::uint16_t> positions;  // column low byte, row high byte
  std::vector<std::uint8_t> lengths;
  std::int16_t defined = 0;
  std::uint16_t origin = 0;
  TextWindow* window = nullptr;
  std::uint8_t options = 0;
  std::uint8_t normal_attr = 0;
  std::uint8_t active_attr = 0;
  std::uint8_t display_only_attr = 0;
};

// The open form, null when none.
Form* OpenForm();

// Opens a form of count fields in the active window; 0, or -1 (4, 27, 7)
// or -2 (2).
std::int16_t BeginForm(std::uint8_t normal_attr, std::uint8_t active_attr, std::int16_t count);
// Defines the next field; buffer holds its length + 1 bytes. 0, or -1 with
// 4, 19, 5 (outside the window), 6 (bad picture or kind not allowed), 31.
std::int16_t AddFormField(std::uint8_t row, std::uint8_t column, char* buffer, const char* picture,
                          std::uint16_t flags, std::int16_t id, std::uint8_t load_mode, FieldCheck check,
                          std::int16_t help_category);
// Sets the form's key reader and where its ending key is stored; 0 or -1 (19).
std::int16_t SetFormKeyHandler(KeyReader reader, std::uint16_t* exit_key);
// Makes moves past the last field wrap to the first and back; 0 or -1 (19).
std::int16_t SetFormWrap(bool on);
// Runs the form from the field with start_id (0 or unknown: the first);
// the id of the field under edit when accepted, else -1 (1 Esc, 4, 18, 7,
// 33, 34, 2).
std::int16_t RunForm(std::int16_t start_id);
// Replaces the text of field id while the form runs, marks it changed and
// redraws it; 0, or -1 (3, 18).
std::int16_t SetFormFieldText(std::int16_t id, const char* text);
// Frees the open form without running it (one that RunForm refused stays
// open otherwise); nothing when none is open.
void FreeForm();
// The field with that id, or null (3, 18, 7).
FormField* FindField(std::int16_t id);

}  // namespace video
