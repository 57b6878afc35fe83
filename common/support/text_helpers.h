// In-place string helpers. Case-blind means that ASCII letters are compared
// after upper-casing. The helpers that can lengthen a text take the capacity
// of the buffer it will be stored in and never make it longer than
// capacity - 1 characters (what is past that is cut), so a token expanded in
// a fixed record field cannot overrun the field.
#pragma once

#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace support {

// For texts that live only in memory and may grow freely.
constexpr std::size_t kNoCapacityLimit = std::numeric_limits<std::size_t>::max();

// In line: the scan folds the names and subjects of every message.
inline char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// Codes 1-32: what the trims below take off.
inline bool IsTrimmedChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

// The text of a fixed field of `size` bytes: up to its first NUL, or all of
// it when it has none.
inline std::string_view FieldText(const char* field, std::size_t size) {
  const auto* nul = static_cast<const char*>(std::memchr(field, 0, size));
  return std::string_view(field, nul == nullptr ? size : static_cast<std::size_t>(nul - field));
}

// True when both texts have the same length and agree ignoring ASCII case.
bool EqualsNoCase(std::string_view a, std::string_view b);
// The text with its ASCII letters upper-cased.
std::string UpperCased(std::string_view text);
// The same in place, keeping the text's storage.
void UpperCaseInPlace(std::string& text);

// Removes leading characters with codes 1-32.
void TrimLeft(std::string& text);
// Removes trailing characters with codes 1-32.
void TrimRight(std::string& text);
// TrimRight, then TrimLeft.
void TrimBlanks(std::string& text);
// The part of `text` that TrimBlanks leaves, without a copy. In line: the
// scan trims the to-name of every message, which seldom has blanks.
inline std::string_view TrimmedBlanks(std::string_view text) {
  while (!text.empty() && IsTrimmedChar(text.back())) text.remove_suffix(1);
  while (!text.empty() && IsTrimmedChar(text.front())) text.remove_prefix(1);
  return text;
}

// Cuts a longer text at `width`, pads a shorter one with blanks to `width`.
void FitToWidth(std::string& text, std::size_t width);
// The same as a new text.
std::string Padded(std::string_view text, std::size_t width);
// Blanks before a shorter text up to `width`; a longer text as it is.
std::string AlignedRight(std::string_view text, std::size_t width);
// `count` copies of one byte, given as a char or as its code 0-255; empty
// for a count below 1.
std::string Repeated(int byte, int count);
// `times` copies of `piece`.
std::string Repeated(std::string_view piece, int times);
// "Yes" or "No ": a switch as the screens show it, always three wide.
const char* YesNo(bool yes);
// True when `text` begins with `prefix`, ignoring ASCII case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Replaces every character equal to `from` (case-blind) by `to`; returns how many.
int ReplaceChars(std::string& text, char from, char to);

// The first case-blind occurrence of `find` in `text` at or after `from`;
// none when there is none.
std::optional<std::size_t> FindTextNoCase(std::string_view find, std::string_view text, std::size_t from = 0);
// Index of the first case-blind occurrence, -1 when none (also for an empty text).
int IndexOfNoCase(std::string_view text, std::string_view find);

// Inserts at `index` (past the end: appends). False when the result had to
// be cut to capacity - 1 characters.
bool InsertText(std::string_view insert, std::string& text, std::size_t index, std::size_t capacity);
// Removes the first case-blind occurrence; false when there is none.
bool DeleteText(std::string_view find, std::string& text);
// Replaces the first case-blind occurrence; false when there is none.
bool ReplaceText(std::string& text, std::string_view find, std::string_view replacement, std::size_t capacity);
// Replaces occurrences round by round: each round replaces the first one at
// or after the search start, which then moves on by the length of the
// replacement from where it was (not from the place replaced). So text that
// a replacement formed can be found again while it lies at or after the new
// start; the access-string reduction depends on exactly this. False when the
// first round finds nothing (or `find` is empty).
bool ReplaceAllText(std::string& text, std::string_view find, std::string_view replacement, std::size_t capacity);

// True when the text holds at least one upper-case letter and no lower-case one.
bool HasOnlyUpperLetters(std::string_view text);
// Lower-cases the text, then upper-cases each letter at the start or after a
// blank or "-".
void CapitalizeWords(std::string& text);
// The characters first..last inclusive (none when last < first; clipped to
// the text), trimmed of blanks at both ends.
std::string CopyTrimmedRange(std::string_view text, std::size_t first, std::size_t last);
// True when every character is a decimal digit; an empty text counts.
bool IsAllDigits(std::string_view text);

// Appends `value` in decimal, right-aligned in `width` columns, as the
// C format "%<width>ld" writes it; with `plus_blank` a value that is not
// negative gets a blank before its digits, as "% <width>ld" writes it. For
// the rows and log lines written once per area, where the format parser
// costs more than the digits.
void AppendDecimal(std::string& out, long long value, std::size_t width, bool plus_blank = false);

// The text with every control character (below 0x20, and 0x7F) shown as
// "?", for outside text that must not reach a terminal or a line-based file
// raw.
std::string PrintableText(std::string_view text);
// Appends the text to `out` as PrintableText shows it.
void AppendPrintableText(std::string& out, std::string_view text);

// Removes every line that starts with 0x01 (at the start of the text or
// right after a CR or LF) together with the CR and LF characters after it.
void StripKludgeLines(std::string& text);

}  // namespace support
