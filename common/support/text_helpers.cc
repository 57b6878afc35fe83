#include "common/support/text_helpers.h"

#include <algorithm>
#include <cstring>

namespace support {

namespace {

bool IsTrimmed(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// Keeps a text within a buffer of `capacity` bytes (one for the NUL).
bool CutToCapacity(std::string& text, std::size_t capacity) {
  const std::size_t max_length = capacity == 0 ? 0 : capacity - 1;
  if (text.size() <= max_length) return true;
  text.resize(max_length);
  return false;
}

// Replaces the first occurrence at or after `from`; false when there is none.
bool ReplaceFrom(std::string& text, std::string_view find, std::string_view replacement, std::size_t from,
                 std::size_t capacity) {
  if (find.empty()) return false;
  const std::optional<std::size_t> at = FindTextNoCase(find, text, from);
  if (!at) return false;
  text.replace(*at, find.size(), replacement);
  CutToCapacity(text, capacity);
  return true;
}

}  // namespace

char ToUpperAscii(char c) { return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

namespace {

// In line: the keyword search compares at each candidate of every message.
inline bool SameNoCase(const char* a, const char* b, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (a[i] != b[i] && ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && SameNoCase(a.data(), b.data(), a.size());
}

std::string PrintableText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return out;
}

std::string UpperCased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ToUpperAscii(c);
  return out;
}
char ToLowerAscii(char c) { return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

void TrimLeft(std::string& text) {
  std::size_t n = 0;
  while (n < text.size() && IsTrimmed(text[n])) ++n;
  text.erase(0, n);
}

void TrimRight(std::string& text) {
  while (!text.empty() && IsTrimmed(text.back())) text.pop_back();
}

void TrimBlanks(std::string& text) {
  TrimRight(text);
  TrimLeft(text);
}

std::string_view TrimmedBlanks(std::string_view text) {
  while (!text.empty() && IsTrimmed(text.back())) text.remove_suffix(1);
  while (!text.empty() && IsTrimmed(text.front())) text.remove_prefix(1);
  return text;
}

void FitToWidth(std::string& text, std::size_t width) { text.resize(width, ' '); }

int ReplaceChars(std::string& text, char from, char to) {
  int count = 0;
  const char key = ToUpperAscii(from);
  for (char& c : text) {
    if (ToUpperAscii(c) == key) {
      c = to;
      ++count;
    }
  }
  return count;
}

std::optional<std::size_t> FindTextNoCase(std::string_view find, std::string_view text, std::size_t from) {
  if (from > text.size() || find.size() > text.size() - from) return std::nullopt;
  if (find.empty()) return from;
  const char upper = ToUpperAscii(find[0]);
  const char lower = IsUpper(upper) ? static_cast<char>(upper - 'A' + 'a') : upper;
  const std::string_view rest = find.substr(1);
  const char* const end = text.data() + (text.size() - find.size()) + 1;  // past the last start
  // A name or a subject is searched for every message of a scan: over a
  // few dozen bytes a compare at each position beats the library calls.
  constexpr std::size_t kShortText = 64;
  if (text.size() - from <= kShortText) {
    for (const char* at = text.data() + from; at < end; ++at) {
      if ((*at == upper || *at == lower) && SameNoCase(at + 1, rest.data(), rest.size()))
        return static_cast<std::size_t>(at - text.data());
    }
    return std::nullopt;
  }
  // Candidates are where the first byte occurs in either case: memchr finds
  // them far faster than a compare at every position.
  const auto next = [end](const char* at, char c) {
    return static_cast<const char*>(std::memchr(at, c, static_cast<std::size_t>(end - at)));
  };
  const char* next_upper = next(text.data() + from, upper);
  const char* next_lower = lower == upper ? nullptr : next(text.data() + from, lower);
  for (;;) {
    const char* at = next_upper == nullptr ? next_lower
                     : next_lower == nullptr ? next_upper
                                             : std::min(next_upper, next_lower);
    if (at == nullptr) return std::nullopt;
    if (SameNoCase(at + 1, rest.data(), rest.size())) return static_cast<std::size_t>(at - text.data());
    if (at == next_upper) next_upper = at + 1 < end ? next(at + 1, upper) : nullptr;
    if (at == next_lower) next_lower = at + 1 < end ? next(at + 1, lower) : nullptr;
  }
}

int IndexOfNoCase(std::string_view text, std::string_view find) {
  if (text.empty()) return -1;
  const std::optional<std::size_t> at = FindTextNoCase(find, text);
  return at ? static_cast<int>(*at) : -1;
}

bool InsertText(std::string_view insert, std::string& text, std::size_t index, std::size_t capacity) {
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
  return upper;
}

void CapitalizeWords(std::string& text) {
  bool word_start = true;
  for (char& c : text) {
    c = word_start ? ToUpperAscii(c) : ToLowerAscii(c);
    word_start = c == ' ' || c == '-';
  }
}

std::string CopyTrimmedRange(std::string_view text, std::size_t first, std::size_t last) {
  std::string out;
  if (last >= first && first < text.size()) {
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
