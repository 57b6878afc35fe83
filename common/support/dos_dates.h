// Times in the forms the BBS and its mail use: DOS date and time words,
// the stored-message date of the mail network, and the short texts of the
// log and the screens.
// All in local time; month names "Jan".."Dec" ("???" outside 1-12),
// weekdays "Sun".."Sat". Each routine that shows "now" has a form with an
// explicit `now` (seconds since 1970) so that callers and tests can fix it.
#pragma once

#include <cstdint>
#include <string>

namespace support {

struct DosDate {
  int day = 0;    // 1-31
  int month = 0;  // 1-12
  int year = 0;   // full year, 1980-2107
};

struct DosTime {
  int hour = 0;
  int minute = 0;
  int second = 0;  // even: DOS keeps two-second steps
};

// The abbreviation of a month 1-12, "???" for any other value.
const char* MonthAbbreviation(int month);

// The stored-message date "DD Mon YY  HH:MM:SS" (19 characters).
std::string FormatFidoDate(std::int64_t time);

// day = bits 0-4, month = bits 5-8, year = bits 9-15 + 1980.
DosDate SplitDosDate(std::uint16_t date);
// hour = bits 11-15, minute = bits 5-10, second = bits 0-4 times 2.
DosTime SplitDosTime(std::uint16_t time);
// "%2d %s %02d": day, month abbreviation, the year's last two digits.
std::string FormatDosDate(std::uint16_t date);

// Seconds since 1970 of a DOS date and time taken as local time.
std::int64_t DosStampToTime(std::uint16_t date, std::uint16_t time);
// The DOS date and time words of a time. DOS words hold 1980 to 2107 only:
// earlier times give 1980-01-01 00:00:00, later ones 2107-12-31 23:59:58.
void TimeToDosStamp(std::int64_t time, std::uint16_t& date, std::uint16_t& dos_time);

// "HH:MM:SS".
std::string FormatClock(std::int64_t now);
std::string FormatClock();
// "Www DD Mon YY": weekday, day, month, the year's last two digits.
std::string FormatLongDate(std::int64_t now);
std::string FormatLongDate();
// "DD Mon".
std::string FormatDayMonth(std::int64_t now);
std::string FormatDayMonth();

// The time when it lies in [now - 8 days, now]; otherwise now.
std::int64_t ClampRecentTime(std::int64_t time, std::int64_t now);
std::int64_t ClampRecentTime(std::int64_t time);

}  // namespace support
