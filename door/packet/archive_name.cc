/*
 * Names packet archives from counters kept in the caller's record, and builds the archiver's
 * command line. Choosing a name first rolls the day over, then settles on a number in one of two
 * forms and writes the running number back. Moving the counter on is a separate step on the same
 * record, so it belongs after the choice.
 */
#include "door/packet/archive_name.h"

#include <cstdio>

namespace door {

namespace {

std::tm LocalTime(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

// The day form has room for one digit: a count of 9 gives 9, while 10 and above give 0.
int DigitOf(std::uint8_t packets_today) { return packets_today <= 9 ? packets_today : 0; }

int NextNumber(int n) { return n >= kNumericCounterMax ? 1 : n + 1; }

}  // namespace

std::string DayArchiveName(const std::string& packet_id, int weekday, int digit) {
  char text[32];
  // The double modulo brings a weekday outside 0 to 6 back into the table, so -1 picks entry 6,
  // "SA".
  std::snprintf(text, sizeof text, ".%s%d", kWeekdayLetters[((weekday % 7) + 7) % 7], digit);
  return packet_id + text;
}

std::string NumericArchiveName(const std::string& packet_id, int counter) {
  char text[16];
  std::snprintf(text, sizeof text, ".%.3d", counter);
  return packet_id + text;
}

void RollPacketDay(records::DoorUser& user, std::int64_t now) {
  const std::tm today = LocalTime(now);
  const std::tm stored = LocalTime(user.packet_day);
  if (today.tm_year == stored.tm_year && today.tm_yday == stored.tm_yday) return;
  user.packet_day = static_cast<std::int32_t>(now);
  user.packets_today = 1;
}

std::string ChooseArchiveName(records::DoorUser& user, const ArchiveNaming& naming) {
  RollPacketDay(user, naming.now);
  const auto exists = [&naming](const std::string& name) { return naming.exists && naming.exists(name); };
  if (naming.numeric) {
    int n = user.extension_counter;
    if (n < 1 || n > kNumericCounterMax) n = 1;
    // After 999 steps the number is back where it began, so the search ends even when every name
    // is taken.
    for (int tries = 0; tries < kNumericCounterMax && exists(NumericArchiveName(naming.packet_id, n)); ++tries) {
      n = NextNumber(n);
    }
    user.extension_counter = static_cast<std::int16_t>(n);
    return NumericArchiveName(naming.packet_id, n);
  }
  const int weekday = LocalTime(naming.now).tm_wday;
  int digit = DigitOf(user.packets_today);
  // With 3 packets today on a Sunday and .SU3 and .SU4 in use, the digit climbs to 5; running past
  // 9 falls back to 0.
  if (naming.keep_old) {
    while (digit <= 9 && exists(DayArchiveName(naming.packet_id, weekday, digit))) ++digit;
    if (digit > 9) digit = 0;
  }
  return DayArchiveName(naming.packet_id, weekday, digit);
}

void AdvancePacketCounter(records::DoorUser& user) {
  if ((user.options & records::kUserNumericExtensions) != 0) {
    const int n = user.extension_counter < 1 || user.extension_counter > kNumericCounterMax ? 1 : user.extension_counter;
    user.extension_counter = static_cast<std::int16_t>(NextNumber(n));
  } else if (user.packets_today < 0xFF) {
    ++user.packets_today;
  }
}

std::string ExpandArchiverTemplate(const std::string& command_template, const std::string& archive,
                                   const std::string& input) {
  std::string out;
  for (std::size_t i = 0; i < command_template.size(); ++i) {
    const char c = command_template[i];
    // An "@" at the very end or before another character is copied unchanged.
    if (c == '@' && i + 1 < command_template.size()) {
      const char token = command_template[i + 1];
      if (token == 'F' || token == 'I') {
        out += token == 'F' ? archive : input;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace door
