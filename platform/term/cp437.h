// The PC character set: every cell byte has a glyph, control bytes included,
// so bytes from outside can never reach the terminal as controls.
#pragma once

#include <cstdint>
#include <string>

namespace term {

// The Unicode code point of the glyph of a CP437 byte (0x00 draws as a blank).
char32_t Cp437ToUnicode(std::uint8_t ch);

// Appends the UTF-8 form of the glyph of a CP437 byte.
void AppendCp437Utf8(std::string& out, std::uint8_t ch);

// The CP437 byte whose glyph is code point cp; false when it has none.
// Printable ASCII maps to itself.
bool UnicodeToCp437(char32_t cp, std::uint8_t* ch);

// Appends the UTF-8 encoding of a code point.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace term
