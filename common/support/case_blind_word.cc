#include "common/support/case_blind_word.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/support/text_helpers.h"

namespace support {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

std::uint64_t Load8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Eight bytes with their ASCII lower-case letters upper-cased, as
// ToUpperAscii does each: a byte is a-z when its low seven bits lie in
// 'a'..'z' and its top bit is clear, and then loses 0x20. No sum carries
// into the next byte.
constexpr std::uint64_t FoldUp8(std::uint64_t word) {
  const std::uint64_t low7 = word & ~kHighs;
  const std::uint64_t from_a = low7 + kOnes * (0x80 - 'a');
  const std::uint64_t past_z = low7 + kOnes * (0x80 - 'z' - 1);
  const std::uint64_t lower = from_a & ~past_z & ~word & kHighs;
  return word - (lower >> 2);
}

}  // namespace

CaseBlindWord::CaseBlindWord(std::string_view word) : upper_(word) {
  UpperCaseInPlace(upper_);
  if (!upper_.empty()) {
    first_upper_ = upper_[0];
    first_lower_ = ToLowerAscii(upper_[0]);
    last_upper_ = upper_.back();
  }
}

// The word at `at`, which has room for all of it.
bool CaseBlindWord::SameAt(const char* at) const {
  const char* const word = upper_.data();
  const std::size_t size = upper_.size();
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    if (FoldUp8(Load8(at + i)) != Load8(word + i)) return false;
  }
  for (; i < size; ++i) {
    if (ToUpperAscii(at[i]) != word[i]) return false;
  }
  return true;
}

std::optional<std::size_t> CaseBlindWord::FindIn(std::string_view text, std::size_t from) const {
  const std::size_t size = upper_.size();
  if (from > text.size() || size > text.size() - from) return std::nullopt;
  if (size == 0) return from;
  const char* const base = text.data();
  const char* const end = base + text.size();
  const char* const at = base + from;
  if (static_cast<std::size_t>(end - at) <= kShortText) {
    const char* const start = FindShort(at, end);
    if (start == nullptr) return std::nullopt;
    return static_cast<std::size_t>(start - base);
  }
  // Candidates are where the first letter occurs in either case.
  const char* const stop = end - size + 1;  // past the last place the word can start
  const auto next = [stop](const char* p, char c) {
    return static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(stop - p)));
  };
  const char* next_upper = next(at, first_upper_);
  const char* next_lower = first_lower_ == first_upper_ ? nullptr : next(at, first_lower_);
  for (;;) {
    const char* const start = next_upper == nullptr   ? next_lower
                              : next_lower == nullptr ? next_upper
                                                      : std::min(next_upper, next_lower);
    if (start == nullptr) return std::nullopt;
    if (MatchesAt(start)) return static_cast<std::size_t>(start - base);
    if (start == next_upper) next_upper = start + 1 < stop ? next(start + 1, first_upper_) : nullptr;
    if (start == next_lower) next_lower = start + 1 < stop ? next(start + 1, first_lower_) : nullptr;
  }
}

}  // namespace support
