// A caller's reply text made fit for a message base: what the area forbids
// (high-bit characters), what would drive a terminal (ESC "["), what other
// mail programs would act on (kludge lines, a first "AREA:" line, "SEEN-BY:"
// and origin lines) and the reader's line ends, which stored messages give
// as CR alone.
#pragma once

#include <string>

namespace door {

// Outside text under an area's high-bit rule: unless `high_bit_allowed`,
// bit 7 of every byte is cleared and a byte that becomes 0 turns into a
// blank.
void ApplyHighBitRule(std::string& text, bool high_bit_allowed);

// Shapes `text` in place, in this order: without `high_bit_allowed` bit 7
// of every byte is cleared (a byte that becomes 0 turns into a blank); ESC
// before "[" becomes a grave accent, ^Z and NUL blanks; CR LF and a lone LF
// become CR; kludge lines (a line beginning with ^A) go, and a ^A left
// inside a line becomes "@"; a first line beginning "AREA:" begins "AREA+",
// a line beginning "SEEN-BY:" begins "SEEN+BY:" and one beginning
// " * Origin:" begins " + Origin:"; the lines at the end that are empty or
// hold only blanks go, and so does the last line's CR, since the tear line
// that follows begins with its own line end.
void CleanReplyText(std::string& text, bool high_bit_allowed);

}  // namespace door
