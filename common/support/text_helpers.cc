/*
 * Edits, searches and formats byte strings with ASCII-only case rules, independent of the locale.
 * The searching functions meet in FindTextNoCase, and the replacing ones share ReplaceFrom, which
 * finds, replaces and then cuts to the capacity. Most of the editing helpers change the caller's
 * string in place, while the formatting ones build a new string or append to one.
 */
#include "common/support/text_helpers.h"

#include <algorithm>
#include <cstring>

#include "common/support/case_blind_word.h"

namespace support {

namespace {

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// Keeps a text within a buffer of `capacity` bytes (one for the NUL).
bool CutToCapacity(std::string& text, std::size_t capacity) {
  // Without the test, a capacity of 0 would wrap to the largest size and cut nothing. A capacity
  // of 10 leaves 9 characters.
  const std::size_t max_length = capacity == 0 ? 0 : capacity - 1;
  if (text.size() <= max_length) return true;
  text.resize(max_length);
  return false;
}

// Replaces the first occurrence at or after `from`; false when there is none.
bool ReplaceFrom(std::string& text, std::string_view find, std::string_view replacement, std::size_t from,
                 std::size_t capacity) {
  // An empty search text counts as not found, which also stops ReplaceAllText before its loop.
  if (find.empty()) return false;
  const std::optional<std::size_t> at = FindTextNoCase(find, text, from);
  if (!at) return false;
  text.replace(*at, find.size(), replacement);
  CutToCapacity(text, capacity);
  // True means that something was replaced, even if the cut then took part of it away.
  return true;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Bytes that are already equal skip the folding.
    if (a[i] != b[i] && ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
  }
  return true;
}

std::string PrintableText(std::string_view text) {
  std::string out;
  AppendPrintableText(out, text);
  return out;
}

void AppendPrintableText(std::string& out, std::string_view text) {
  // Masking begins here, so control characters that were in the string before stay as they are.
  const std::size_t start = out.size();
  out.append(text);
  for (std::size_t i = start; i < out.size(); ++i) {
    // Where char is signed, codes from 0x80 up would be negative and fall below 0x20; as unsigned
    // bytes they pass through unchanged.
    const auto byte = static_cast<unsigned char>(out[i]);
    if (byte < 0x20 || byte == 0x7F) out[i] = '?';
  }
}

void AppendDecimal(std::string& out, long long value, std::size_t width, bool plus_blank) {
  // Ample for 64 bits: the lowest value takes 19 digits and a sign.
  char digits[24];
  char* at = digits + sizeof digits;
  // Through the unsigned type: the lowest value has no positive twin.
  unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  // Digits come out last first, so the buffer fills from its end. The body runs before the test so
  // that 0 still writes one digit.
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) {
    *--at = '-';
  } else if (plus_blank) {
    *--at = ' ';
  }
  const auto length = static_cast<std::size_t>(digits + sizeof digits - at);
  // The sign or blank counts towards the width: -42 in width 5 gets two blanks. A number wider
  // than the field is written whole.
  if (length < width) out.append(width - length, ' ');
  out.append(at, length);
}

std::string UpperCased(std::string_view text) {
  std::string out(text);
  UpperCaseInPlace(out);
  return out;
}

void UpperCaseInPlace(std::string& text) {
  for (char& c : text) c = ToUpperAscii(c);
}

void TrimLeft(std::string& text) {
  std::size_t n = 0;
  while (n < text.size() && IsTrimmedChar(text[n])) ++n;
  text.erase(0, n);
}

void TrimRight(std::string& text) {
  while (!text.empty() && IsTrimmedChar(text.back())) text.pop_back();
}

void TrimBlanks(std::string& text) {
  // The right end goes first, so TrimLeft has fewer characters to move.
  TrimRight(text);
  TrimLeft(text);
}

void FitToWidth(std::string& text, std::size_t width) { text.resize(width, ' '); }

std::string Padded(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  FitToWidth(out, width);
  return out;
}

std::string AlignedRight(std::string_view text, std::size_t width) {
  if (text.size() >= width) return std::string(text);
  return std::string(width - text.size(), ' ') + std::string(text);
}

std::string Repeated(int byte, int count) {
  // A negative count is raised to 0 before the cast, which would otherwise make it a huge length.
  return std::string(static_cast<std::size_t>(std::max(count, 0)), static_cast<char>(byte));
}

std::string Repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

const char* YesNo(bool yes) { return yes ? "Yes" : "No "; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

int ReplaceChars(std::string& text, char from, char to) {
  int count = 0;
  const char key = ToUpperAscii(from);
  for (char& c : text) {
    // Both sides are folded, so 'a' also matches 'A'; the new character goes in exactly as given.
    if (ToUpperAscii(c) == key) {
      c = to;
      ++count;
    }
  }
  return count;
}

std::optional<std::size_t> FindTextNoCase(std::string_view find, std::string_view text, std::size_t from) {
  return CaseBlindWord(find).FindIn(text, from);
}

int IndexOfNoCase(std::string_view text, std::string_view find) {
  if (text.empty()) return -1;
  const std::optional<std::size_t> at = FindTextNoCase(find, text);
  return at ? static_cast<int>(*at) : -1;
}

bool InsertText(std::string_view insert, std::string& text, std::size_t index, std::size_t capacity) {
  // string::insert throws for an index past the end, so such an index is turned into an append.
  text.insert(index < text.size() ? index : text.size(), insert);
  return CutToCapacity(text, capacity);
}

bool DeleteText(std::string_view find, std::string& text) {
  return ReplaceFrom(text, find, std::string_view(), 0, kNoCapacityLimit);
}

bool ReplaceText(std::string& text, std::string_view find, std::string_view replacement, std::size_t capacity) {
  return ReplaceFrom(text, find, replacement, 0, capacity);
}

bool ReplaceAllText(std::string& text, std::string_view find, std::string_view replacement, std::size_t capacity) {
  std::size_t start = 0;
  if (!ReplaceFrom(text, find, replacement, start, capacity)) return false;
  // Ends: an empty replacement shrinks the text each round, a longer one moves
  // the start further than the text grows.
  do {
    // Replacing "aa" by "a" in "aaaa" gives "aaa" and start 1; the match there leaves "aa" and
    // start 2, where the search ends.
    start += replacement.size();
  } while (ReplaceFrom(text, find, replacement, start, capacity));
  return true;
}

bool HasOnlyUpperLetters(std::string_view text) {
  bool upper = false;
  for (const char c : text) {
    if (IsLower(c)) return false;
    if (IsUpper(c)) upper = true;
  }
  // Still false when no letter was seen, so "123" does not count as upper case.
  return upper;
}

void CapitalizeWords(std::string& text) {
  bool word_start = true;
  for (char& c : text) {
    c = word_start ? ToUpperAscii(c) : ToLowerAscii(c);
    // No other character starts a word: "o'neil van-dam" becomes "O'neil Van-Dam".
    word_start = c == ' ' || c == '-';
  }
}

std::string CopyTrimmedRange(std::string_view text, std::size_t first, std::size_t last) {
  std::string out;
  if (last >= first && first < text.size()) {
    // Clipped before the length is computed; with first 0 and the largest possible last, last -
    // first + 1 would wrap to 0.
    if (last >= text.size()) last = text.size() - 1;
    out = std::string(text.substr(first, last - first + 1));
  }
  TrimBlanks(out);
  return out;
}

bool IsAllDigits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void StripKludgeLines(std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  bool line_start = true;
  while (i < text.size()) {
    // Skips the line and the whole run of CR and LF behind it, so empty lines directly after a
    // removed line go too. A 0x01 in the middle of a line is kept.
    if (line_start && text[i] == '\x01') {
      while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
      while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
      continue;  // the next character follows a line end: a line start again
    }
    line_start = text[i] == '\r' || text[i] == '\n';
    out.push_back(text[i++]);
  }
  text = std::move(out);
}

}  // namespace support
