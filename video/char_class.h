// Character classes, case mapping and the country conventions.
//
// This edition classifies plain ASCII; the case map and the extra
// displayable list of CountryInfo widen the tests where they are loaded.
#pragma once

#include <cstdint>

namespace video {

struct CountryInfo {
  std::uint16_t code_page = 437;
  std::uint16_t country = 1;
  const char* currency_symbol = "$";
  std::uint8_t currency_width = 1;
  char decimal_separator = '.';
  char thousands_separator = ',';
  char date_separator = '-';
  char time_separator = ':';
  std::uint8_t decimal_digits = 2;
  char list_separator = ',';
  char yes_char = 'Y';
  char no_char = 'N';
  std::uint8_t flags = 0;  // 0x01 symbol after, 0x02 symbol as separator, 0x04 d-m-y, 0x08 y-m-d, 0x10 24 h
  const std::uint8_t* case_map = nullptr;  // pairs upper, lower for 128-255, 0-ended
  const std::uint8_t* extra_displayable = nullptr;  // 0-ended
};

extern CountryInfo Country;

bool NlsIsAlpha(std::uint8_t c);
bool NlsIsLower(std::uint8_t c);
bool NlsIsUpper(std::uint8_t c);
// 32-126 and the country's letters and extra displayable characters.
bool NlsIsDisplayable(std::uint8_t c);
std::uint8_t NlsToLower(std::uint8_t c);
std::uint8_t NlsToUpper(std::uint8_t c);
// Upper case at the start of a word of text[start..], else lower case.
std::uint8_t CapitaliseChar(const char* start, const char* at, std::uint8_t c);
// The characters that end a word (mixed case and the word-wise editing keys).
extern const char* const kDefaultWordSeparators;
extern const char* WordSeparators;
bool IsWordSeparator(std::uint8_t c);

}  // namespace video
