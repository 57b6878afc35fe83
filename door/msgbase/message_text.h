// How a message text is shaped for the packet, the same for both base
// kinds: kludge lines taken out, the text cut after its origin line, and
// the few kludges that the reader still gets as lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace door {

inline constexpr char kKludgeMark = '\x01';
inline constexpr char kSoftReturn = '\x8D';

// Appends the text as the packet carries it to `out`: the text up to its
// first NUL, with every ^A and the rest of its line removed together with
// the CR, LF and soft-CR characters that follow it. Then what `out` holds
// from `from` on (the lines the caller put in front of the text, and the
// text) is ended after its origin line: the first "\r\n * Origin:" (else
// "\r * Origin:") is kept up to, not including, the next CR, LF, soft CR
// or NUL. A text without one stays whole.
void AppendPacketText(std::string& out, std::size_t from, std::string_view text);

// Where the first of Stops lies in `text` at or after `from`; the text's
// size when none does. For the few bytes after a mark (the rest of a
// line): a plain loop, where the library's find_first_of calls memchr on
// the stops for every byte.
template <char... Stops>
std::size_t FindStop(std::string_view text, std::size_t from) {
  for (; from < text.size(); ++from) {
    if (((text[from] == Stops) || ...)) return from;
  }
  return text.size();
}

// The kludge that starts at `start` (its ^A) up to, not including, the
// next CR or LF or the end of the text.
std::string KludgeAt(std::string_view text, std::size_t start);

// ^A "FMPT <point>" and `line_end`.
std::string FmptLine(std::uint16_t point, std::string_view line_end);

}  // namespace door
