// The download's own rules: the limits of a call, the archive names across
// days and counters, the lastread each choice moves to, and the match
// routines of the scan.
#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <set>
#include <string>
#include <string_view>

#include "door/msgbase/scan_tally.h"
#include "door/packet/archive_name.h"
#include "door/packet/download_session.h"
#include "door/packet/lastread_update.h"
#include "door/packet/scan_list.h"

namespace door {
namespace {

// A rate between two steps takes the class of the lower one. The pairs sit on both sides of a step
// where they can: 2399 is still class 0 and 2400 is 1, 28799 is 11 and 28800 is 12. Above the last
// step the class stays at 12, as 115200 shows.
TEST(SpeedClassTest, EachRateStartsItsClass) {
  const struct {
    long rate;
    int speed_class;
  } cases[] = {{0, 0}, {2399, 0}, {2400, 1}, {4799, 1}, {9600, 4}, {14400, 6}, {28799, 11}, {28800, 12}, {115200, 12}};
  for (const auto& c : cases) EXPECT_EQ(SpeedClass(c.rate), c.speed_class) << c.rate;
}

// Fills slot 6 alone, the class of 14400 baud in the table above. The limit tests therefore have
// to pass 14400, as another class would read a slot that was not set here.
records::DoorConfig LimitConfig(std::int32_t kb, std::int32_t messages) {
  records::DoorConfig config;
  config.max_packet_kb[6] = kb;
  config.max_messages[6] = messages;
  return config;
}

// The sysop's limit is in units of 1024 bytes and the caller's own in bytes, so 500 becomes
// 512000: it wins against 900000 and loses to 300000. An own limit of 0 means none, and the kind
// tells which of the two limits was taken.
TEST(ScanLimitsTest, CallerAndSysopLimitsAsTheyMeet) {
  const struct {
    std::int32_t sysop_kb;
    std::int32_t own;
    bool remote;
    std::int64_t bytes;
    int kind;
  } cases[] = {
      {500, 300000, true, 300000, kLimitCaller},  // the caller's is smaller
      {500, 900000, true, 512000, kLimitSysop},   // the sysop's is smaller
      {49, 300000, true, 300000, kLimitCaller},   // no sysop limit below 50
      {500, 0, true, 512000, kLimitSysop},
      {49, 0, true, 0, kLimitNone},
      {500, 900000, false, 900000, kLimitCaller},  // a local caller has no sysop limit
      {500, 0, false, 0, kLimitNone},
  };
  for (const auto& c : cases) {
    const ScanLimits limits = ComputeScanLimits(LimitConfig(c.sysop_kb, 0), c.own, 14400, c.remote);
    EXPECT_EQ(limits.packet.bytes, c.bytes) << c.sysop_kb << " " << c.own << " " << c.remote;
    EXPECT_EQ(limits.packet.kind, c.kind) << c.sysop_kb << " " << c.own << " " << c.remote;
  }
}

// 49 is below the threshold and gives no limit, while 50 is taken as it stands. 70000 does not fit
// in 16 bits and would wrap to 4464, so it has to come out as no limit instead. A local caller
// gets none even where 50 is set.
TEST(ScanLimitsTest, MessageLimitFromFiftyUpAndNeverWrapped) {
  EXPECT_EQ(ComputeScanLimits(LimitConfig(0, 49), 0, 14400, true).message_limit, kNoMessageLimit);
  EXPECT_EQ(ComputeScanLimits(LimitConfig(0, 50), 0, 14400, true).message_limit, 50);
  EXPECT_EQ(ComputeScanLimits(LimitConfig(0, 70000), 0, 14400, true).message_limit, kNoMessageLimit);
  EXPECT_EQ(ComputeScanLimits(LimitConfig(0, 50), 0, 14400, false).message_limit, kNoMessageLimit);
}

// The fields hold years since 1900 and months from 0, hence the subtractions. With tm_isdst at -1,
// mktime works out itself whether summer time applies. The result is in local time, so the weekday
// in an archive name does not depend on the zone the test runs in.
std::int64_t LocalStamp(int year, int month, int day, int hour = 12) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&t));
}

// The lambda keeps the pointer, not a copy of the set: the set must outlive the naming, and names
// inserted later are seen by a naming built earlier. With a null pointer no name counts as
// present.
ArchiveNaming Naming(std::int64_t now, std::set<std::string>* present = nullptr) {
  ArchiveNaming naming;
  naming.packet_id = "HARBOUR";
  naming.now = now;
  naming.exists = [present](const std::string& name) { return present != nullptr && present->count(name) != 0; };
  return naming;
}

