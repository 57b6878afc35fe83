/*
 * Checks how the library takes over the country conventions and case table of DOS, and the
 * character tests that rest on them. Germany supplies the settings for a country whose values
 * differ from the built-in ones, which belong to country 1. Most tests start the library with the
 * NLS option and read the shared Country record; others call a single back end routine directly.
 * The record and the case map are global, so loops that load a country more than once call
 * ResetNls between rounds.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/dos/setup/dos_setup_fixture.h"
#include "video/char_class.h"

namespace dossetuptest {
namespace {

dos::MachineSettings Germany(std::uint8_t currency_format = 3) {
  dos::MachineSettings s;
  s.country.country = 49;
  s.country.code_page = 850;
  s.country.currency_symbol = "DM";
  s.country.currency_format = currency_format;
  s.country.decimal_separator = ',';
  s.country.thousands_separator = '.';
  s.country.date_separator = '.';
  s.country.date_format = 1;
  s.country.time_format = 1;
  s.country.list_separator = ';';
  return s;
}

TEST_F(DosSetupTest, CountryOneKeepsTheBuiltInValues) {
  Start({}, video::kOptNls);
  EXPECT_TRUE(video::VideoFeatures & video::kFeatNls);
  EXPECT_EQ(video::dos_backend::LibraryCountry(), 1);
  EXPECT_STREQ(video::Country.currency_symbol, "$");
  EXPECT_EQ(video::Country.yes_char, 'Y');
  // 0x84 is a small a with umlaut in code pages 437 and 850. Country 1 loads no case table, so the
  // character does not count as a letter even though NLS is on.
  EXPECT_FALSE(video::NlsIsAlpha(0x84));
  EXPECT_EQ(video::NlsToUpper('q'), 'Q');
}

TEST_F(DosSetupTest, GermanCountryMapsUmlautsAndConventions) {
  Start(Germany(), video::kOptNls);
  EXPECT_EQ(video::dos_backend::LibraryCountry(), 49);
  EXPECT_EQ(video::NlsToUpper(0x84), 0x8E);
  EXPECT_EQ(video::NlsToLower(0x8E), 0x84);
  EXPECT_TRUE(video::NlsIsAlpha(0x84));
  EXPECT_TRUE(video::NlsIsAlpha(0x8E));
  EXPECT_TRUE(video::NlsIsLower(0x84));
  EXPECT_TRUE(video::NlsIsUpper(0x8E));
  // Letters after the first empty pair still count (0xA4 comes late).
  EXPECT_EQ(video::NlsToUpper(0xA4), 0xA5);
  EXPECT_FALSE(video::NlsIsAlpha(0x83));
  EXPECT_EQ(video::Country.yes_char, 'J');
  EXPECT_EQ(video::Country.no_char, 'N');
  EXPECT_EQ(video::Country.code_page, 850);
  EXPECT_EQ(video::Country.decimal_separator, ',');
  EXPECT_EQ(video::Country.thousands_separator, '.');
  EXPECT_EQ(video::Country.list_separator, ';');
  // Bit 0x01 comes from currency format 3; the test of the currency formats below shows it for
  // formats 1 and 3.
  EXPECT_EQ(video::Country.flags, 0x01 | 0x04 | 0x10);
  // Format 3: a blank before the symbol, and the width counts it.
  EXPECT_STREQ(video::Country.currency_symbol, " DM");
  EXPECT_EQ(video::Country.currency_width, 3);
  // The map holds two bytes for each character from 128 up, the capital first and the small letter
  // second. For 0x84 these are bytes 8 and 9; a character without a pair, such as 0x83, has 0
  // there.
  const std::uint8_t* map = video::dos_backend::CaseMap();
  EXPECT_EQ(map[(0x84 - 128) * 2], 0x8E);
  EXPECT_EQ(map[(0x84 - 128) * 2 + 1], 0x84);
  EXPECT_EQ(map[(0x83 - 128) * 2], 0);
}

TEST_F(DosSetupTest, CurrencyFormatsGiveTheirFlagsAndSymbols) {
  struct Case {
    std::uint8_t format;
    std::uint8_t currency_flags;
    const char* symbol;
  };
  // Flag 0x01 puts the symbol after the amount and 0x02 puts it in place of the decimal separator.
  // The blank of formats 2 and 3 has no flag: it becomes part of the symbol, on the side facing
  // the amount.
  for (Case c : {Case{0, 0x00, "DM"}, Case{1, 0x01, "DM"}, Case{2, 0x00, "DM "}, Case{3, 0x01, " DM"},
                 Case{4, 0x02, "DM"}}) {
    Start(Germany(c.format), video::kOptNls);
    EXPECT_EQ(video::Country.flags & 0x03, c.currency_flags) << int(c.format);
    EXPECT_STREQ(video::Country.currency_symbol, c.symbol);
    video::VideoLibraryExit();
    video::dos_backend::ResetNls();
  }
}

TEST_F(DosSetupTest, OnlyTheFirstCountryCallForCountryOne) {
  for (std::uint16_t country : {1, 49}) {
    dos::MachineSettings s = Germany();
    s.country.country = country;
    dos::Machine& pc = Make(s);
    // Every DOS call passes through a recorder on its way to DOS.
    std::vector<std::uint16_t> calls;
    // The old entry is fetched before the vector is replaced, so the recorder can pass each call
    // on to DOS instead of calling itself. Both work on the same registers, so the answers reach
    // the caller.
    dos::FarPtr dos_entry = pc.GetVector(0x21);
    pc.SetVector(0x21, pc.InstallRoutine([&](dos::Registers& r, dos::SegmentRegisters& sr) {
      calls.push_back(r.ax);
      pc.CallFar(dos_entry, r, sr);
    }));
    // Called without starting the library, so the list holds just the DOS calls of this routine.
    // Country 1 stops after 0x3800 because the built-in values serve it; 49 goes on to the
    // extended information and the capital letter table.
    video::dos_backend::NlsInit();
    std::vector<std::uint16_t> expected = {0x3800};
    if (country == 49) expected = {0x3800, 0x6501, 0x6502};
    EXPECT_EQ(calls, expected) << country;
    video::dos_backend::ResetNls();
  }
}

TEST_F(DosSetupTest, ExtraDisplayableOnlyOnceSetUp) {
  Make();
  EXPECT_FALSE(video::NlsIsDisplayable(0x9B));
  video::VideoLibraryExit();
  Start({}, video::kOptNls);
  EXPECT_TRUE(video::NlsIsDisplayable(0x9B));
  EXPECT_TRUE(video::NlsIsDisplayable(0xAD));
  EXPECT_FALSE(video::NlsIsDisplayable(0xB0));
}

TEST_F(DosSetupTest, YesNoByCountryTable) {
  struct Case {
    std::uint16_t country;
    char yes;
  };
  // The record is not reset between rounds, so 81 following 358 also shows that the J of the round
  // before is replaced by Y.
  for (Case c : {Case{33, 'O'}, Case{34, 'S'}, Case{31, 'J'}, Case{44, 'Y'}, Case{358, 'J'}, Case{81, 'Y'}}) {
    video::dos_backend::SetYesNoByCountry(c.country);
    EXPECT_EQ(video::Country.yes_char, c.yes) << c.country;
    EXPECT_EQ(video::Country.no_char, 'N');
  }
}

TEST_F(DosSetupTest, CopyFarBytesCopiesAnOddTail) {
  std::uint8_t from[5] = {1, 2, 3, 4, 5};
  std::uint8_t to[6] = {9, 9, 9, 9, 9, 9};
  // Five bytes are two words and one byte. A copy of whole words alone would miss to[4], and one
  // rounded up to three words would overwrite the 9 in to[5].
  video::dos_backend::CopyFarBytes(to, from, 5);
  EXPECT_EQ(to[4], 5);
  EXPECT_EQ(to[5], 9);
}

}  // namespace
}  // namespace dossetuptest
