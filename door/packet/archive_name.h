// The packet archive's name in the download directory and the archiver's
// command line. The name carries the weekday and the caller's packet count
// of the day ("<id>.SU1"), or the caller's running number ("<id>.001").
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "common/records/door_user.h"

namespace door {

// "SU" to "SA", by tm_wday.
inline constexpr const char* kWeekdayLetters[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
inline constexpr int kNumericCounterMax = 999;

// "<id>.<weekday><digit>" and "<id>.<nnn>".
std::string DayArchiveName(const std::string& packet_id, int weekday, int digit);
std::string NumericArchiveName(const std::string& packet_id, int counter);

// The packet-day reference holds the time the counter belongs to: a new
// calendar date (the year counts) restarts the packets-today counter at 1.
void RollPacketDay(records::DoorUser& user, std::int64_t now);

struct ArchiveNaming {
  std::string packet_id;
  std::int64_t now = 0;         // seconds since 1970, local time decides
  bool numeric = false;         // the caller's numeric extensions
  bool keep_old = false;        // a local caller who keeps old packets
  // True when a file of that name is in the download directory.
  std::function<bool(const std::string& name)> exists;
};

// The archive's name (without directory) for the caller's counters, which
// it updates: the day and, in the numeric form, the counter (kept within
// 1 to 999, stepping past names in use; when all are in use the counter's
// own number is taken again).
std::string ChooseArchiveName(records::DoorUser& user, const ArchiveNaming& naming);

// The packet count moves on after a packet went out: the running number
// (999 wraps to 1) with numeric extensions, else the packets of the day.
void AdvancePacketCounter(records::DoorUser& user);

// Expands an archiver template in one pass from left to right: "@F" the
// archive, "@I" the input (each given as the program sees it); a value that
// holds a token is not expanded again.
std::string ExpandArchiverTemplate(const std::string& command_template, const std::string& archive,
                                   const std::string& input);

}  // namespace door