// The user record carries the state from one call to the next, so the order of the calls matters.
// The stored day is the 13th with a count of 5. The choice on Monday the 14th drops that count and
// gives 1, and the advance then makes the next name of that day end in 2.
TEST(ArchiveNameTest, DayFormCountsThePacketsOfADay) {
  records::DoorUser user = records::BlankDoorUser();
  const std::int64_t monday = LocalStamp(2026, 12, 14, 9);
  user.packet_day = static_cast<std::int32_t>(LocalStamp(2026, 12, 13));
  user.packets_today = 5;
  // A new day starts again at 1.
  EXPECT_EQ(ChooseArchiveName(user, Naming(monday)), "HARBOUR.MO1");
  AdvancePacketCounter(user);
  // The second packet of the day, after the first went out.
  EXPECT_EQ(ChooseArchiveName(user, Naming(monday + 3600)), "HARBOUR.MO2");
  // The extension has room for one digit, so a count of 10 shows as 0.
  user.packets_today = 10;
  EXPECT_EQ(ChooseArchiveName(user, Naming(monday + 7200)), "HARBOUR.MO0");
  // The same day of the year in another year is another day.
  user.packets_today = 4;
  // 14 December is a Monday in 2026 and a Tuesday in 2027. Comparing just the day within the year
  // would keep the count of 4 and give TU4.
  EXPECT_EQ(ChooseArchiveName(user, Naming(LocalStamp(2027, 12, 14, 9))), "HARBOUR.TU1");
}

// The count of 1 points at MO1. That name and MO2 exist, so the search moves on to MO3.
TEST(ArchiveNameTest, KeptOldPacketsAreSteppedOver) {
  records::DoorUser user = records::BlankDoorUser();
  const std::int64_t monday = LocalStamp(2026, 12, 14);
  user.packet_day = static_cast<std::int32_t>(monday);
  user.packets_today = 1;
  std::set<std::string> present{"HARBOUR.MO1", "HARBOUR.MO2"};
  ArchiveNaming naming = Naming(monday, &present);
  naming.keep_old = true;
  EXPECT_EQ(ChooseArchiveName(user, naming), "HARBOUR.MO3");
  // The naming already built sees these inserts through its pointer. With the ten digits taken the
  // search still ends and returns MO0, a name that exists, so a caller cannot take the result to
  // be a free one.
  for (int d = 0; d <= 9; ++d) present.insert("HARBOUR.MO" + std::to_string(d));
  EXPECT_EQ(ChooseArchiveName(user, naming), "HARBOUR.MO0");
}

// From 998 the search passes 998 and 999 and wraps to 001, as 000 is not a number of this form.
// The number found is written back to the counter, which the check for 1 shows.
TEST(ArchiveNameTest, NumericFormStepsAndWraps) {
  records::DoorUser user = records::BlankDoorUser();
  user.options = records::kUserNumericExtensions;
  user.extension_counter = 998;
  std::set<std::string> present{"HARBOUR.998", "HARBOUR.999"};
  ArchiveNaming naming = Naming(LocalStamp(2026, 12, 14), &present);
  naming.numeric = true;
  EXPECT_EQ(ChooseArchiveName(user, naming), "HARBOUR.001");
  EXPECT_EQ(user.extension_counter, 1);
  user.extension_counter = 0;  // outside 1..999
  present.clear();
  EXPECT_EQ(ChooseArchiveName(user, naming), "HARBOUR.001");
  // Every number in use: the counter's own is taken again.
  for (int n = 1; n <= 999; ++n) present.insert(NumericArchiveName("HARBOUR", n));
  // With no number free the search has to stop after one round and fall back on where it began,
  // here 42, padded to three digits.
  user.extension_counter = 42;
  EXPECT_EQ(ChooseArchiveName(user, naming), "HARBOUR.042");
  // The advance is given the user record and not the naming, which is why the numeric form is set
  // in the user's options as well as in the naming.
  user.extension_counter = 999;
  AdvancePacketCounter(user);
  EXPECT_EQ(user.extension_counter, 1);
}

TEST(ArchiverTemplateTest, OnePassLeftToRight) {
  EXPECT_EQ(ExpandArchiverTemplate("zip -j -q @F @I", "/d/P.SU1", "/w/A /w/B"), "zip -j -q /d/P.SU1 /w/A /w/B");
  // A value that holds a token is not expanded again.
  EXPECT_EQ(ExpandArchiverTemplate("arc @F @I", "/d/@I", "/w/@F"), "arc /d/@I /w/@F");
  // An unknown token and a lone @ at the end are copied unchanged.
  EXPECT_EQ(ExpandArchiverTemplate("x @X @", "a", "b"), "x @X @");
}

