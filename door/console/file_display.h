// Text files and stored screens shown to the caller and on the local
// screen: "{PAUSE}" lines ask "More [Y,n]? ", and any key on either side
// stops the display.
#pragma once

#include <cstddef>
#include <string>

namespace door {

// Shows a file as it is stored (an ANSI screen: its own line ends and
// codes go to the caller as they are).
void ShowRawFile(const std::string& path);
// Shows a text file line by line, each line ended with CR LF for the caller.
// Both log a missing file with "!" and show nothing.
void ShowTextFile(const std::string& path);

// The longest piece of a line taken at once; a longer line goes on in the
// next piece.
inline constexpr std::size_t kDisplayLineLength = 252;

}  // namespace door
