// The sysop's two-row status bar under the session on the local screen.
#pragma once

namespace door {

// Redraws the two bottom rows of the local screen (a blank row, then the
// caller's name, the key hints and the connect rate on cyan) and makes the
// rows above them the text window; the text attribute is kept.
void DrawStatusBar();

// Black on cyan: the status bar, the caller information and the key help.
inline constexpr int kStatusAttribute = 0x30;

}  // namespace door