// A new_lastread of -1 stands for an area from which no message was put in.
PacketScanNode Node(std::uint16_t choice, std::int32_t highest, std::int32_t new_lastread) {
  PacketScanNode node;
  node.choice = choice;
  node.counts.highest = highest;
  node.new_lastread = new_lastread;
  return node;
}

// An empty target means the lastread is left alone. A plain choice moves to the highest message,
// 40, even though the last one put in was 38. With the first-new choice it stops at 25, so that 26
// to 40 are still new next time. Marking all read overrides the choice, but not a highest of 0.
TEST(LastreadTargetTest, EachChoice) {
  const struct {
    PacketScanNode node;
    bool all;
    std::optional<std::int32_t> target;
  } cases[] = {
      {Node(0, 40, 38), false, 40},
      {Node(kChoiceFirstNew, 40, 25), false, 25},  // first n: the last put in
      {Node(kChoiceNone, 40, -1), false, std::nullopt},
      {Node(kChoiceNoLastread, 40, 38), false, std::nullopt},
      {Node(0, 40, -1), false, std::nullopt},  // nothing of it went in
      {Node(kChoiceNone, 40, -1), true, 40},   // marking all read
      {Node(kChoiceNoLastread, 40, -1), true, 40},
      {Node(0, 0, -1), true, std::nullopt},  // a failed scan keeps its lastread
      {Node(0, 17, 30), false, 17},          // the size limit lowered the highest
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LastreadTarget(c.node, c.all), c.target) << c.node.choice << " " << c.all;
  }
}

// The words sit in slots 3 and 0 with empty slots around them, so a matcher has to pass over the
// empty ones. The see_private_acs string has no effect until a test also sets the acs callback.
MatchCaller Caller() {
  MatchCaller caller;
  caller.name = "Bob Reader";
  caller.alias = "Bobby";
  caller.keywords[3] = "modem";
  caller.filters[0] = "spam";
  caller.see_private_acs = "SEEALL";
  return caller;
}

// The return value tells whether the message counts for the caller, and the last argument whether
// it is addressed to the caller by name: mail to "All" returns 1 and sets it to false. The changes
// to the caller add up from step to step, so the order of the checks matters.
TEST(PersonalMatchTest, PrivateMailOwnMailAndAll) {
  MatchCaller caller = Caller();
  bool personal = true;
  EXPECT_EQ(PersonalMatch(caller, 10, "Wes", "Mary", true, personal), 0);  // another's private mail
  EXPECT_EQ(PersonalMatch(caller, 10, "  bobby ", "Mary", true, personal), 1);
  EXPECT_TRUE(personal);
  EXPECT_EQ(PersonalMatch(caller, 10, "All", "Mary", false, personal), 1);
  EXPECT_FALSE(personal);
  EXPECT_EQ(PersonalMatch(caller, 10, "Wes", "BOB READER", false, personal), 1);
  caller.skip_own = true;
  EXPECT_EQ(PersonalMatch(caller, 10, "Wes", "BOB READER", false, personal), 0);
  // Grants the right at level 10 and refuses it at 11, so the same private message gives 1 and
  // then 0.
  caller.acs = [](std::string_view acs, int level) { return acs == "SEEALL" && level == 10; };
  EXPECT_EQ(PersonalMatch(caller, 10, "Wes", "Mary", true, personal), 1);
  EXPECT_EQ(PersonalMatch(caller, 11, "Wes", "Mary", true, personal), 0);
  maximus::ClassTable classes;
  maximus::ClassRecord sees;
  sees.level = 11;
  sees.flags = maximus::kClassSeeAllPrivate;
  classes.classes.push_back(sees);
  // The caller holds a pointer, so the table must live as long as the calls. The callback still
  // refuses level 11, which leaves the class flag as the reason for the 1.
  caller.classes = &classes;
  EXPECT_EQ(PersonalMatch(caller, 11, "Wes", "Mary", true, personal), 1);
}

