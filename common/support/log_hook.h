// Where the support routines report what they do (for now only DeleteFiles).
// The door points this at its log at start-up; the setup program and the
// protocol module leave it unset, and then nothing is logged.
#pragma once

#include <functional>
#include <string_view>

namespace support {

// Receives the log class mark and the text of one entry.
using LogHook = std::function<void(char mark, std::string_view text)>;

// Sets (or, with an empty hook, clears) the receiver. Set it before other
// threads may call the support routines.
void SetLogHook(LogHook hook);
// Passes one entry to the receiver; nothing happens when none is set.
void LogNote(char mark, std::string_view text);

}  // namespace support
