// Small output steps that the settings screens repeat: a text in a colour,
// a hot key beside its text, and the line editor by the number of
// characters a question takes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace door {

// SetColor, then PrintText or PrintLine.
void Say(int color, std::string_view text);
void SayLine(int color, std::string_view text);
// The key in one colour, the text after it in another (no line end).
void SayKeyed(int key_color, std::string_view key, int text_color, std::string_view text);
// The line editor taking at most `max_chars` characters.
std::string ReadAnswer(std::size_t max_chars);
std::string ReadMaskedAnswer(std::size_t max_chars);
// The key as a one-character text.
std::string KeyText(int key);

}  // namespace door
