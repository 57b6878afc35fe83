// National-language support: the country conventions and the upper and
// lower case of the characters 128-255 as DOS reports them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/setup/dos_backend.h"
#include "platform/bytes/byte_field.h"
#include "platform/dos/dos_kernel.h"
#include "video/char_class.h"

namespace video::dos_backend {
namespace {

using ::dos::FarPtr;
using ::dos::Registers;
using ::dos::SegmentRegisters;

// Where the DOS calls put their answers in the machine's memory.
constexpr FarPtr kCountryScratch{0x2000, 0x0100};
// Lies 80h bytes past the country area, so the case answer does not overwrite the 32-byte country
// record.
constexpr FarPtr kCaseScratch{0x2000, 0x0180};
constexpr std::uint16_t kCurrentCodePage = 0xFFFF;
constexpr std::uint16_t kExtendedRequest = 32;
constexpr std::uint16_t kCaseRequest = 5;
constexpr int kCountryBufferSize = 41;
constexpr int kCaseBufferSize = 8;
// A size word and one byte for each of the characters 128-255.
constexpr int kCaseTableBytes = 130;

// The extended country record as DOS hands it out (at countryBuffer + 1).
constexpr int kExtCountry = 3;
constexpr int kExtCodePage = 5;
constexpr int kExtDateFormat = 7;
constexpr int kExtCurrency = 9;
constexpr int kExtThousands = 14;
constexpr int kExtDecimal = 16;
constexpr int kExtDateSeparator = 18;
constexpr int kExtTimeSeparator = 20;
constexpr int kExtCurrencyFormat = 22;
constexpr int kExtDigits = 23;
constexpr int kExtTimeFormat = 24;
constexpr int kExtListSeparator = 29;

// The list ends at the 0.
constexpr std::uint8_t kExtraDisplayable[] = {0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xA7, 0xAD, 0};

struct YesNoRow {
  std::uint16_t country;
  char yes, no;
};
// The search takes the first match, and the row for country 0 matches everything, so it must stay
// last.
constexpr YesNoRow kYesNoTable[] = {
    {1, 'Y', 'N'},  {2, 'O', 'N'},  {3, 'S', 'N'},  {31, 'J', 'N'},  {32, 'O', 'N'},  {33, 'O', 'N'},
    {34, 'S', 'N'}, {39, 'S', 'N'}, {41, 'O', 'N'}, {44, 'Y', 'N'},  {45, 'J', 'N'},  {46, 'J', 'N'},
    {47, 'J', 'N'}, {49, 'J', 'N'}, {61, 'Y', 'N'}, {351, 'S', 'N'}, {358, 'J', 'N'}, {785, 'Y', 'N'},
    {972, 'Y', 'N'}, {0, 'Y', 'N'},
};

// Holds an (upper, lower) pair for each character from 128 up, with 0, 0 where the character has
// no other upper case. While BuildCaseMap runs, the upper half also holds the raw table from DOS.
std::uint8_t case_map[256];
// The pairs without the empty ones, 0-ended: the form the character
// classes search.
std::uint8_t case_pairs[258];
// Room for five symbol characters, one space and the ending zero.
char currency_symbol[7];
// Follows each successful basic country call in GetCountryData, while library_country changes only
// in NlsInit and ResetNls.
std::uint16_t reported_country = 1;
std::uint16_t library_country = 1;

// Points DS:DX or ES:DI at the answer area, as the function expects, and returns false when DOS
// sets carry. The caller's registers hold the results afterwards.
bool CallInto(Registers& regs, FarPtr at, bool es_di) {
  SegmentRegisters sregs;
  if (es_di) {
    sregs.es = at.segment;
    regs.di = at.offset;
  } else {
    sregs.ds = at.segment;
    regs.dx = at.offset;
  }
  Interrupt(0x21, regs, sregs);
  return !regs.carry;
}

// An extended country call (AX 65xxh) for the current code page.
bool ExtendedCountryCall(std::uint8_t function, std::uint16_t size, FarPtr at) {
  Registers regs;
  regs.ax = static_cast<std::uint16_t>(0x6500 | function);
  regs.bx = kCurrentCodePage;
  regs.dx = reported_country;
  regs.cx = size;
  return CallInto(regs, at, true);
}

void CompactPairs() {
  int n = 0;
  for (int i = 0; i < 128; ++i) {
    if (case_map[i * 2] == 0) continue;
    case_pairs[n++] = case_map[i * 2];
    case_pairs[n++] = case_map[i * 2 + 1];
  }
  // All 128 pairs would fill 256 bytes, so the last two of the 258 are there for this end mark.
  case_pairs[n] = case_pairs[n + 1] = 0;
}

}  // namespace

// Returns -1 when a call fails, 0 for country 0 or 1 and 1 when both extended answers were read.
// On 0 the case buffer is untouched and the country buffer holds the basic record at offset 0; the
// extended record starts at offset 1.
std::int16_t GetCountryData(std::uint8_t* country_buffer, std::uint8_t* case_buffer) {
  ::dos::Machine& pc = LinkedMachine();
  Registers basic;
  basic.ax = 0x3800;
  if (!CallInto(basic, kCountryScratch, false)) return -1;
  pc.ReadBlock(kCountryScratch, country_buffer, ::dos::kCountryInfoSize);
  reported_country = basic.bx;
  if (reported_country == 0 || reported_country == 1) return 0;
  if (!ExtendedCountryCall(0x01, kExtendedRequest, kCountryScratch)) return -1;
  pc.ReadBlock(kCountryScratch, country_buffer + 1, kExtendedRequest);
  if (!ExtendedCountryCall(0x02, kCaseRequest, kCaseScratch)) return -1;
  pc.ReadBlock(kCaseScratch, case_buffer + 1, kCaseRequest);
  return 1;
}

std::uint16_t NlsInit() {
  std::uint8_t country_buffer[kCountryBufferSize] = {};
  std::uint8_t case_buffer[kCaseBufferSize] = {};
  std::int16_t result = GetCountryData(country_buffer, case_buffer);
  if (result < 0) {
    CloseMachine();
    std::fputs("\nNational Language Support initialization failed - exiting!\n", stderr);
    std::exit(254);
  }
  Country.case_map = case_pairs;
  Country.extra_displayable = kExtraDisplayable;
  library_country = reported_country;
  // For country 0 or 1 the remaining Country fields and the case tables are left as they were.
  if (result == 0) return reported_country;
  const std::uint8_t* info = country_buffer + 1;
  Country.code_page = bytes::GetU16(info + kExtCodePage);
  Country.country = bytes::GetU16(info + kExtCountry);
  std::uint8_t flags = 0;
  std::uint8_t format = info[kExtCurrencyFormat];
  // Format 4 puts the symbol in place of the decimal separator and is tested first. Otherwise bit
  // 0 says that the symbol follows the amount.
  if (format == 4) {
    flags |= 0x02;
  } else if (format & 1) {
    flags |= 0x01;
  }
  int width = 0;
  // The space becomes part of the symbol on the side facing the amount: with "DM", format 3 stores
  // " DM" and format 2 stores "DM ", both of width 3.
  if (format == 3) currency_symbol[width++] = ' ';
  for (int i = 0; i < 5 && width < 6; ++i) {
    if (info[kExtCurrency + i] != 0) currency_symbol[width++] = static_cast<char>(info[kExtCurrency + i]);
  }
  if (format == 2 && width < 6) currency_symbol[width++] = ' ';
  currency_symbol[width] = '\0';
  Country.currency_symbol = currency_symbol;
  Country.currency_width = static_cast<std::uint8_t>(width);
  Country.decimal_separator = static_cast<char>(info[kExtDecimal]);
  Country.thousands_separator = static_cast<char>(info[kExtThousands]);
  Country.date_separator = static_cast<char>(info[kExtDateSeparator]);
  std::uint16_t date_format = bytes::GetU16(info + kExtDateFormat);
  // Code 1 is day-month-year and 2 is year-month-day; month-day-year, code 0, sets neither flag.
  if (date_format == 1) flags |= 0x04;
  if (date_format == 2) flags |= 0x08;
  Country.time_separator = static_cast<char>(info[kExtTimeSeparator]);
  if (info[kExtTimeFormat] == 1) flags |= 0x10;
  Country.decimal_digits = info[kExtDigits];
  Country.list_separator = static_cast<char>(info[kExtListSeparator]);
  Country.flags = flags;
  BuildCaseMap(case_buffer);
  SetYesNoByCountry(reported_country);
  return reported_country;
}

void BuildCaseMap(const std::uint8_t* case_buffer) {
  // The far pointer follows the information id at case_buffer + 1.
  FarPtr table{bytes::GetU16(case_buffer + 4), bytes::GetU16(case_buffer + 2)};
  std::uint8_t far_copy[kCaseTableBytes];
  LinkedMachine().ReadBlock(table, far_copy, sizeof far_copy);
  // The size word lands just below offset 128, so entry c - 128 lies at c.
  CopyFarBytes(case_map + 126, far_copy, kCaseTableBytes);
  // The table is turned into pairs in place, which works only in rising order: the pair for c ends
  // at (c - 128) * 2 + 1, never past a byte still to be read. If 135 has upper case 128, bytes 14
  // and 15 become 128 and 135.
  for (int c = 128; c < 256; ++c) {
    std::uint8_t u = case_map[c];
    std::uint8_t* pair = case_map + (c - 128) * 2;
    if (u == c) {
      pair[0] = pair[1] = 0;
    } else {
      pair[0] = u;
      pair[1] = static_cast<std::uint8_t>(c);
    }
  }
  CompactPairs();
}

void SetYesNoByCountry(std::uint16_t country) {
  for (const YesNoRow& row : kYesNoTable) {
    if (row.country == country || row.country == 0) {
      Country.yes_char = row.yes;
      Country.no_char = row.no;
      return;
    }
  }
}

void CopyFarBytes(std::uint8_t* destination, const std::uint8_t* source, std::uint16_t count) {
  // Moves the even part first and then an odd last byte: for a count of 5, four bytes and then
  // index 4.
  std::memmove(destination, source, count & ~1u);
  if (count & 1) destination[count - 1] = source[count - 1];
}

// Hands out the full table with its empty pairs; Country.case_map points to the compact list
// instead.
const std::uint8_t* CaseMap() { return case_map; }

std::uint16_t LibraryCountry() { return library_country; }

void ResetNls() {
  Country = CountryInfo{};
  std::memset(case_map, 0, sizeof case_map);
  std::memset(case_pairs, 0, sizeof case_pairs);
  library_country = 1;
}

}  // namespace video::dos_backend
