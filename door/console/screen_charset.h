// The character set of the caller's screen, chosen at logon: the "-UTF8" or
// "-CP437" switch of a BBS that knows its caller's terminal; else the
// caller's own choice kept in the door's user record; else what the
// terminal says of itself (its telnet terminal type, when that names a
// UTF-8 terminal or "ANSI"); else a test of the terminal: a character's
// UTF-8 form between two cursor position requests moves a UTF-8 terminal
// one column and a CP437 one three. No answer within the limit means CP437.
// The log says which was used and why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/charset/caller_charset.h"

namespace door {

// How long the terminal has to answer each question (ms).
inline constexpr std::uint32_t kCharsetAnswerLimitMs = 1500;

// What the test writes: a cursor position request, U+2588 in UTF-8, a
// second request; then what clears the test's trace from the line.
inline constexpr std::string_view kCharsetProbe = "\033[6n\xe2\x96\x88\033[6n";
inline constexpr std::string_view kCharsetProbeErase = "\r\033[K";

// The columns between the first two cursor position reports in
// `answers` (ESC [ row ; column R); nothing before both have come.
std::optional<int> ColumnsBetweenReports(std::string_view answers);

// What a telnet terminal type settles: the character set and whether the
// terminal shows ANSI colours; nothing for a name that tells neither.
struct TerminalTypeVerdict {
  charset::CallerCharset set;
  bool ansi = true;
};
std::optional<TerminalTypeVerdict> VerdictOfTerminalType(std::string_view name);

// Chooses the caller's character set for the session (remote callers; a
// local session keeps CP437, which the local screen draws itself), sets
// the session's and logs the choice; `stored_choice` is the user record's
// byte. Run once the line is open.
void ChooseScreenCharset(std::uint8_t stored_choice);

}  // namespace door
