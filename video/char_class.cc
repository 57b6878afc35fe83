// ASCII character classes, widened by the country's case map when loaded.
#include "video/char_class.h"

#include <cstring>

namespace video {

// Classifies and converts single bytes, first by the ASCII ranges and then by the upper and lower
// pairs that Country points to. The case tests and both conversions share one pair search, so a
// loaded map widens them together. The word separators are a set of their own, which capitalising
// reads to find where a word starts.
CountryInfo Country;
const char* const kDefaultWordSeparators = " ~`!@#$%^&*()-+=|\\[]{}:;'\",./<>?";
const char* WordSeparators = kDefaultWordSeparators;

namespace {

bool AsciiUpper(std::uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool AsciiLower(std::uint8_t c) { return c >= 'a' && c <= 'z'; }

// The partner of c in the country's case map (pairs upper, lower), or 0.
std::uint8_t CasePartner(std::uint8_t c, bool c_is_upper) {
  if (Country.case_map == nullptr) return 0;
  // A zero in either half of a pair ends the list.
  for (const std::uint8_t* p = Country.case_map; p[0] && p[1]; p += 2) {
    if (c_is_upper && p[0] == c) return p[1];
    if (!c_is_upper && p[1] == c) return p[0];
  }
  return 0;
}

bool InList(const std::uint8_t* list, std::uint8_t c) {
  for (const std::uint8_t* p = list; p && *p; ++p) {
    if (*p == c) return true;
  }
  return false;
}

}  // namespace

bool NlsIsUpper(std::uint8_t c) { return AsciiUpper(c) || CasePartner(c, true) != 0; }

bool NlsIsLower(std::uint8_t c) { return AsciiLower(c) || CasePartner(c, false) != 0; }

bool NlsIsAlpha(std::uint8_t c) { return NlsIsUpper(c) || NlsIsLower(c); }

bool NlsIsDisplayable(std::uint8_t c) {
  return (c >= 32 && c <= 126) || NlsIsAlpha(c) || InList(Country.extra_displayable, c);
}

std::uint8_t NlsToLower(std::uint8_t c) {
  if (AsciiUpper(c)) return static_cast<std::uint8_t>(c + 32);
  std::uint8_t lower = CasePartner(c, true);
  return lower ? lower : c;
}

std::uint8_t NlsToUpper(std::uint8_t c) {
  if (AsciiLower(c)) return static_cast<std::uint8_t>(c - 32);
  std::uint8_t upper = CasePartner(c, false);
  return upper ? upper : c;
}

bool IsWordSeparator(std::uint8_t c) {
  // strchr also matches the ending NUL, so without the zero test byte 0 would count as a
  // separator.
  return c != 0 && std::strchr(WordSeparators ? WordSeparators : kDefaultWordSeparators, c) != nullptr;
}

std::uint8_t CapitaliseChar(const char* start, const char* at, std::uint8_t c) {
  // The start test comes first so that at[-1] is not read before the text.
  if (at == start || IsWordSeparator(static_cast<std::uint8_t>(at[-1]))) return NlsToUpper(c);
  return NlsToLower(c);
}

}  // namespace video
