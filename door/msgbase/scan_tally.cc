/*
 * Keeps the counts and the progress display of a scan. BeginScan stores the totals and decides
 * whether a walk is needed; TallyMessage then takes one message at a time and adds to the same
 * ScanCounts. It resets nothing, so the caller starts with clear counts and a first_new of -1.
 */
#include "door/msgbase/scan_tally.h"

#include <string>

#include "door/msgbase/msgbase_context.h"

namespace door {

namespace {

// Hyphen, backslash, the code-page-437 vertical bar, slash.
constexpr char kSpinner[4] = {'-', '\\', '\xB3', '/'};

// "ALL" in any case, compared in line as most messages of an echo are to
// all: setting bit 0x20 turns only 'A' into 'a' and 'L' into 'l'.
bool ToAll(std::string_view to) {
  constexpr char kCaseBit = 0x20;
  return to.size() == 3 && (to[0] | kCaseBit) == 'a' && (to[1] | kCaseBit) == 'l' && (to[2] | kCaseBit) == 'l';
}

}  // namespace

int MatchPersonal(const AreaDescriptor& area, std::string_view to, std::string_view from, bool is_private,
                  bool& personal) {
  personal = false;
  if (!area.personalMatch) return 1;
  return area.personalMatch(to, from, is_private, personal);
}

bool BeginScan(const AreaDescriptor& area, std::int32_t count, std::int32_t highest, ScanCounts& counts,
               int& result) {
  // The first spinner step backs over this character, so it must be printed before any tick.
  MsgBasePrint("-");
  counts.highest = highest;
  counts.lastread = area.lastread;
  counts.total = count;
  if (area.lastread == -1 || count == 0) {
    // An empty area wins over a lastread of -1: with both, the result is 1.
    result = count == 0 ? 1 : 0;
    return false;
  }
  return true;
}

void TallyMessage(const AreaDescriptor& area, std::int32_t number, std::string_view to, std::string_view from,
                  std::string_view subject, bool is_private, ScanCounts& counts) {
  bool personal = false;
  if (MatchPersonal(area, to, from, is_private, personal) == 0) return;
  ++counts.new_count;
  counts.last_new = number;
  if (counts.first_new == -1) counts.first_new = number;
  if (personal) {
    ++counts.personal;
    ++counts.personal_and_all;
    // A personal message skips the "ALL" test, so it raises personal_and_all by one at most.
    counts.personal_list.push_back(number);
  } else if (ToAll(to)) {
    ++counts.personal_and_all;
  }
  if (area.keywordMatch && area.keywordMatch(to, from, subject)) {
    ++counts.keyword_hits;
    counts.keyword_list.push_back(number);
  }
  // Independent of the tests above: one message can enter the personal, keyword and filter lists
  // together.
  if (area.filterMatch && area.filterMatch(to, from, subject)) {
    ++counts.filter_hits;
    counts.filter_list.push_back(number);
  }
}

void ScanSpinner::Turn() {
  // With every_ at 20, ticks 20, 40 and 60 each draw a character.
  ticks_left_ = every_;
  std::string step = "\b";
  step += kSpinner[next_];
  next_ = (next_ + 1) % 4;
  MsgBasePrint(step);
}

}  // namespace door
