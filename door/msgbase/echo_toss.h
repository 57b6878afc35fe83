// The ECHOTOSS.LOG list: the tag of every echomail area that received a
// reply, upper-cased, one per line, so that the mail processor exports it.
#pragma once

#include <string_view>

namespace door {

inline constexpr std::size_t kEchoTossTagMax = 39;

// Adds the tag (cut to 39 characters, upper-cased) unless a whole line of
// the file already equals it, case-blind. The file is created when missing;
// one that cannot be opened is skipped without a word.
void AddToEchoTossList(std::string_view path, std::string_view tag);

}  // namespace door
