// The record of one form field, shared by the form and its field editor.
#pragma once

#include <cstdint>

namespace video {

// A field's validation: given the work copy when a changed field is left or
// the form accepted; 0 accepts, else the 1-based position of the first wrong
// character (beyond the field's length: position 1).
using FieldCheck = std::int16_t (*)(const char* text);

// fieldFlags (the high byte of AddFormField's flags).
inline constexpr std::uint8_t kFieldKeepCursor = 0x01;
inline constexpr std::uint8_t kFieldLeftJustify = 0x02;
inline constexpr std::uint8_t kFieldRightJustify = 0x04;
inline constexpr std::uint8_t kFieldTrimOnCopy = 0x08;
inline constexpr std::uint8_t kFieldRequired = 0x20;
inline constexpr std::uint8_t kFieldDisplayOnly = 0x40;

// Load modes (low two bits of loadMode).
inline constexpr std::uint8_t kLoadEmpty = 0;
inline constexpr std::uint8_t kLoadText = 1;
inline constexpr std::uint8_t kLoadReplaceOnType = 2;

struct FormField {
  char* buffer = nullptr;         // the caller's text; length + 1 bytes are written back
  char* work = nullptr;           // length characters and a NUL, in the form's text area
  const char* picture = nullptr;
  FieldCheck check = nullptr;
  void* enter_hook = nullptr;     // kept for the record's shape; nothing sets them
  void* leave_hook = nullptr;
  std::uint16_t jump_key = 0;
  std::int16_t id = 0;
  std::int16_t help_category = 0;
  std::uint8_t column = 0;        // relative to the window interior
  std::uint8_t row = 0;
  std::uint8_t controls = 0;
  std::uint8_t kind = 0;          // kKind* of field_picture.h
  std::uint8_t field_flags = 0;
  std::uint8_t load_mode = 0;
  std::uint8_t length = 0;
  std::uint8_t entered = 0;
  std::uint8_t decimal = 0xFF;
};

}  // namespace video
