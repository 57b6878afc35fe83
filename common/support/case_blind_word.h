// A word prepared once for case-blind searches of many texts: the scan
// looks for each of the caller's keywords and filters in the names and the
// subject of every new message, so the word is upper-cased once and only
// the text's side is folded at each search. Case-blind means that ASCII
// letters are compared after upper-casing; every other byte matches only
// itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/support/text_helpers.h"

namespace support {

class CaseBlindWord {
 public:
  explicit CaseBlindWord(std::string_view word);

  // The first case-blind occurrence of the word in `text` at or after
  // `from`; none when there is none (an empty word occurs at `from` when
  // that lies inside the text or at its end).
  std::optional<std::size_t> FindIn(std::string_view text, std::size_t from = 0) const;
  // Whether the word occurs in `text`. In line for a short text: the scan
  // asks it of three fields of every message.
  bool OccursIn(std::string_view text) const;

 private:
  // Over a few dozen bytes (a name, a subject) candidates are looked for
  // in line; over longer texts memchr finds them faster.
  static constexpr std::size_t kShortText = 64;

  const char* FindShort(const char* at, const char* end) const;
  // The word at `at`, which has room for it: its last letter is compared
  // first, in line, which turns most candidates away without the full
  // compare.
  bool MatchesAt(const char* at) const {
    return ToUpperAscii(at[upper_.size() - 1]) == last_upper_ && SameAt(at);
  }
  bool SameAt(const char* at) const;

  std::string upper_;
  char first_upper_ = 0;
  char first_lower_ = 0;
  char last_upper_ = 0;
};

// The first start of the word in [at, end), a span of at most kShortText
// bytes that has room for it; null when there is none.
inline const char* CaseBlindWord::FindShort(const char* at, const char* end) const {
  const char* const last = end - upper_.size();  // the last place the word can start
  for (; at <= last; ++at) {
    if ((*at == first_upper_ || *at == first_lower_) && MatchesAt(at)) return at;
  }
  return nullptr;
}

inline bool CaseBlindWord::OccursIn(std::string_view text) const {
  if (text.size() < upper_.size()) return false;
  if (upper_.empty() || text.size() > kShortText) return FindIn(text).has_value();
  return FindShort(text.data(), text.data() + text.size()) != nullptr;
}

}  // namespace support
