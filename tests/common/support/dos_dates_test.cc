/*
 * Checks the conversions between Unix times, packed DOS date and time words, and display texts.
 * Two fixed moments serve most tests, and the packed words for the first are built by hand, so
 * both directions are compared with independent values. The fixture fixes the time zone, since the
 * expected texts hold only in UTC.
 */
#include "common/support/dos_dates.h"

#include <ctime>

#include <gtest/gtest.h>

#include "tests/support/common/temp_dir.h"

namespace {

using namespace support;

// Every test here reads local time as UTC.
class DosDates : public testing::Test {
 protected:
  // The member is initialized before the constructor body runs, so tzset already reads the new TZ.
  DosDates() : tz_("TZ", "UTC") { tzset(); }
  ~DosDates() override { tzset(); }

 private:
  qvtest::ScopedEnv tz_;
};

constexpr std::int64_t k2005 = 1110027845;  // Sat 05 Mar 2005 13:04:05 UTC
constexpr std::int64_t k1999 = 946684799;   // Fri 31 Dec 1999 23:59:59 UTC
// Years count from 1980 above bit 9, the month sits in bits 5 to 8 and the day in bits 0 to 4:
// 12800 + 96 + 5 = 12901.
constexpr std::uint16_t kDate2005 = (25 << 9) | (3 << 5) | 5;
// Seconds are stored halved, so second 5 becomes 2 and reads back as 4.
constexpr std::uint16_t kTime2005 = (13 << 11) | (4 << 5) | (4 / 2);

TEST_F(DosDates, FidoDateShowsTwoDigitYears) {
  EXPECT_EQ(FormatFidoDate(k2005), "05 Mar 05  13:04:05");
  EXPECT_EQ(FormatFidoDate(k2005).size(), 19u);
  EXPECT_EQ(FormatFidoDate(k1999), "31 Dec 99  23:59:59");
}

TEST_F(DosDates, SplitAndFormatDosWords) {
  const DosDate d = SplitDosDate(kDate2005);
  EXPECT_EQ(d.day, 5);
  EXPECT_EQ(d.month, 3);
  EXPECT_EQ(d.year, 2005);
  const DosTime t = SplitDosTime(kTime2005);
  EXPECT_EQ(t.hour, 13);
  EXPECT_EQ(t.minute, 4);
  EXPECT_EQ(t.second, 4);
  EXPECT_EQ(FormatDosDate(kDate2005), " 5 Mar 05");
  EXPECT_EQ(FormatDosDate((19 << 9) | (12 << 5) | 24), "24 Dec 99");
  // Month 13 fits the four-bit field but has no name, so the text shows question marks instead of
  // failing.
  EXPECT_EQ(FormatDosDate((25 << 9) | (13 << 5) | 1), " 1 ??? 05");
  EXPECT_EQ(MonthAbbreviation(0), std::string("???"));
}

TEST_F(DosDates, StampsConvertBothWays) {
  EXPECT_EQ(DosStampToTime(kDate2005, kTime2005), k2005 - 1);  // DOS keeps even seconds
  std::uint16_t date = 0, time = 0;
  TimeToDosStamp(k2005, date, time);
  EXPECT_EQ(date, kDate2005);
  EXPECT_EQ(time, kTime2005);
  EXPECT_EQ(DosStampToTime(date, time), k2005 - 1);
}

TEST_F(DosDates, StampsOutsideTheDosRangeAreClamped) {
  std::uint16_t date = 0, time = 0;
  // Times before 1980 become the first DOS moment, and those after 2107 the last, 31 Dec 2107
  // 23:59:58.
  TimeToDosStamp(0, date, time);  // 1970
  EXPECT_EQ(date, (0 << 9) | (1 << 5) | 1);
  EXPECT_EQ(time, 0);
  TimeToDosStamp(4500000000LL, date, time);  // 2112
  EXPECT_EQ(date, (127 << 9) | (12 << 5) | 31);
  EXPECT_EQ(time, (23 << 11) | (59 << 5) | 29);
}

TEST_F(DosDates, NowTextsWithAFixedClock) {
  EXPECT_EQ(FormatClock(k2005), "13:04:05");
  EXPECT_EQ(FormatLongDate(k2005), "Sat 05 Mar 05");
  EXPECT_EQ(FormatLongDate(k1999), "Fri 31 Dec 99");
  EXPECT_EQ(FormatDayMonth(k2005), "05 Mar");
}

TEST_F(DosDates, ClampRecentTimeKeepsTheLastEightDays) {
  const std::int64_t now = k2005;
  // 691200 is 8 * 86400 seconds. Exactly eight days back is kept; one second more, or any time in
  // the future, gives now.
  const struct {
    std::int64_t time, want;
  } cases[] = {
      {now, now},
      {now - 691200, now - 691200},
      {now - 691201, now},
      {now + 1, now},
      {0, now},
      {now - 100, now - 100},
  };
  for (const auto& c : cases) EXPECT_EQ(ClampRecentTime(c.time, now), c.want) << c.time;
}

}  // namespace
