/*
 * Counts the mail waiting in the caller's selected message areas and shows it as a table before a
 * download. BuildScanList resets the one shared state behind DownloadScan and gives it a node per
 * selected area; ScanMessageAreas then scans the message bases through a descriptor that carries
 * the match routines, and stores counts and totals. RelistScanTable prints those stored figures
 * again without a new scan, and FreeScanList drops the nodes. Nodes and selected areas are paired
 * by order alone, so the area list and its selection must not change in between.
 */
#include "door/packet/scan_list.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "common/support/case_blind_word.h"
#include "common/support/text_helpers.h"
#include "door/console/caller_console.h"
#include "door/log/door_log.h"
#include "door/msgbase/message_base.h"
#include "door/msgbase/squish_area.h"

namespace door {

namespace {

// The first rate of each speed class from class 1 on.
constexpr std::array<long, 12> kClassRates{2400, 4800, 7200, 9600, 12000, 14400, 16800, 19200, 21600, 24000, 26400, 28800};

constexpr char kRuleChar = '\xC4';
constexpr std::size_t kRuleLength = 79;
// The columns that the name and the tag of a row share. The name column is subtracted from this
// unsigned, so kNameMax must not exceed it or the room for the tag would wrap to a huge number.
constexpr std::size_t kRowWidth = 24;
constexpr std::size_t kNameMax = kNodeNameMax;

std::string Rule() { return std::string(kRuleLength, kRuleChar); }

void Show(int color, std::string_view text) {
  SetColor(color);
  PrintText(text);
}

// Most names differ in length from the caller's: those need no compare.
bool SameName(std::string_view text, const std::string& name) {
  return text.size() == name.size() && support::EqualsNoCase(text, name);
}

// An unset alias is left out of the compare; otherwise a message with an empty name field would
// count as the caller's.
bool Named(std::string_view text, const MatchCaller& caller) {
  return SameName(text, caller.name) || (!caller.alias.empty() && SameName(text, caller.alias));
}

// A hit when one of the words occurs, case-blind, in the from name, the to
// name or the subject.
bool AnyOccurs(const std::vector<support::CaseBlindWord>& words, std::string_view to, std::string_view from,
               std::string_view subject) {
  for (const support::CaseBlindWord& word : words) {
    if (word.OccursIn(from) || word.OccursIn(to) || word.OccursIn(subject)) return true;
  }
  return false;
}

bool AnyText(const std::array<std::string, records::kKeywordCount>& words) {
  return std::any_of(words.begin(), words.end(), [](const std::string& w) { return !w.empty(); });
}

// Adds two counts and stops at 65535 instead of wrapping: 65000 and 1000 give 65535, not 464.
std::uint16_t Sum16(std::uint16_t a, std::uint16_t b) {
  const unsigned sum = static_cast<unsigned>(a) + b;
  return static_cast<std::uint16_t>(std::min(sum, 0xFFFFu));
}

std::size_t NameColumn(std::size_t longest) { return std::min(longest, kNameMax); }

// The rows below are built in a text that the caller keeps from row to
// row, so that a table of many areas allocates nothing for each.

// A number of a row or a log line, with the text before it; written as
// AppendDecimal writes it.
struct NumberField {
  // A view, not a copy: the text must outlive the AppendFields call, as the literals used here do.
  std::string_view before;
  long long value;
  std::size_t width;
  bool plus_blank = false;
};

void AppendFields(std::string& text, std::initializer_list<NumberField> fields) {
  for (const NumberField& field : fields) {
    text.append(field.before);
    support::AppendDecimal(text, field.value, field.width, field.plus_blank);
  }
}

// The counts of a row and its prepared count, with the line end.
void ShowRowCounts(const PacketScanNode& node, std::string& text) {
  const ScanCounts& c = node.counts;
  text.clear();
  AppendFields(text, {{"  ", c.total, 5, true},
                      {"  ", c.new_count, 5, true},
                      {"   ", c.keyword_hits, 5},
                      {"    ", c.filter_hits, 5},
                      {"    ", c.personal, 5}});
  Show(11, text);
  text.assign("     ");
  // A negative prepared count is shown as 0.
  support::AppendDecimal(text, std::max<std::int32_t>(node.prepared, 0), 6);
  SetColor(10);
  PrintLine(text);
}

// The row's head: the name right-aligned in its column, a separator, the
// tag cut to the room left and the dots that fill it.
void ShowRowHead(const std::string& name, std::string_view tag, std::size_t column, std::string_view separator,
                 std::size_t room, std::size_t dots_room, std::string& text) {
  // The sizes are unsigned, so the compare must come before the subtraction. A two-character name
  // in a column of 8 gets 6 blanks in front.
  text.assign(name.size() < column ? column - name.size() : 0, ' ');
  text.append(name);
  Show(11, text);
  PrintText(separator);
  const std::string_view shown = tag.substr(0, room);
  Show(9, shown);
  SetColor(14);
  // The scan's rows set the tag off from its dots by a blank; relisted rows, known by their blank
  // separator, run the dots straight on.
  if (separator != " ") PrintText(" ");
  // Dots fill up what the tag left over: a 10-character tag with a dots room of 16 gets 6. A tag
  // as long as the room or longer gets none.
  text.assign(dots_room > shown.size() ? dots_room - shown.size() : 0, '.');
  PrintText(text);
}

// The row's mode over the dots the scan printed before it.
void ShowRowMode(std::string_view mode, std::string& text) {
  // Seven columns back and a six-character mode leave the cursor one column short of where it
  // stood. The "*" of RelistMode fills that column, or else the first blank from ShowRowCounts
  // overwrites it.
  text.assign(7, '\b');
  text.append(mode);
  Show(13, text);
}

// The scan's log line of an area: its tag cut or filled with dots to 20
// columns, and its counts.
void LogScannedArea(std::string_view tag, const ScanCounts& c, std::string& text) {
  constexpr std::size_t kTagColumns = 20;
  text.assign("Area ");
  const std::string_view cut = tag.substr(0, kTagColumns);
  text.append(cut);
  // The cut tag is at most 20 long, so this cannot go below zero; a 13-character tag gets 7 dots.
  text.append(kTagColumns - cut.size(), '.');
  AppendFields(text, {{"Total=", c.total, 5}, {" New=", c.new_count, 5}, {" Personal=", c.personal, 3}});
  LogLine(text, ':');
}

// The first match wins, so a forced area shows as forced even when it also carries a personal
// flag. This is the label only: what gets packed follows the node's choice.
const char* ScanMode(const AreaNode& area) {
  if ((area.flags & (kNodeForced | kNodeStoredForced)) != 0) return " Force";
  if ((area.flags & kNodePersonal) != 0) return " Pers ";
  if ((area.flags & kNodePersonalAndAll) != 0) return " P+All";
  return " New  ";
}

}  // namespace

// Counts the rates that the connection reaches. 14400 reaches six of them and is class 6. The
// result runs from 0 to 12 and indexes the sysop's tables directly, so those need an entry for
// each class.
int SpeedClass(long connect_rate) {
  int speed_class = 0;
  for (long rate : kClassRates) {
    if (connect_rate >= rate) ++speed_class;
  }
  return speed_class;
}

ScanLimits ComputeScanLimits(const records::DoorConfig& config, std::int32_t caller_max_bytes, long connect_rate,
                             bool remote) {
  ScanLimits limits;
  if (remote) {
    const auto speed = static_cast<std::size_t>(SpeedClass(connect_rate));
    const std::int32_t messages = config.max_messages[speed];
    // A table value past the 16-bit limit is taken as no limit rather than
    // wrapped to a small one.
    if (messages >= kSpeedTableMinimum) {
      limits.message_limit = static_cast<std::uint16_t>(std::min<std::int32_t>(messages, kNoMessageLimit));
    }
    const std::int32_t kb = config.max_packet_kb[speed];
    // Widened before the multiplication, since 2097152 KB and more would overflow 32 bits as
    // bytes. A value below the minimum leaves the packet limit as it was.
    if (kb >= kSpeedTableMinimum) limits.packet = {static_cast<std::int64_t>(kb) * 1024, kLimitSysop};
  }
  // The caller's size wins when it is the smaller or equal one, or when the sysop's bytes are 0,
  // meaning no limit. With a sysop limit of 512000 bytes, a caller's 300000 replaces it and 600000
  // does not. A local caller's own size applies whenever it is above 0.
  if (caller_max_bytes > 0 &&
      (!remote || limits.packet.bytes == 0 || limits.packet.bytes >= caller_max_bytes)) {
    limits.packet = {caller_max_bytes, kLimitCaller};
  }
  return limits;
}

// One state for the whole process, made on the first call. BuildScanList assigns over it in place,
// so a reference to the state stays good from one download to the next, but references to its
// nodes do not.
DownloadScanState& DownloadScan() {
  static DownloadScanState state;
  return state;
}

// Names, words and the access string are copied, but the class table is kept as a pointer and must
// outlive the result.
MatchCaller MatchCallerFrom(const records::DoorUser& user, const records::DoorConfig& config,
                            const maximus::ClassTable* classes, AcsTest acs) {
  MatchCaller caller;
  caller.name = user.login_name;
  caller.alias = user.alias;
  caller.skip_own = (user.options & records::kUserSkipOwnMessages) != 0;
  caller.keywords = user.keywords;
  caller.filters = user.filters;
  caller.classes = classes;
  caller.see_private_acs = config.acs[records::kAcsSeeAllPrivate];
  caller.acs = std::move(acs);
  return caller;
}

int PersonalMatch(const MatchCaller& caller, int area_level, std::string_view to, std::string_view from,
                  bool is_private, bool& personal) {
  const std::string_view trimmed = support::TrimmedBlanks(to);
  personal = false;
  // Private mail passes on any one of four grounds: the class may see it, the access test grants
  // it, or the caller is its addressee or its sender. A missing class table or access test grants
  // nothing.
  if (is_private) {
    const bool class_sees =
        caller.classes != nullptr &&
        (maximus::ClassFlagsForLevel(*caller.classes, area_level) & maximus::kClassSeeAllPrivate) != 0;
    const bool acs_sees = caller.acs && caller.acs(caller.see_private_acs, area_level);
    if (!class_sees && !Named(trimmed, caller) && !Named(from, caller) && !acs_sees) return 0;
  }
  // Set before the skip test, so a message the caller wrote to himself can return 0 with
  // `personal` true. A refused private message returns earlier, with it false.
  personal = Named(trimmed, caller);
  if (caller.skip_own && Named(from, caller)) return 0;
  return 1;
}

// The caller is captured by reference and must outlive the returned function; the level is copied,
// so each area needs its own matcher.
PersonalMatchFn PersonalMatcher(const MatchCaller& caller, int level) {
  return [&caller, level](std::string_view to, std::string_view from, bool is_private, bool& personal) {
    return PersonalMatch(caller, level, to, from, is_private, personal);
  };
}

TextMatchFn WordMatcher(const std::array<std::string, records::kKeywordCount>& words) {
  std::vector<support::CaseBlindWord> used;
  for (const std::string& word : words) {
    if (!word.empty()) used.emplace_back(word);
  }
  if (used.empty()) return nullptr;
  // The prepared words move into the function, which therefore does not depend on the array it was
  // made from. Later changes to the caller's words do not reach it.
  return [used = std::move(used)](std::string_view to, std::string_view from, std::string_view subject) {
    return AnyOccurs(used, to, from, subject);
  };
}

int BuildScanList(const std::vector<AreaNode>& areas, const records::DoorUser& user,
                  const records::DoorConfig& config, long connect_rate, bool remote) {
  DownloadScanState& state = DownloadScan();
  // ScanMessageAreas only adds to the totals, so their start from zero comes from here. Without
  // this reset a second download would include the first one's figures.
  state = DownloadScanState{};
  for (const AreaNode& area : areas) {
    // Areas not selected get no node. With areas 0, 2 and 5 selected, their nodes are 0, 1 and 2,
    // and the later loops count through them the same way.
    if (!area.selected) continue;
    PacketScanNode node;
    node.choice = DefaultChoice(area);
    state.nodes.push_back(node);
  }
  if (state.nodes.empty()) {
    SetColor(14);
    PrintLine("\r\nYou do not have any message areas selected...");
    PrintLine("Please go to the configuration menu and choose your message areas.\r\n");
    WaitForEnter();
    ClearScreen();
    // The flags and limits still hold their defaults here and the list is empty, so the caller
    // must stop the download on 0.
    return 0;
  }
  state.keywords_in_use = AnyText(user.keywords);
  state.filters_in_use = AnyText(user.filters);
  state.limits = ComputeScanLimits(config, user.max_packet_bytes, connect_rate, remote);
  return 1;
}

int ScanMessageAreas(const ScanSource& source, DownloadScanState& state) {
  LogLine("SCANNING MESSAGE AREAS", ':');
  const std::size_t column = NameColumn(source.longest_name);
  // What the name column leaves of the row goes to the tag: a column of 8 leaves 16.
  const std::size_t room = kRowWidth - column;
  std::vector<AreaNode>& areas = *source.nodes;
  std::size_t next = 0;
  // One record, descriptor and text serve every area, refilled in place.
  AreaRecord area;
  AreaDescriptor descriptor;
  std::string text;
  // The caller's words are the same in every area: prepared once.
  descriptor.keywordMatch = WordMatcher(source.caller->keywords);
  descriptor.filterMatch = WordMatcher(source.caller->filters);
  // Asked once before the loop, so that no log text is built for the areas when the log does not
  // take such lines.
  const bool logged = LogTakes(':');
  for (std::size_t i = 0; i < areas.size() && next < state.nodes.size(); ++i) {
    if (!areas[i].selected) continue;
    // The node index moves on for selected areas only, which keeps it in step with the order
    // BuildScanList made.
    PacketScanNode& node = state.nodes[next++];
    const bool loaded = source.load_area && source.load_area(i, area);
    // The record is reused, so after a failed load it could still hold the previous area's values.
    // A blank one keeps a wrong tag off the row.
    if (!loaded) area = AreaRecord{};
    ShowRowHead(areas[i].name, area.tag, column, "\xAF", room, room, text);
    SetColor(13);

    RefillAreaDescriptor(AreaSourceOf(area), source.lastread_kind, source.echo_toss_path, descriptor);
    // Set anew for each area because the private mail test depends on the area's level, unlike the
    // word matchers above.
    descriptor.personalMatch = PersonalMatcher(*source.caller, areas[i].level);
    ScanCounts counts;
    bool scanned = false;
    if (loaded && BaseOpenArea(descriptor, kOpenForManyReads)) {
      std::int64_t offset = 0;
      // Read before the scan, which needs the lastread to tell new messages from old ones.
      descriptor.lastread = BaseReadLastread(descriptor, source.lastread_slot, offset);
      scanned = BaseScanArea(descriptor, counts) != 0;
      // Reached whether the scan succeeded or failed, so an opened base does not stay open when
      // the loop goes on.
      BaseCloseArea(descriptor);
    }
    if (!scanned) {
      SetColor(13);
      PrintLine("\b\b\b\b\b\b             Area missing or inaccessable at this time.");
      // Counts that a failed scan had already gathered are dropped, and the area adds nothing to
      // the totals. Its node stays in the list, so the pairing by order holds.
      node.counts = ScanCounts{};
      node.prepared = 0;
      continue;
    }
    node.counts = std::move(counts);
    // Refers to the node's counts, as the local ones have been moved from.
    const ScanCounts& c = node.counts;
    state.totals.total += c.total;
    state.totals.new_count += c.new_count;
    // The 16-bit totals stop at their maximum, while the message totals above are 32-bit and add
    // plainly.
    state.totals.keyword_hits = Sum16(state.totals.keyword_hits, c.keyword_hits);
    state.totals.filter_hits = Sum16(state.totals.filter_hits, c.filter_hits);
    state.totals.personal = Sum16(state.totals.personal, c.personal);
    // PreparedCount works from the node, so the node's counts must be in place first.
    node.prepared = PreparedCount(node);
    state.prepared_total += node.prepared;

    if (logged) LogScannedArea(area.tag, c, text);
    ShowRowMode(ScanMode(areas[i]), text);
    ShowRowCounts(node, text);
  }
  text.assign("Total Prepared Messages=");
  support::AppendDecimal(text, state.prepared_total, 0);
  LogLine(text, '*');
  return 1;
}

void ShowScanTableHeader(const ScanTableCaller& caller, bool keywords_in_use, bool filters_in_use) {
  const auto row = [](const char* label, const std::string& name, const char* scan, bool on) {
    char text[64];
    Show(9, label);
    // Pads a name to 36 columns so that the ON and OFF marks line up. A longer name is not cut to
    // that width, only to the 63 characters the buffer holds.
    std::snprintf(text, sizeof text, "%-36s", name.c_str());
    Show(11, text);
    Show(9, scan);
    SetColor(11);
    PrintLine(on ? "ON" : "OFF");
  };
  row("Logon Name: ", caller.logon_name, "          Keyword Scan: ", keywords_in_use);
  row("Alias Name: ", caller.alias, "          Filters Scan: ", filters_in_use);
  SetColor(9);
  PrintLine(Rule());
  SetColor(3);
  PrintLine("          Area       Flags  Total    New   Keywords  Filter  Personal  # DL'ing");
  SetColor(9);
  PrintLine(Rule());
}

void ShowScanTableTotals(std::int32_t total, std::int32_t new_count, std::uint16_t keyword_hits,
                         std::uint16_t filter_hits, std::uint16_t personal, std::int32_t prepared) {
  char text[128];
  SetColor(9);
  PrintLine(Rule());
  Show(3, "                   Grand");
  // The casts match the arguments to %ld and %u, whatever type the platform uses for the
  // fixed-width integers.
  std::snprintf(text, sizeof text, "   %6ld %6ld   %5u    %5u    %5u   ", static_cast<long>(total),
                static_cast<long>(new_count), static_cast<unsigned>(keyword_hits), static_cast<unsigned>(filter_hits),
                static_cast<unsigned>(personal));
  Show(14, text);
  std::snprintf(text, sizeof text, "  %6ld", static_cast<long>(prepared));
  SetColor(10);
  PrintLine(text);
  SetColor(3);
  PrintLine("                   Totals   Total    New   Keywords  Filter  Personal  # DL'ing");
  SetColor(9);
  PrintLine(Rule());
  if (prepared == 0) {
    SetColor(13);
    PrintLine("There are 0 messages prepared for download.");
  }
}

std::string RelistMode(const PacketScanNode& node) {
  char text[16];
  const std::uint16_t c = node.choice;
  // Several choice bits may be set, and the first one tested here names the mode: keywords
  // together with personal shows as " Kwds ". With none of the tested bits set, the row shows as
  // new mail.
  if ((c & kChoiceKeywords) != 0) {
    std::snprintf(text, sizeof text, " Kwds ");
  } else if ((c & kChoiceFiltered) != 0) {
    std::snprintf(text, sizeof text, " Filt ");
  } else if ((c & kChoicePersonal) != 0) {
    std::snprintf(text, sizeof text, " Pers ");
  } else if ((c & kChoiceLast) != 0) {
    // The number fills four columns, so a count of 25 reads " L  25" and keeps the six-character
    // width.
    std::snprintf(text, sizeof text, " L%4u", static_cast<unsigned>(node.count));
  } else if ((c & kChoiceFirstNew) != 0) {
    std::snprintf(text, sizeof text, " B%4u", static_cast<unsigned>(node.count));
  } else if ((c & kChoiceNone) != 0) {
    std::snprintf(text, sizeof text, " None ");
  } else if ((c & kChoicePersonalAndAll) != 0) {
    std::snprintf(text, sizeof text, " P+All");
  } else {
    std::snprintf(text, sizeof text, " New  ");
  }
  std::string mode = text;
  // Tested apart from the chain because it can go with any of the modes.
  if ((c & kChoiceNoLastread) != 0) mode += "*";
  return mode;
}

// Shows each node's `prepared` and the state's `prepared_total` as they stand, so whoever changes
// a choice must update both before calling this.
void RelistScanTable(const ScanSource& source, const DownloadScanState& state, const ScanTableCaller& caller,
                     int screen_length) {
  ClearScreen();
  ShowScanTableHeader(caller, state.keywords_in_use, state.filters_in_use);
  const std::size_t column = NameColumn(source.longest_name);
  // A screen of 25 lines gives pages of 22 rows. A very small or zero length still gives a page of
  // one row.
  const int page = std::max(1, screen_length - 3);
  int rows = 0;
  const std::vector<AreaNode>& areas = *source.nodes;
  std::size_t next = 0;
  AreaRecord area;
  std::string text;
  for (std::size_t i = 0; i < areas.size() && next < state.nodes.size(); ++i) {
    if (!areas[i].selected) continue;
    const PacketScanNode& node = state.nodes[next++];
    if (!source.load_area || !source.load_area(i, area)) area = AreaRecord{};
    // The widths add up to 27 columns for any name column: with 8, it is 8 for the name, 1 for the
    // separator and 18 for tag and dots. ShowRowMode then steps back seven, so the mode starts in
    // the same place on each row and may cover the end of a long tag.
    ShowRowHead(areas[i].name, area.tag, column, " ", kRowWidth + 1 - column, kRowWidth + 2 - column, text);
    ShowRowMode(RelistMode(node), text);
    ShowRowCounts(node, text);
    if (++rows >= page) {
      WaitForEnter();
      rows = 0;
    }
  }
  ShowScanTableTotals(state.totals.total, state.totals.new_count, state.totals.keyword_hits,
                      state.totals.filter_hits, state.totals.personal, state.prepared_total);
}

void FreeScanList(DownloadScanState& state) {
  ClearScreen();
  // Ends the use of any reference to a node. Clearing alone would keep the vector's memory, hence
  // the shrink request after it. Totals, flags and limits stay until the next BuildScanList.
  state.nodes.clear();
  state.nodes.shrink_to_fit();
}

}  // namespace door
