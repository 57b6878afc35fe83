// Line input: a one-line editor without a picture that scrolls a longer
// text through a window of fixed width.
#pragma once

#include <cstddef>
#include <cstdint>

#include "video/keys.h"

namespace video {

// The key source of forms, line input and pick lists; null means GetKey.
using KeyReader = KeyCode (*)();

// InputLine flags; any nonzero flags start with the caller's text.
inline constexpr std::uint16_t kInputLower = 0x0001;
inline constexpr std::uint16_t kInputUpper = 0x0004;
inline constexpr std::uint16_t kInputDigits = 0x0010;
inline constexpr std::uint16_t kInputTrimTrailing = 0x0800;
// InputLine mode 2: the first character typed before any other key clears the text.
inline constexpr std::uint8_t kInputReplaceOnType = 2;

// Edits buffer (buffer_size bytes with the NUL) at a window position over
// width cells; 0 when accepted, -1 on Esc (1) or without a window (4).
std::int16_t InputLine(std::uint8_t row, std::uint8_t column, std::uint8_t width, char* buffer,
                       std::size_t buffer_size, std::uint8_t done_attr, std::uint8_t attr, std::uint16_t flags,
                       std::uint8_t mode, KeyReader key_reader, std::int16_t help_category);

}  // namespace video