// The scan's slots hit as the caller's words do (inside words, ignoring
// case), and are left unset when the caller has no word at all.
TEST(KeywordMatchTest, WordMatcherHitsLikeTheWordsAndIsUnsetWithoutThem) {
  const MatchCaller caller = Caller();
  const TextMatchFn keywords = WordMatcher(caller.keywords);
  ASSERT_TRUE(keywords);
  EXPECT_TRUE(keywords("All", "Wes", "New MODEMS"));
  EXPECT_TRUE(keywords("All", "Modem Man", "Hello"));
  EXPECT_FALSE(keywords("All", "Wes", "Hello"));
  const TextMatchFn filters = WordMatcher(caller.filters);
  ASSERT_TRUE(filters);
  EXPECT_TRUE(filters("SpamBot", "Wes", "Hello"));
  EXPECT_FALSE(filters("All", "Wes", "Hello"));
  // With no word in any slot the matcher is empty and tests false, so it has to be tested before
  // it is called.
  EXPECT_FALSE(WordMatcher(MatchCaller{}.keywords));
  EXPECT_FALSE(WordMatcher(MatchCaller{}.filters));
  // The word is in the last slot, so a search for a filled slot that stopped early would wrongly
  // leave the matcher unset.
  std::array<std::string, records::kKeywordCount> last_only;
  last_only.back() = "picnic";
  ASSERT_TRUE(WordMatcher(last_only));
  EXPECT_TRUE(WordMatcher(last_only)("All", "Wes", "The PICNIC"));
}

