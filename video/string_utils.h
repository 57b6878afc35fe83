// String utilities of the library: search, delete, insert, replace, trim,
// justify and pad, all in place on NUL-terminated strings. A blank is any
// character of code 32 or below. The insert and replace operations do not
// check the room in the caller's buffer: callers size it for the result.
#pragma once

#include <cstddef>

namespace video {

// The first occurrence of find in text, letters compared case-blind; null
// when none or text is empty; an empty find matches at the start.
char* FindString(const char* find, char* text);
// FindString with an exact comparison.
char* FindStringExact(const char* find, char* text);
// Removes the first occurrence of find; text, or null when it does not occur.
char* DeleteString(const char* find, char* text);
// Inserts insert at index (at most the length), moving the rest right; text.
char* InsertString(const char* insert, char* text, std::size_t index);
// Replaces the first occurrence; text, or null when find does not occur.
char* ReplaceFirst(char* text, const char* find, const char* replacement);
// Replaces every occurrence, each search starting strlen(replacement) after
// the start of the previous one; text, or null when nothing was replaced.
// An empty find replaces nothing.
char* ReplaceAll(char* text, const char* find, const char* replacement);
char* TrimLeading(char* text);
char* TrimTrailing(char* text);
// The text after its leading blanks moved to the front, spaces at the end.
char* LeftJustify(char* text);
// The text before its trailing blanks moved to the end, spaces at the front.
char* RightJustify(char* text);
// Cut to n characters or padded with spaces to n.
char* PadToLength(char* text, std::size_t n);

}  // namespace video
