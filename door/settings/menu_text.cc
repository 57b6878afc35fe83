/*
 * Sets a colour and prints in it, and turns character limits into the editor's sizes; the previous
 * colour is not restored, so callers set the next one themselves.
 */
#include "door/settings/menu_text.h"

#include "door/console/caller_console.h"

namespace door {

void Say(int color, std::string_view text) {
  SetColor(color);
  PrintText(text);
}

void SayLine(int color, std::string_view text) {
  SetColor(color);
  PrintLine(text);
}

void SayKeyed(int key_color, std::string_view key, int text_color, std::string_view text) {
  Say(key_color, key);
  Say(text_color, text);
}

// The editor's size counts the terminating NUL of the record's fields.
std::string ReadAnswer(std::size_t max_chars) { return ReadLine(max_chars + 1); }

// Counts the NUL as ReadAnswer does: 19 characters ask for a size of 20.
std::string ReadMaskedAnswer(std::size_t max_chars) { return ReadMaskedLine(max_chars + 1); }

std::string KeyText(int key) { return std::string(1, static_cast<char>(key)); }


}  // namespace door
