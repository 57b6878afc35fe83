/*
 * Decides whether a caller passes an access string at a given privilege level. EvalAcs cuts the
 * string at "&" and "|" and hands each piece to EvalAcsTerm, which settles name, alias and
 * no-access terms itself and passes the rest to LevelTerm for the key list, operator and value.
 * Each term answers with one of three characters, and an invalid one fails the whole string
 * whatever the other terms say. The two-argument EvalAcs reads the shared record of
 * SessionAcsCaller, so that record has to be filled before its answers mean anything.
 */
#include "door/bbs/access_control.h"

#include <algorithm>
#include <optional>

#include "common/support/text_helpers.h"
#include "door/log/door_log.h"

namespace door {

namespace {

enum class Compare { kAtLeast, kAtMost, kEqual, kNotEqual, kGreater, kLess };

struct OperatorText {
  std::string_view text;
  Compare compare;
};

// Two-character operators first, so that ">=" is not read as ">".
constexpr OperatorText kOperators[] = {
    {"<>", Compare::kNotEqual}, {"!=", Compare::kNotEqual}, {">=", Compare::kAtLeast},
    {"<=", Compare::kAtMost},   {"=", Compare::kEqual},     {">", Compare::kGreater},
    {"<", Compare::kLess},
};

constexpr std::string_view kNamePrefix = "NAME=";
constexpr std::string_view kAliasPrefix = "ALIAS=";
constexpr std::string_view kNoAccess = "NOACCESS";

// The caller's name as the strings write it: trimmed, blanks as "_".
bool SameCallerName(std::string_view written, std::string caller_name) {
  // Trimming has to come before the replacement: a trailing blank turned into "_" could no longer
  // be trimmed, and "Jane Doe " would not match "Jane_Doe".
  support::TrimBlanks(caller_name);
  std::replace(caller_name.begin(), caller_name.end(), ' ', '_');
  return support::EqualsNoCase(written, caller_name);
}

// A run of digits as a level; none above 65535, however many digits follow.
std::optional<std::uint16_t> LevelNumber(std::string_view digits) {
  unsigned value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Testing after each digit keeps the sum from overflowing: it can reach 65535 * 10 + 9 =
    // 655359 at most before the loop gives up.
    if (value > kAcsLevelMax) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::optional<std::uint16_t> TermValue(std::string_view text, const AcsCaller& caller) {
  if (support::IsAllDigits(text)) return LevelNumber(text);
  if (caller.classes == nullptr) return std::nullopt;
  return maximus::FindClassLevel(*caller.classes, text);
}

bool Compared(std::uint16_t level, Compare compare, std::uint16_t value) {
  switch (compare) {
    case Compare::kAtLeast: return level >= value;
    case Compare::kAtMost: return level <= value;
    case Compare::kEqual: return level == value;
    case Compare::kNotEqual: return level != value;
    case Compare::kGreater: return level > value;
    case Compare::kLess: return level < value;
  }
  return false;
}

char LevelTerm(std::string_view term, std::uint16_t level, const AcsCaller& caller) {
  char result = kAcsTrue;
  std::uint32_t on = 0;
  std::uint32_t off = 0;
  const std::size_t slash = term.find('/');
  if (slash != std::string_view::npos) {
    if (!ParseKeyList(term.substr(slash + 1), on, off)) result = kAcsInvalid;
    term = term.substr(0, slash);
  }

  // A term without an operator is a minimum, so "50" passes level 50 and everything above it.
  Compare compare = Compare::kAtLeast;
  for (const OperatorText& op : kOperators) {
    if (term.starts_with(op.text)) {
      compare = op.compare;
      term.remove_prefix(op.text.size());
      break;
    }
  }
  const std::optional<std::uint16_t> value = TermValue(term, caller);
  // A bad value is reported even when the keys alone would deny access, so
  // that the sysop hears of the string.
  if (!value) return kAcsInvalid;
  // All keys in `on` must be held and none of those in `off`. "50/1!A" gives on = 0x1 and off =
  // 0x100, so a caller with keys 0x101 is refused at any level.
  if ((caller.keys & on) != on || (caller.keys & off) != 0) return kAcsFalse;
  if (!Compared(level, compare, *value)) return kAcsFalse;
  return result;
}

}  // namespace

AcsCaller& SessionAcsCaller() {
  static AcsCaller caller;
  return caller;
}

int KeyBitIndex(char key) {
  if (key >= '1' && key <= '8') return key - '1';
  if (key >= 'A' && key <= 'X') return key - 'A' + 8;
  return -1;
}

// `bit` must be 0 to 31, as a shift outside that range is undefined; ParseKeyList therefore turns
// away the -1 of KeyBitIndex before calling this.
std::uint32_t SetKeyBit(std::uint32_t word, int bit, int value) {
  const std::uint32_t mask = std::uint32_t{1} << bit;
  return value != 0 ? (word | mask) : (word & ~mask);
}

bool ParseKeyList(std::string_view keys, std::uint32_t& on, std::uint32_t& off) {
  on = 0;
  off = 0;
  bool negate = false;
  for (char c : keys) {
    // A second "!" in a row falls through to KeyBitIndex, which knows no such key, so "!!A" is
    // refused.
    if (c == '!' && !negate) {
      negate = true;
      continue;
    }
    const int bit = KeyBitIndex(support::ToUpperAscii(c));
    if (bit < 0) return false;
    if (negate) {
      off = SetKeyBit(off, bit, 1);
    } else {
      on = SetKeyBit(on, bit, 1);
    }
    // A "!" covers one key only: "!AB" wants A absent and B present.
    negate = false;
  }
  return !negate;
}

char EvalAcsTerm(std::string_view term, std::uint16_t level, const AcsCaller& caller) {
  if (term.empty()) return kAcsTrue;
  if (support::StartsWithNoCase(term, kNamePrefix)) {
    return SameCallerName(term.substr(kNamePrefix.size()), caller.door_name) ? kAcsTrue : kAcsFalse;
  }
  if (support::StartsWithNoCase(term, kAliasPrefix)) {
    return SameCallerName(term.substr(kAliasPrefix.size()), caller.door_alias) ? kAcsTrue : kAcsFalse;
  }
  if (support::StartsWithNoCase(term, kNoAccess)) return kAcsFalse;
  return LevelTerm(term, level, caller);
}

bool EvalAcs(std::string_view acs, int level, const AcsCaller& caller) {
  // The range test must precede the cast, which would turn -1 into 65535, the highest level.
  if (level < 0 || level > kAcsLevelMax) return false;
  const auto tested = static_cast<std::uint16_t>(level);

  // An or of and-groups. Every term is evaluated, so that an invalid one
  // anywhere in the string is found and reported. An empty term is true,
  // except after a separator at the very end, where it is no term at all.
  bool any_group = false;
  bool group = true;
  bool group_open = false;
  bool invalid = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= acs.size(); ++i) {
    const bool at_end = i == acs.size();
    if (!at_end && acs[i] != '&' && acs[i] != '|') continue;
    // The test on `start` being 0 makes an empty string one true term. In "50|" the end is reached
    // with start = i = 3, so no term follows the bar.
    if (!at_end || start < i || start == 0) {
      const char term = EvalAcsTerm(acs.substr(start, i - start), tested, caller);
      if (term == kAcsInvalid) invalid = true;
      group = group && term == kAcsTrue;
      group_open = true;
    }
    // Without `group_open` the fresh `group`, which starts out true, would be counted at the end
    // of "50|" and let every level in.
    if ((at_end || acs[i] == '|') && group_open) {
      any_group = any_group || group;
      group = true;
      group_open = false;
    }
    start = i + 1;
  }
  if (invalid) {
    LogLine("Invalid ACS: " + std::string(acs), '!');
    return false;
  }
  return any_group;
}

bool EvalAcs(std::string_view acs, int level) { return EvalAcs(acs, level, SessionAcsCaller()); }

}  // namespace door
