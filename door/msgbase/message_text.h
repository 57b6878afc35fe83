// How a message text is shaped for the packet, the same for both base
// kinds: kludge lines taken out, the text cut after its origin line, and
// the few kludges that the reader still gets as lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace door {

inline constexpr char kKludgeMark = '\x01';
inline constexpr char kSoftReturn = '\x8D';

// The text with every ^A and the rest of its line removed, together with the
// CR, LF and soft-CR characters that follow it.
std::string RemoveKludges(std::string_view text);
// The same, appended to `out`.
void AppendWithoutKludges(std::string& out, std::string_view text);

// Ends the text after its origin line: the first "\r\n * Origin:" (else
// "\r * Origin:") is kept up to, not including, the next CR, LF, soft CR or
// NUL. A text without one stays whole. The text is what `text` holds from
// `from` on (a buffer may hold others before it).
void CutAfterOriginLine(std::string& text, std::size_t from = 0);

// Both steps in one pass over the text, as a bundle takes each message: the
// text up to its first NUL with its kludge lines taken out is appended to
// `out`, then what `out` holds from `from` on is cut after its origin line.
// The text is searched in blocks of the widest width the machine has.
void AppendPacketText(std::string& out, std::size_t from, std::string_view text);

// The block widths, in bytes, that AppendPacketText can search in here,
// widest first.
std::vector<std::size_t> PacketTextWidths();
// AppendPacketText in blocks of `width` bytes; false, and `out` as it was,
// when the machine cannot.
bool AppendPacketTextInBlocksOf(std::size_t width, std::string& out, std::size_t from, std::string_view text);

// The kludge that starts at `start` (its ^A) up to, not including, the first
// of `stops` or the end of the text.
std::string KludgeAt(std::string_view text, std::size_t start, std::string_view stops);

// ^A "FMPT <point>" and `line_end`.
std::string FmptLine(std::uint16_t point, std::string_view line_end);

}  // namespace door