// Folds the ASCII letters alone and leaves other bytes as they are, whatever the locale. The byte
// 0xC1 differs from 'A' in its top bit only, and must not become equal to it.
std::string Folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Bytes 1 to 32 count as blank, so tabs and control bytes go too, but a zero byte stays. The
// result is a view into the caller's text and lives no longer than that text.
std::string_view PlainTrim(std::string_view text) {
  const auto blank = [](char c) { return c >= 1 && static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Does no trimming, so the caller of this helper decides which field is trimmed. Without the test
// for an empty alias, a message with an empty name would match a caller who has no alias.
bool PlainNamed(std::string_view text, const MatchCaller& caller) {
  return Folded(text) == Folded(caller.name) || (!caller.alias.empty() && Folded(text) == Folded(caller.alias));
}

// An empty word is found at position 0 of every text, so without the skip each message would be a
// hit. Returning at the first hit counts a message once, however many words it contains.
bool PlainOccurs(const std::array<std::string, records::kKeywordCount>& words, std::string_view to,
                 std::string_view from, std::string_view subject) {
  for (const std::string& word : words) {
    if (word.empty()) continue;
    for (std::string_view field : {to, from, subject}) {
      if (Folded(field).find(Folded(word)) != std::string::npos) return true;
    }
  }
  return false;
}

// Each message of a scan counted as a plain reading of the rules counts
// it: names case-blind and trimmed, "ALL" in any case but only as it
// stands, words anywhere in either name or the subject (a long subject
// too), another's private mail left out, and with the leave-out option the
// caller's own.
TEST(ScanTallyTest, CountsAsAPlainReadingOfTheRules) {
  // Puts MODEM at offset 69, so a matcher that looked at just the first 60 or so characters would
  // miss it.
  const std::string long_subject = std::string(60, '.') + " about a MODEM";
  // The position in the table is the message number, counted from 1. The "\x01" is a literal of
  // its own because a hex escape takes in all hex digits that follow, and the A of "All" would
  // become part of it.
  const struct {
    const char* to;
    const char* from;
    std::string subject;
    bool is_private;
  } messages[] = {
      {"All", "Wes", "Hello", false},
      {"ALL", "Wes", "Re: modems", false},
      {"aLl", "Wes", "x", false},
      {"Al", "Wes", "y", false},
      {"All ", "Wes", "z", false},
      {" All", "Wes", "z", false},
      {"\xC1LL", "Wes", "z", false},
      {"@LL", "Wes", "z", false},
      {"ALLL", "Wes", "z", false},
      {"\x01" "All", "Wes", "z", false},
      {"Bob Reader", "Mary", "a", true},
      {"  bobby ", "Mary", "b", true},
      {"Wes", "Mary", "secret", true},
      {"Wes", "bob reader", "c", true},
      {"Bob Readers", "Mary", "d", false},
      {"BOB READER\t", "Mary", "e", false},
      {"Bobb", "Mary", "f", false},
      {"Bob Reader ", "Mary", "h", false},
      {"Wes", "Spammer", "Message 7", false},
      {"Modem Man", "x", "", false},
      {"", "", "", false},
      {"x", "y", long_subject, false},
      {"All", "Wes", "MoDeM", false},
      {"All", "Wes", "mode", false},
      {"All", "Bobby", "g", false},
      {"All", "Wes", "SPAM" + long_subject, false},
      {"ALL", "Wes", "7 spam", false},
      {"Wes", "Mary", "modem", true},
  };
  for (const bool skip_own : {false, true}) {
    MatchCaller caller = Caller();
    // Adds a word with punctuation, a single character and a filter that overlaps "spam". "Re:
    // modems" now contains two keywords and "7 spam" two filters, yet each may count as one hit.
    caller.keywords[0] = "re:";
    caller.keywords[9] = "7";
    caller.filters[4] = "am";
    caller.skip_own = skip_own;
    AreaDescriptor area;
    area.personalMatch = PersonalMatcher(caller, 10);
    area.keywordMatch = WordMatcher(caller.keywords);
    area.filterMatch = WordMatcher(caller.filters);
    ScanCounts counts, plain;
    std::int32_t number = 0;
    for (const auto& m : messages) {
      // The number goes up before the message is judged, so messages left out still use one and
      // the lists hold positions in the table.
      TallyMessage(area, ++number, m.to, m.from, m.subject, m.is_private, counts);
      const std::string_view to = PlainTrim(m.to);
      // The recipient is compared trimmed and the sender as it stands. "secret" from Mary to Wes
      // is left out here, while the private one from "bob reader" stays until skip_own drops it
      // below.
      if (m.is_private && !PlainNamed(to, caller) && !PlainNamed(m.from, caller)) continue;
      if (skip_own && PlainNamed(m.from, caller)) continue;
      ++plain.new_count;
      // Relies on a fresh ScanCounts starting at -1, which stands for no new message yet.
      if (plain.first_new == -1) plain.first_new = number;
      plain.last_new = number;
      // The caller's name is tested before "ALL", so one message raises personal_and_all at most
      // once.
      if (PlainNamed(to, caller)) {
        ++plain.personal;
        ++plain.personal_and_all;
        plain.personal_list.push_back(number);
      } else if (Folded(m.to) == "ALL") {
        ++plain.personal_and_all;
      }
      // Keywords and filters are judged independently: "7 spam" goes into both lists.
      if (PlainOccurs(caller.keywords, m.to, m.from, m.subject)) {
        ++plain.keyword_hits;
        plain.keyword_list.push_back(number);
      }
      if (PlainOccurs(caller.filters, m.to, m.from, m.subject)) {
        ++plain.filter_hits;
        plain.filter_list.push_back(number);
      }
    }
    EXPECT_EQ(counts.new_count, plain.new_count) << skip_own;
    EXPECT_EQ(counts.first_new, plain.first_new) << skip_own;
    EXPECT_EQ(counts.last_new, plain.last_new) << skip_own;
    EXPECT_EQ(counts.personal, plain.personal) << skip_own;
    EXPECT_EQ(counts.personal_and_all, plain.personal_and_all) << skip_own;
    EXPECT_EQ(counts.personal_list, plain.personal_list) << skip_own;
    EXPECT_EQ(counts.keyword_list, plain.keyword_list) << skip_own;
    EXPECT_EQ(counts.filter_list, plain.filter_list) << skip_own;
    EXPECT_EQ(counts.keyword_hits, plain.keyword_hits) << skip_own;
    EXPECT_EQ(counts.filter_hits, plain.filter_hits) << skip_own;
  }
}

// At ten bits a byte 200000 bytes take about 833 seconds at 2400 baud, and the 891 expected is
// some 7 percent more, as 107 is over the 100 seconds for 96000 bytes at 9600. The 891 splits into
// 14 * 60 + 51.
TEST(TransferEstimateTest, TwentyFourHundredBaud) {
  unsigned minutes = 0;
  unsigned seconds = 0;
  EXPECT_EQ(EstimateTransferTime(200000, 2400, minutes, seconds), 891u);
  EXPECT_EQ(minutes, 14u);
  EXPECT_EQ(seconds, 51u);
  EXPECT_EQ(EstimateTransferTime(96000, 0, minutes, seconds), 107u);  // local: 9600
}

// The count is right-aligned in four places, so 5 gets three blanks and 1200 fills the field. The
// star is added after it. With no choice set the text is "New" and the count of 1200 is not shown.
TEST(RelistModeTest, FirstChoiceThatAppliesAndTheNoUpdateMark) {
  PacketScanNode node;
  node.choice = kChoiceLast | kChoiceNoLastread;
  node.count = 5;
  EXPECT_EQ(RelistMode(node), " L   5*");
  node.choice = kChoiceFirstNew;
  node.count = 1200;
  EXPECT_EQ(RelistMode(node), " B1200");
  node.choice = 0;
  EXPECT_EQ(RelistMode(node), " New  ");
}

}  // namespace
}  // namespace door
