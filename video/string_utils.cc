// String utilities.
#include "video/string_utils.h"

#include <cctype>
#include <cstring>

namespace video {
namespace {

// The cast keeps characters above 127 from counting as blank where char is signed; excluding NUL
// lets the forward scans stop at the terminator.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' ' && c != '\0'; }

char* Search(const char* find, char* text, bool exact) {
  if (text == nullptr || find == nullptr || *text == '\0') return nullptr;
  std::size_t n = std::strlen(find);
  for (char* p = text; *p; ++p) {
    std::size_t i = 0;
    // Testing p[i] makes a partial match at the end of text fail instead of reading past the
    // terminator.
    for (; i < n && p[i]; ++i) {
      unsigned char a = static_cast<unsigned char>(p[i]), b = static_cast<unsigned char>(find[i]);
      if (exact ? a != b : std::toupper(a) != std::toupper(b)) break;
    }
    if (i == n) return p;
  }
  return nullptr;
}

void ReplaceAt(char* at, std::size_t old_length, const char* replacement) {
  std::size_t n = std::strlen(replacement);
  // The tail moves first, or a longer replacement would overwrite it; the extra byte carries the
  // terminator. Replacing "b" in "abcd" by "XY" shifts "cd" right by one, then gives "aXYcd".
  std::memmove(at + n, at + old_length, std::strlen(at + old_length) + 1);
  std::memcpy(at, replacement, n);
}

bool AllBlank(const char* text) {
  while (IsBlank(*text)) ++text;
  return *text == '\0';
}

}  // namespace

char* FindString(const char* find, char* text) { return Search(find, text, false); }
char* FindStringExact(const char* find, char* text) { return Search(find, text, true); }

char* DeleteString(const char* find, char* text) {
  char* at = FindString(find, text);
  if (at == nullptr) return nullptr;
  ReplaceAt(at, std::strlen(find), "");
  return text;
}

char* InsertString(const char* insert, char* text, std::size_t index) {
  std::size_t length = std::strlen(text);
  if (index > length) index = length;
  ReplaceAt(text + index, 0, insert);
  return text;
}

char* ReplaceFirst(char* text, const char* find, const char* replacement) {
  char* at = FindString(find, text);
  if (at == nullptr) return nullptr;
  ReplaceAt(at, std::strlen(find), replacement);
  return text;
}

char* ReplaceAll(char* text, const char* find, const char* replacement) {
  // An empty find matches at the start of any non-empty text, so the loop below would not end.
  if (find == nullptr || *find == '\0') return nullptr;
  bool replaced = false;
  std::size_t step = std::strlen(replacement);
  for (char* from = text; ReplaceFirst(from, find, replacement); from += step) replaced = true;
  return replaced ? text : nullptr;
}

char* TrimLeading(char* text) {
  char* p = text;
  while (IsBlank(*p)) ++p;
  std::memmove(text, p, std::strlen(p) + 1);
  return text;
}

char* TrimTrailing(char* text) {
  std::size_t n = std::strlen(text);
  while (n > 0 && IsBlank(text[n - 1])) --n;
  text[n] = '\0';
  return text;
}

char* LeftJustify(char* text) {
  if (AllBlank(text)) return text;
  std::size_t length = std::strlen(text);
  TrimLeading(text);
  std::size_t n = std::strlen(text);
  // The spaces fill what the trim freed: two blanks and "ab" become "ab" and two spaces, still 4
  // long.
  std::memset(text + n, ' ', length - n);
  text[length] = '\0';
  return text;
}

char* RightJustify(char* text) {
  if (AllBlank(text)) return text;
  std::size_t length = std::strlen(text);
  std::size_t n = length;
  while (n > 0 && IsBlank(text[n - 1])) --n;
  // Source and target may overlap, and the move must precede the fill: for "ab" and two blanks, n
  // is 2 and length 4, so "ab" goes to index 2 before the front is blanked.
  std::memmove(text + (length - n), text, n);
  std::memset(text, ' ', length - n);
  return text;
}

char* PadToLength(char* text, std::size_t n) {
  std::size_t length = std::strlen(text);
  if (length < n) std::memset(text + length, ' ', n - length);
  // Cuts a longer text, or restores the terminator the padding overwrote; the buffer needs n + 1
  // bytes.
  text[n] = '\0';
  return text;
}

}  // namespace video
