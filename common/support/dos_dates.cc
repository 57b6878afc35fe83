/*
 * Converts between seconds since 1970, packed DOS date and time words, and short display texts.
 * Times pass through LocalTime into a std::tm, whose fields are then either printed by Format or
 * packed into bits; DosStampToTime goes the other way through mktime. The overloads without a time
 * argument call Now and hand over to the explicit form.
 */
#include "common/support/dos_dates.h"

#include <cstdio>
#include <ctime>

namespace support {

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

constexpr int kDosEpochYear = 1980;
constexpr int kDosLastYear = kDosEpochYear + 127;
constexpr std::int64_t kRecentWindow = 691200;  // 8 days in seconds

std::tm LocalTime(std::int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The finished text must stay below 64 characters: snprintf returns the untruncated length, and
// that becomes the string's size. A negative result, an error, gives an empty string.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The year shown in two places: 1900 + tm_year reduced to its last two digits.
int ShortYear(const std::tm& tm) {
  // tm_year counts from 1900, so 2024 arrives as 124 and leaves as 24.
  int year = tm.tm_year;
  while (year > 99) year -= 100;
  return year;
}

}  // namespace

const char* MonthAbbreviation(int month) { return (month >= 1 && month <= 12) ? kMonths[month - 1] : "???"; }

std::string FormatFidoDate(std::int64_t time) {
  const std::tm tm = LocalTime(time);
  return Format("%.2d %s %.2d  %.2d:%.2d:%.2d", tm.tm_mday, MonthAbbreviation(tm.tm_mon + 1), ShortYear(tm),
                tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// For example 0x5862 splits into day 2, month 3 and 44 + 1980 = 2024. Fields aren't range-checked,
// so day and month can come out as 0.
DosDate SplitDosDate(std::uint16_t date) {
  DosDate d;
  d.day = date & 0x1F;
  d.month = (date >> 5) & 0x0F;
  d.year = (date >> 9) + kDosEpochYear;
  return d;
}

DosTime SplitDosTime(std::uint16_t time) {
  DosTime t;
  t.hour = time >> 11;
  t.minute = (time >> 5) & 0x3F;
  t.second = (time & 0x1F) * 2;
  return t;
}

std::string FormatDosDate(std::uint16_t date) {
  const DosDate d = SplitDosDate(date);
  return Format("%2d %s %02d", d.day, MonthAbbreviation(d.month), d.year % 100);
}

std::int64_t DosStampToTime(std::uint16_t date, std::uint16_t time) {
  const DosDate d = SplitDosDate(date);
  const DosTime t = SplitDosTime(time);
  std::tm tm{};
  tm.tm_year = d.year - 1900;
  tm.tm_mon = d.month - 1;
  tm.tm_mday = d.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // A negative value makes mktime work out itself whether daylight saving time applies. mktime
  // also normalizes fields out of range: date word 0, with month 0 and day 0, counts back to 30
  // November 1979.
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm));
}

void TimeToDosStamp(std::int64_t time, std::uint16_t& date, std::uint16_t& dos_time) {
  const std::tm tm = LocalTime(time);
  int year = tm.tm_year + 1900, month = tm.tm_mon + 1, day = tm.tm_mday;
  int hour = tm.tm_hour, minute = tm.tm_min, second = tm.tm_sec;
  // Out of range years would spill into the neighbouring bit fields.
  if (year < kDosEpochYear) {
    year = kDosEpochYear, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  } else if (year > kDosLastYear) {
    year = kDosLastYear, month = 12, day = 31, hour = 23, minute = 59, second = 58;
  }
  // Second 60 would be stored as 30 and read back as 60; 59 is stored as 29 and reads back as 58.
  if (second > 59) second = 59;  // a leap second
  date = static_cast<std::uint16_t>(((year - kDosEpochYear) << 9) | (month << 5) | day);
  // Halving rounds odd seconds down: 13:45:31 packs to 0x6DAF, which splits back into 13:45:30.
  dos_time = static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

std::string FormatClock(std::int64_t now) {
  const std::tm tm = LocalTime(now);
  return Format("%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
}
std::string FormatClock() { return FormatClock(Now()); }

std::string FormatLongDate(std::int64_t now) {
  const std::tm tm = LocalTime(now);
  return Format("%s %02d %s %02d", kWeekdays[tm.tm_wday % 7], tm.tm_mday, MonthAbbreviation(tm.tm_mon + 1),
                ShortYear(tm));
}
std::string FormatLongDate() { return FormatLongDate(Now()); }

std::string FormatDayMonth(std::int64_t now) {
  const std::tm tm = LocalTime(now);
  return Format("%02d %s", tm.tm_mday, MonthAbbreviation(tm.tm_mon + 1));
}
std::string FormatDayMonth() { return FormatDayMonth(Now()); }

// Both ends of the window count as inside, and a time in the future is replaced too. With now =
// 1000000, 308800 is kept while 308799 and 1000001 both give 1000000.
std::int64_t ClampRecentTime(std::int64_t time, std::int64_t now) {
  return (time >= now - kRecentWindow && time <= now) ? time : now;
}
std::int64_t ClampRecentTime(std::int64_t time) { return ClampRecentTime(time, Now()); }

}  // namespace support
